/*
 * Turns JSON values into the plain types that records use and back, throwing DecodingError or
 * EncodingError where a value does not fit. The date form is state held per thread: DateFormScope
 * sets and restores it, encodeDate and decodeDate consult it, so a date must be read under a form
 * that matches the one it was written in. The field readers look up a member first, then pass it
 * to a converter with the key as the path for the error text. parseBounded stands apart: it
 * reports malformed text by an empty result and trims deep nesting while parsing.
 */
#include "Foundation/JsonCoding.h"

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <nlohmann/json.hpp>

namespace qx {
namespace {

// Each thread has its own copy, starting at sinceReference, so a scope opened on one thread does
// not change how another reads or writes dates.
thread_local DateForm currentForm = DateForm::sinceReference;

// Joins with a dot only when both sides have text: "tags" and "1" give "tags.1", while an empty
// path gives just the key.
std::string joinPath(std::string_view path, std::string_view key) {
  if (path.empty()) return std::string(key);
  if (key.empty()) return std::string(path);
  return std::string(path) + "." + std::string(key);
}

const char* kindName(const nlohmann::json& value) { return value.type_name(); }

[[noreturn]] void mismatch(std::string_view path, const char* wanted, const nlohmann::json& value) {
  std::string where = path.empty() ? std::string() : " at \"" + std::string(path) + "\"";
  throw DecodingError(DecodingError::Case::typeMismatch,
                      std::string("Expected ") + wanted + where + " but found " + kindName(value) + " instead.");
}

}  // namespace

// Scopes must end in the reverse order of their start, as locals do, because each one puts back
// the form it found.
DateFormScope::DateFormScope(DateForm form) : previous_(currentForm) { currentForm = form; }
DateFormScope::~DateFormScope() { currentForm = previous_; }
DateForm currentDateForm() { return currentForm; }
Date currentDateEpoch() { return currentForm == DateForm::since1970 ? 0.0 : kReferenceDateOffset; }

namespace json_coding {

Json encodeDate(Date date) {
  if (!std::isfinite(date)) throw EncodingError("A date that is not a finite number cannot be written.");
  switch (currentForm) {
    case DateForm::sinceReference:
      return referenceSecondsFromDate(date);
    case DateForm::since1970:
      return date;
    case DateForm::iso8601:
    case DateForm::iso8601OrReference: {
      // An empty text is the sign that iso8601 could not express the date, so it is refused here
      // rather than stored as "".
      std::string text = iso8601(date);
      if (text.empty()) throw EncodingError("The date has no ISO 8601 form.");
      return text;
    }
  }
  return referenceSecondsFromDate(date);
}

Date decodeDate(const Json& value, std::string_view path) {
  switch (currentForm) {
    case DateForm::sinceReference:
      return dateFromReferenceSeconds(toDouble(value, path));
    case DateForm::since1970:
      return toDouble(value, path);
    // The number test has to come before the fall through: under plain iso8601 a number goes to
    // toText and is refused.
    case DateForm::iso8601OrReference:
      if (value.is_number()) return dateFromReferenceSeconds(value.get<double>());
      [[fallthrough]];
    case DateForm::iso8601: {
      std::string text = toText(value, path);
      if (auto parsed = parseIso8601(text)) return *parsed;
      throw DecodingError(DecodingError::Case::dataCorrupted, text + " is not an ISO 8601 date.");
    }
  }
  return toDouble(value, path);
}

void requireObject(const Json& value, std::string_view path) {
  if (!value.is_object()) mismatch(path, "an object", value);
}

const Json& member(const Json& object, std::string_view key) {
  requireObject(object);
  auto found = object.find(key);
  if (found == object.end())
    throw DecodingError(DecodingError::Case::keyNotFound, "No value associated with key \"" + std::string(key) + "\".");
  // The reference points into `object`, so it holds only while that object lives and the member
  // stays in it.
  return *found;
}

const Json* optionalMember(const Json& object, std::string_view key) {
  requireObject(object);
  auto found = object.find(key);
  // Only absence and null give nullptr. A member of the wrong kind is still returned, and the
  // optional readers then throw on it.
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string toText(const Json& value, std::string_view path) {
  if (!value.is_string()) mismatch(path, "a string", value);
  return value.get<std::string>();
}

double toDouble(const Json& value, std::string_view path) {
  if (!value.is_number()) mismatch(path, "a number", value);
  return value.get<double>();
}

std::int64_t toInt(const Json& value, std::string_view path) {
  if (value.is_number_integer()) {
    // Values above the signed maximum are held as unsigned. Without this check 9223372036854775808
    // would wrap to a negative number.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      mismatch(path, "a 64-bit integer", value);
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    // A whole number written with a fraction part ("2.0") still reads; 2.5 does not.
    double number = value.get<double>();
    // The bounds sit just inside the 64-bit range (about 9.22e18), which keeps the cast below
    // defined. NaN and infinity fail the first test.
    if (std::isfinite(number) && number == std::floor(number) && number >= -9.2e18 && number <= 9.2e18)
      return static_cast<std::int64_t>(number);
    throw DecodingError(DecodingError::Case::dataCorrupted, "Parsed JSON number does not fit in a 64-bit integer.");
  }
  mismatch(path, "an integer", value);
}

std::uint64_t toUInt(const Json& value, std::string_view path) {
  // Taken directly so that the upper half of the unsigned range, which toInt refuses, still reads.
  // Other numbers go through toInt: 3.0 gives 3, and -1 throws below.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  std::int64_t signedValue = toInt(value, path);
  if (signedValue < 0)
    throw DecodingError(DecodingError::Case::dataCorrupted, "Parsed JSON number does not fit in an unsigned 64-bit integer.");
  return static_cast<std::uint64_t>(signedValue);
}

bool toBool(const Json& value, std::string_view path) {
  if (!value.is_boolean()) mismatch(path, "a boolean", value);
  return value.get<bool>();
}

std::vector<std::string> toTexts(const Json& value, std::string_view path) {
  if (!value.is_array()) mismatch(path, "an array", value);
  std::vector<std::string> out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) out.push_back(toText(value[i], joinPath(path, std::to_string(i))));
  return out;
}

// The required readers throw keyNotFound for a missing key, but a null member reaches the
// converter and fails there as a type mismatch.
std::string text(const Json& object, std::string_view key) { return toText(member(object, key), key); }
double number(const Json& object, std::string_view key) { return toDouble(member(object, key), key); }
std::int64_t integer(const Json& object, std::string_view key) { return toInt(member(object, key), key); }
bool flag(const Json& object, std::string_view key) { return toBool(member(object, key), key); }
Date date(const Json& object, std::string_view key) { return decodeDate(member(object, key), key); }
std::vector<std::string> texts(const Json& object, std::string_view key) { return toTexts(member(object, key), key); }

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
  if (const Json* value = optionalMember(object, key)) return toText(*value, key);
  return std::nullopt;
}
std::optional<double> optionalNumber(const Json& object, std::string_view key) {
  if (const Json* value = optionalMember(object, key)) return toDouble(*value, key);
  return std::nullopt;
}
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key) {
  if (const Json* value = optionalMember(object, key)) return toInt(*value, key);
  return std::nullopt;
}
std::optional<Date> optionalDate(const Json& object, std::string_view key) {
  if (const Json* value = optionalMember(object, key)) return decodeDate(*value, key);
  return std::nullopt;
}

// Walks arrays and object values recursively, one call per level of nesting. Integers, texts,
// booleans and null pass without a check.
void requireFinite(const Json& value) {
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) throw EncodingError("A number that is not finite cannot be written as JSON.");
    return;
  }
  if (value.is_structured())
    for (const auto& element : value) requireFinite(element);
}

void assignFinite(Json& out, Json built) {
  requireFinite(built);
  out = std::move(built);
}

void appendQuoted(std::string& out, std::string_view utf8, bool escapeSlash) {
  static constexpr char digits[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // control characters, so the comparison uses the unsigned value.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '/':
        if (escapeSlash) out += '\\';
        out.push_back(c);
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(digits[byte >> 4]);
          out.push_back(digits[byte & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string compactText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parseBounded(std::string_view text, std::size_t* leftOut) {
  using Event = Json::parse_event_t;
  bool rootIsArray = false;
  std::size_t elements = 0;  // elements of a top-level array begun so far
  std::string key;           // the current member of a top-level object
  // Sets, so an element with several parts that are too deep is counted once.
  std::set<std::size_t> deepElements;
  std::set<std::string> deepKeys;
  // Depth counts the containers around a value: the top level is 0, its elements 1.
  auto callback = [&](int depth, Event event, Json& parsed) {
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        if (depth == 0) rootIsArray = event == Event::array_start;
        if (depth == 1 && rootIsArray) ++elements;
        // A container that starts at depth 64 is kept, one at 65 is cut.
        if (depth <= maxDepth) return true;
        // The current element was already counted when it began, hence the minus one: in [1,
        // [...]] the inner array makes the count 2 and its index 1.
        if (rootIsArray) deepElements.insert(elements - 1);
        else deepKeys.insert(key);
        return false;  // the deep part is never built
      case Event::key:
        // Only top-level names are stored, so a cut far below is charged to the top-level member
        // that holds it.
        if (depth == 1) key = parsed.get<std::string>();
        return true;
      case Event::value:
        if (depth == 1 && rootIsArray) ++elements;
        return true;
      default:
        return true;
    }
  };
  // The last argument turns exceptions off; malformed text comes back as a discarded value
  // instead.
  Json parsed = Json::parse(text, callback, false);
  if (parsed.is_discarded()) return std::nullopt;
  // Written only after a successful parse; on malformed text the caller's variable keeps its old
  // value.
  if (leftOut != nullptr) *leftOut = deepElements.size() + deepKeys.size();
  // The deep part was cut from its element; the rest of that element goes with it, since
  // what is left would read as something that was never written.
  for (const auto& name : deepKeys) parsed.erase(name);
  if (!deepElements.empty()) {
    // The recorded indexes refer to the positions as parsed. Copying the rest into a new array
    // keeps them valid, whereas erasing in place would shift every later element.
    Json kept = Json::array();
    for (std::size_t i = 0; i < parsed.size(); ++i)
      if (!deepElements.contains(i)) kept.push_back(std::move(parsed[i]));
    parsed = std::move(kept);
  }
  return parsed;
}

}  // namespace json_coding
}  // namespace qx
