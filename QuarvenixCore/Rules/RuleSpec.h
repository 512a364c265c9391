#pragma once
// layer: shared record

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// One trading rule as the system passes it around: one of 33 built-in kinds with its
/// settings, or a rule the trader wrote (`program`, carrying its rule text).
///
/// This holds the value, its equality and its JSON form; the labels, the checker and the
/// replay of each kind are built on top of it.
struct RuleSpec {
  enum class Case {
    timeStop, priceStop, cooldown, tokenLimit, dailyStop, feeCap, sizeCap, sizeAfterLoss, entryFilter,
    tradingHours, tokenAge, weekday, holdRule, reviewOld, takeProfit, trailingStop, sessionTrades,
    sessionLength, profitLock, addToLoser, tokenWait, openLimit, capLimit, lineLimit, reloadWait, roomLeft,
    tryLimit, buyAgain, sourceMute, knownSeller, chainLimit, driftCap, allowance, program,
  };
  /// A setting: a real (seconds, fraction or USD), a count, a text, or nested rules.
  using Field = std::variant<double, std::int64_t, std::string, std::vector<RuleSpec>>;

  Case kind{};
  /// The kind's settings in their fixed order; for `program`, the one rule text.
  std::vector<Field> fields{};

  /// A rule of `kind` with its settings; throws std::invalid_argument when they do not fit
  /// the kind's fields in number and type.
  static RuleSpec make(Case kind, std::vector<Field> fields);
  static RuleSpec program(std::string ruleText);

  /// Same case and equal settings: reals as numbers (0 equals -0, NaN equals nothing),
  /// nested rules element by element, written rules by their text alone.
  friend bool operator==(const RuleSpec& a, const RuleSpec& b);
};

/// The case name, which is also its JSON key ("timeStop" ... "program").
std::string_view toString(RuleSpec::Case kind);
std::optional<RuleSpec::Case> ruleSpecCaseFromString(std::string_view text);

/// {"<case>": {<field>: <value>, ...}}; a written rule is {"program": {"_0": "<text>"}}.
/// Reading ignores members that name no case and fails with "Invalid number of keys found,
/// expected one." unless exactly one does; a missing or mistyped setting fails.
void to_json(nlohmann::json& j, const RuleSpec& spec);
void from_json(const nlohmann::json& j, RuleSpec& spec);

}  // namespace qx
