/*
 * Checks the settings of a rule and carries it to and from JSON, all driven by one static table
 * that gives each kind its name and its ordered fields. A kind's enum value is the index of its
 * row, so name lookup, checked construction and both JSON directions agree on what a kind holds.
 * Settings are known by position in memory and by name in JSON, and the table joins the two.
 */
#include "Rules/RuleSpec.h"

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Foundation/JsonCoding.h"

namespace qx {
namespace {

enum class FieldType { real, count, text, rules };

struct FieldInfo {
  std::string_view name;
  FieldType type;
};

struct CaseInfo {
  std::string_view name;
  std::vector<FieldInfo> fields;
};

const std::vector<CaseInfo>& catalogue() {
  using enum FieldType;
  // Rows stand in the order of RuleSpec::Case, because a kind is cast straight to its row index; a
  // row out of place would give a kind the name and fields of another. Fields stand in the order
  // of RuleSpec::fields, so for sizeCap index 0 is "above" and index 1 is "cap".
  static const std::vector<CaseInfo> cases = {
      {"timeStop", {{"limit", real}}},
      {"priceStop", {{"stop", real}}},
      {"cooldown", {{"window", real}}},
      {"tokenLimit", {{"losses", count}}},
      {"dailyStop", {{"limit", real}}},
      {"feeCap", {{"cap", real}}},
      {"sizeCap", {{"above", real}, {"cap", real}}},
      {"sizeAfterLoss", {{"minSize", real}, {"cap", real}, {"window", real}}},
      {"entryFilter", {{"runUp", real}}},
      {"tradingHours", {{"block", count}}},
      {"tokenAge", {{"minAge", real}}},
      {"weekday", {{"day", count}}},
      {"holdRule", {{"minHold", real}}},
      {"reviewOld", {{"limit", real}}},
      {"takeProfit", {{"target", real}}},
      {"trailingStop", {{"trail", real}, {"arm", real}}},
      {"sessionTrades", {{"max", count}, {"gap", real}}},
      {"sessionLength", {{"limit", real}, {"gap", real}}},
      {"profitLock", {{"after", real}}},
      {"addToLoser", {{"drop", real}}},
      {"tokenWait", {{"window", real}}},
      {"openLimit", {{"positions", count}}},
      {"capLimit", {{"min", real}}},
      {"lineLimit", {{"max", count}}},
      {"reloadWait", {{"window", real}, {"loss", real}}},
      {"roomLeft", {{"share", real}}},
      {"tryLimit", {{"tries", count}}},
      {"buyAgain", {{"rules", rules}}},
      {"sourceMute", {{"source", text}, {"name", text}}},
      {"knownSeller", {{"links", count}}},
      {"chainLimit", {{"hops", count}}},
      {"driftCap", {{"above", real}, {"scale", real}}},
      {"allowance", {{"perDay", real}}},
      {"program", {{"_0", text}}},
  };
  return cases;
}

// Compares the alternative held and converts nothing: for a count such as the losses of
// tokenLimit, an int64 3 fits and a double 3.0 does not.
bool fits(const RuleSpec::Field& field, FieldType type) {
  switch (type) {
    case FieldType::real: return std::holds_alternative<double>(field);
    case FieldType::count: return std::holds_alternative<std::int64_t>(field);
    case FieldType::text: return std::holds_alternative<std::string>(field);
    case FieldType::rules: return std::holds_alternative<std::vector<RuleSpec>>(field);
  }
  return false;
}

}  // namespace

std::string_view toString(RuleSpec::Case kind) { return catalogue()[static_cast<size_t>(kind)].name; }

std::optional<RuleSpec::Case> ruleSpecCaseFromString(std::string_view text) {
  const auto& cases = catalogue();
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].name == text) return static_cast<RuleSpec::Case>(i);
  return std::nullopt;
}

RuleSpec RuleSpec::make(Case kind, std::vector<Field> fields) {
  const auto& info = catalogue()[static_cast<size_t>(kind)];
  if (fields.size() != info.fields.size()) throw std::invalid_argument("wrong number of settings for " + std::string(info.name));
  for (size_t i = 0; i < fields.size(); ++i)
    if (!fits(fields[i], info.fields[i].type)) throw std::invalid_argument("wrong setting type for " + std::string(info.name));
  return RuleSpec{kind, std::move(fields)};
}

RuleSpec RuleSpec::program(std::string ruleText) { return make(Case::program, {std::move(ruleText)}); }

bool operator==(const RuleSpec& a, const RuleSpec& b) {
  // Variant equality compares reals with ==, so 0 equals -0 and NaN equals nothing.
  return a.kind == b.kind && a.fields == b.fields;
}

void to_json(nlohmann::json& j, const RuleSpec& spec) {
  const auto& info = catalogue()[static_cast<size_t>(spec.kind)];
  nlohmann::json payload = nlohmann::json::object();
  // The fields are public, so a value built without make can hold fewer settings than its row;
  // stopping at the shorter length keeps both lookups in range. A default RuleSpec comes out as
  // {"timeStop": {}}, which from_json refuses.
  for (size_t i = 0; i < info.fields.size() && i < spec.fields.size(); ++i) {
    std::string name(info.fields[i].name);
    // Nested rules are written by this same function, one object per element.
    std::visit([&](const auto& value) { payload[name] = value; }, spec.fields[i]);
  }
  // The inner pair of a string and a value makes the library build an object with one member, not
  // an array.
  j = nlohmann::json{{std::string(info.name), std::move(payload)}};
}

void from_json(const nlohmann::json& j, RuleSpec& spec) {
  json_coding::requireObject(j, "spec");
  std::optional<RuleSpec::Case> found;
  int count = 0;
  for (const auto& [name, value] : j.items())
    if (auto kind = ruleSpecCaseFromString(name)) {
      found = kind;
      ++count;
    }
  // {"timeStop": {...}, "note": 1} counts one and passes, while an empty object counts none and
  // two case names count two, and both fail.
  if (count != 1) throw DecodingError(DecodingError::Case::typeMismatch, "Invalid number of keys found, expected one.");
  const auto& info = catalogue()[static_cast<size_t>(*found)];
  const auto& payload = j.at(std::string(info.name));
  json_coding::requireObject(payload, info.name);
  // Filled apart from `spec` and moved in at the end, so a setting that throws halfway leaves the
  // caller's value as it was.
  RuleSpec out{*found, {}};
  for (const auto& field : info.fields) {
    const auto& value = json_coding::member(payload, field.name);
    switch (field.type) {
      case FieldType::real: out.fields.emplace_back(json_coding::toDouble(value, field.name)); break;
      case FieldType::count: out.fields.emplace_back(json_coding::toInt(value, field.name)); break;
      case FieldType::text: out.fields.emplace_back(json_coding::toText(value, field.name)); break;
      case FieldType::rules: {
        if (!value.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an array at \"rules\".");
        std::vector<RuleSpec> nested;
        // Each element is read by this same function, so it must name exactly one case too; an
        // empty array gives an empty list.
        for (const auto& element : value) nested.push_back(element.get<RuleSpec>());
        out.fields.emplace_back(std::move(nested));
        break;
      }
    }
  }
  spec = std::move(out);
}

}  // namespace qx
