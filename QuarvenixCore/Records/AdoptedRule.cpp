/*
 * Converts adopted rules to and from JSON, singly and as a stored list in which elements that do
 * not read can survive a load and a save. decodeList parses the whole text once to check it, then
 * cuts that same text into raw elements and reads each alone, so one bad element costs only
 * itself. encodeList writes the rules first and the kept raw elements after them, so a mixed list
 * may change order on its first save. Both open a date form scope that has to outlive the
 * conversions, because reading and writing a rule's dates depends on it.
 */
#include "Records/AdoptedRule.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/UnicodeText.h"

namespace qx {
namespace {

std::string_view trimmedElement(std::string_view piece) {
  // These four characters are the only white space JSON allows around a value.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!piece.empty() && blank(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && blank(piece.back())) piece.remove_suffix(1);
  return piece;
}

/// Cuts the top-level elements out of an array text without rewriting them, so an element
/// this version cannot read is kept byte for byte.
std::vector<std::string_view> splitElements(std::string_view text) {
  // Relies on the text already being a valid JSON array, which is why brackets are counted without
  // matching their kinds. The views point into `text` and must not outlive it. In [{"a":[1,2]}, 7]
  // the inner comma comes at depth 3 and is passed over, the outer one at depth 1, so the pieces
  // are {"a":[1,2]} and 7.
  std::vector<std::string_view> elements;
  bool inString = false;
  bool escaped = false;
  int depth = 0;
  size_t start = 0;
  auto close = [&](size_t end) {
    auto piece = trimmedElement(text.substr(start, end - start));
    // An empty array has nothing between its brackets and so gives no element.
    if (!piece.empty()) elements.push_back(piece);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped) escaped = false;
      else if (c == '"') inString = false;
      else if (c == '\\') escaped = true;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (depth == 0) {
          depth = 1;
          start = i + 1;
        } else {
          ++depth;
        }
        break;
      case ',':
        if (depth == 1) {
          close(i);
          start = i + 1;
        }
        break;
      case ']':
      case '}':
        if (depth == 1) close(i);
        --depth;
        break;
      default: break;
    }
  }
  return elements;
}

}  // namespace

AdoptedRule AdoptedRule::make(std::string id, RuleSpec spec, std::optional<Network> network, std::string name, Advice advice,
                              Date adoptedAt) {
  return AdoptedRule{std::move(id), std::move(spec), network, std::move(name), std::move(advice), std::floor(adoptedAt), std::nullopt};
}

void to_json(nlohmann::json& j, const AdoptedRule& rule) {
  j = nlohmann::json{{"id", rule.id},
                     {"spec", rule.spec},
                     {"name", rule.name},
                     {"advice", rule.advice},
                     {"adoptedAt", json_coding::encodeDate(rule.adoptedAt)}};
  if (rule.network) j["network"] = *rule.network;
  if (rule.experiment) j["experiment"] = *rule.experiment;
}

void from_json(const nlohmann::json& j, AdoptedRule& rule) {
  // Filled apart from `rule`, so a member that throws leaves the caller's rule as it was.
  AdoptedRule out;
  out.id = json_coding::text(j, "id");
  out.spec = json_coding::member(j, "spec").get<RuleSpec>();
  if (const auto* network = json_coding::optionalMember(j, "network")) out.network = network->get<Network>();
  out.name = json_coding::text(j, "name");
  out.advice = json_coding::member(j, "advice").get<Advice>();
  out.adoptedAt = std::floor(json_coding::date(j, "adoptedAt"));
  if (const auto* experiment = json_coding::optionalMember(j, "experiment")) {
    out.experiment = experiment->get<Experiment>();
    // Cut like the adoption date: 90.6 becomes 90.
    out.experiment->start = std::floor(out.experiment->start);
  }
  rule = std::move(out);
}

AdoptedRule::List AdoptedRule::decodeList(std::string_view text) {
  nlohmann::json whole;
  try {
    whole = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    throw DecodingError(DecodingError::Case::dataCorrupted, error.what());
  }
  if (!whole.is_array()) throw DecodingError(DecodingError::Case::dataCorrupted, "The list is not a JSON array.");
  List list;
  DateFormScope dates(DateForm::iso8601OrReference);
  // Cuts `text` rather than dumping `whole`, since a dump could change key order, spacing or the
  // form of numbers.
  for (auto element : splitElements(text)) {
    try {
      list.rules.push_back(nlohmann::json::parse(element).get<AdoptedRule>());
    } catch (const std::exception&) {
      // Written by a newer version: set aside unchanged. A piece that is no rule object at
      // all could never be matched to a rule and is dropped.
      if (keepable(element)) list.unknown.emplace_back(element);
    }
  }
  return list;
}

std::string AdoptedRule::encodeList(const std::vector<AdoptedRule>& rules, const std::vector<std::string>& unknown) {
  DateFormScope dates(DateForm::iso8601);
  std::string out = "[";
  bool first = true;
  auto append = [&](const std::string& element) {
    if (!first) out += ',';
    out += element;
    first = false;
  };
  for (const auto& rule : rules) {
    nlohmann::json value = rule;
    // nlohmann dumps NaN and infinities as null, so a bad setting has to be stopped before the
    // text is built.
    json_coding::requireFinite(value);
    append(json_coding::compactText(value));
  }
  for (const auto& element : unknown) {
    auto text = validUTF8(element);
    // Tested after validUTF8, because this is the text that gets written.
    if (keepable(text)) append(text);
  }
  out += ']';
  return out;
}

std::optional<std::string> AdoptedRule::readID(std::string_view element) {
  // With exceptions off, a failed parse gives a discarded value. Text after the object fails too,
  // so {"id":"a"},{"id":"b"} has no id and one entry cannot become two.
  auto value = nlohmann::json::parse(element, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto id = value.find("id");
  if (id == value.end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

bool AdoptedRule::keepable(std::string_view element) { return readID(element).has_value(); }

}  // namespace qx
