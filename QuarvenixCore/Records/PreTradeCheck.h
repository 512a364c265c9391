#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"

namespace qx {

/// A value set against a rule's minimum, in the rule's unit (seconds of token age, USD of
/// market cap), for the views that draw a bar. (Named at namespace level so that its
/// default member values count before the line that holds it is complete.)
struct PreTradeMeasure {
  double value{};
  double minimum{};
  bool operator==(const PreTradeMeasure&) const = default;
};

/// The answer of the pre-trade check for one token: a verdict, a sentence that states it,
/// and one line per rule that took part.
struct PreTradeCheck {
  /// The overall answer. `until` holds only for `notNow`: buying is allowed again from it.
  struct Verdict {
    enum class Case { notNow, allowed, no };
    Case kind = Case::allowed;
    Date until{};

    static Verdict notNow(Date until) { return {Case::notNow, until}; }
    static Verdict allowed() { return {Case::allowed, 0}; }
    static Verdict no() { return {Case::no, 0}; }

    /// The case, and for `notNow` the time too.
    friend bool operator==(const Verdict& a, const Verdict& b) {
      return a.kind == b.kind && (a.kind != Case::notNow || a.until == b.until);
    }
  };

  /// What one rule says. `until` holds only for `wait`: the rule holds the trader back until
  /// then.
  struct State {
    enum class Case { wait, ok, limit, no, plan, unknown };
    Case kind = Case::ok;
    Date until{};

    static State wait(Date until) { return {Case::wait, until}; }
    static State of(Case kind) { return {kind, 0}; }

    /// The case, and for `wait` the time too.
    friend bool operator==(const State& a, const State& b) {
      return a.kind == b.kind && (a.kind != Case::wait || a.until == b.until);
    }
  };

  /// One rule's line.
  struct Line {
    using Measure = PreTradeMeasure;

    AdoptedRule rule{};
    State state{};
    /// Why, in one sentence to the trader.
    std::string text{};
    /// Only for the token-age and market-cap rules.
    std::optional<Measure> measure{};

    /// The rule's id: lines are told apart by it.
    const std::string& id() const { return rule.id; }
    /// "<rule name>: <text>", for lists that must name the rule.
    std::string labelled() const;
  };

  /// The token's symbol, or without one its asset's short name.
  std::string token{};
  Verdict verdict{};
  std::string headline{};
  std::vector<Line> lines{};
};

std::string_view toString(PreTradeCheck::Verdict::Case kind);
std::optional<PreTradeCheck::Verdict::Case> verdictCaseFromString(std::string_view text);
std::string_view toString(PreTradeCheck::State::Case kind);
std::optional<PreTradeCheck::State::Case> stateCaseFromString(std::string_view text);

// Coding: a verdict and a state are {"<case>": {}}, with {"until": <date>} inside for
// `notNow` and `wait`; reading refuses anything but exactly one known case key. A line is
// {"rule", "state", "text", "measure"?}, a check {"token", "verdict", "headline", "lines"}.
// Dates in the carrier's DateFormScope; a missing key or a value of the wrong type throws
// DecodingError, a number that is not finite EncodingError.
void to_json(nlohmann::json& json, const PreTradeCheck::Verdict& verdict);
void from_json(const nlohmann::json& json, PreTradeCheck::Verdict& verdict);
void to_json(nlohmann::json& json, const PreTradeCheck::State& state);
void from_json(const nlohmann::json& json, PreTradeCheck::State& state);
void to_json(nlohmann::json& json, const PreTradeMeasure& measure);
void from_json(const nlohmann::json& json, PreTradeMeasure& measure);
void to_json(nlohmann::json& json, const PreTradeCheck::Line& line);
void from_json(const nlohmann::json& json, PreTradeCheck::Line& line);
void to_json(nlohmann::json& json, const PreTradeCheck& check);
void from_json(const nlohmann::json& json, PreTradeCheck& check);

}  // namespace qx
