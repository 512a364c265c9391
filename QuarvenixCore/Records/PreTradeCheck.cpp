/*
 * Writes the answer of a pre-trade check to JSON and reads it back. The tagged values, verdict and
 * state, share one pair of templates, which turn a case into an object with a single key by way of
 * two name tables. Measure, line and check are plain objects that nest those values, so coding a
 * check runs down through its lines to each rule's state. Readers build the whole value before
 * assigning it, so a throw midway leaves the caller's object as it was.
 */
#include "Records/PreTradeCheck.h"

#include <array>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;
using VerdictCase = PreTradeCheck::Verdict::Case;
using StateCase = PreTradeCheck::State::Case;

namespace {

// Indexed by the numeric value of the enumerator, so the order must follow the declaration of
// `Verdict::Case`: `no` is 2 and gives "no". The texts are also the stored keys, so renaming one
// makes saved records unreadable.
constexpr std::array<std::string_view, 3> kVerdicts = {"notNow", "allowed", "no"};
// Same rule for `State::Case`: "plan" is found at index 4 and cast back to `plan`.
constexpr std::array<std::string_view, 6> kStates = {"wait", "ok", "limit", "no", "plan", "unknown"};

template <std::size_t N>
std::optional<std::size_t> indexOf(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return i;
  return std::nullopt;
}

/// {"<case>": {}} with the time under "until" when the case carries one.
json encodeCase(std::string_view name, std::optional<Date> until) {
  // Starts as an object, not null, because `decodeCase` refuses a payload that is not an object: a
  // case without a time is written as {"allowed": {}}.
  json payload = json::object();
  if (until) payload["until"] = encodeDate(*until);
  json out = json::object();
  out[std::string(name)] = std::move(payload);
  return out;
}

/// The one case key of an enumeration value and its payload object.
std::pair<std::string, const json*> decodeCase(const json& in, std::string_view what) {
  requireObject(in, what);
  // Checked before `begin()` is read, since an empty object has no first item.
  if (in.size() != 1) throw DecodingError(DecodingError::Case::typeMismatch, "Invalid number of keys found, expected one.");
  const auto item = in.items().begin();
  requireObject(item.value(), item.key());
  // The pointer leads into `in`, so it is valid only as long as `in` is.
  return {item.key(), &item.value()};
}

/// A verdict or a state: its case, with the time when the case is the one that carries it.
template <typename Value>
json encodeTimed(const Value& value, typename Value::Case timed) {
  // A time left on any other case is dropped, which agrees with `operator==`, where it doesn't
  // count.
  return encodeCase(toString(value.kind), value.kind == timed ? std::optional(value.until) : std::nullopt);
}

template <typename Value, typename Parse>
Value decodeTimed(const json& in, const std::string& what, Parse parse, typename Value::Case timed) {
  const auto [name, payload] = decodeCase(in, what);
  auto kind = parse(name);
  if (!kind) throw DecodingError::dataCorrupted("Cannot initialize " + what + " from invalid case " + name);
  // The time is required for the timed case alone. Elsewhere the payload's content is ignored:
  // {"ok": {"until": 5}} reads as `ok` with time 0.
  return Value{*kind, *kind == timed ? date(*payload, "until") : 0};
}

}  // namespace

std::string PreTradeCheck::Line::labelled() const {
  // Translator: A rule's name, then what it says about this buy.
  return L10n("%@: %@", {rule.name, text});
}

std::string_view toString(VerdictCase kind) { return kVerdicts[static_cast<std::size_t>(kind)]; }

std::optional<VerdictCase> verdictCaseFromString(std::string_view text) {
  if (auto index = indexOf(kVerdicts, text)) return static_cast<VerdictCase>(*index);
  return std::nullopt;
}

std::string_view toString(StateCase kind) { return kStates[static_cast<std::size_t>(kind)]; }

std::optional<StateCase> stateCaseFromString(std::string_view text) {
  if (auto index = indexOf(kStates, text)) return static_cast<StateCase>(*index);
  return std::nullopt;
}

void to_json(json& out, const PreTradeCheck::Verdict& verdict) { out = encodeTimed(verdict, VerdictCase::notNow); }

void from_json(const json& in, PreTradeCheck::Verdict& verdict) {
  verdict = decodeTimed<PreTradeCheck::Verdict>(in, "Verdict", verdictCaseFromString, VerdictCase::notNow);
}

void to_json(json& out, const PreTradeCheck::State& state) { out = encodeTimed(state, StateCase::wait); }

void from_json(const json& in, PreTradeCheck::State& state) {
  state = decodeTimed<PreTradeCheck::State>(in, "State", stateCaseFromString, StateCase::wait);
}

void to_json(json& out, const PreTradeMeasure& measure) {
  assignFinite(out, json{{"value", measure.value}, {"minimum", measure.minimum}});
}

void from_json(const json& in, PreTradeMeasure& measure) {
  requireObject(in, "measure");
  measure = {number(in, "value"), number(in, "minimum")};
}

void to_json(json& out, const PreTradeCheck::Line& line) {
  json built{{"rule", line.rule}, {"state", line.state}, {"text", line.text}};
  if (line.measure) built["measure"] = *line.measure;
  assignFinite(out, std::move(built));
}

void from_json(const json& in, PreTradeCheck::Line& line) {
  requireObject(in, "line");
  PreTradeCheck::Line read;
  read.rule = member(in, "rule").get<AdoptedRule>();
  read.state = member(in, "state").get<PreTradeCheck::State>();
  read.text = text(in, "text");
  if (const json* measure = optionalMember(in, "measure")) read.measure = measure->get<PreTradeMeasure>();
  line = std::move(read);
}

void to_json(json& out, const PreTradeCheck& check) {
  // An explicit array, so that a check without lines is written as [] and not as null, which the
  // reader refuses.
  json lines = json::array();
  for (const auto& line : check.lines) lines.push_back(line);
  out = json{{"token", check.token}, {"verdict", check.verdict}, {"headline", check.headline}, {"lines", std::move(lines)}};
}

void from_json(const json& in, PreTradeCheck& check) {
  requireObject(in, "check");
  PreTradeCheck read;
  read.token = text(in, "token");
  read.verdict = member(in, "verdict").get<PreTradeCheck::Verdict>();
  read.headline = text(in, "headline");
  const json& lines = member(in, "lines");
  // Needed because the loop below would also run over an object's values, and would take null for
  // an empty list.
  if (!lines.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"lines\".");
  for (const json& line : lines) read.lines.push_back(line.get<PreTradeCheck::Line>());
  check = std::move(read);
}

}  // namespace qx
