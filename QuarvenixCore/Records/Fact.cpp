/*
 * Defines the vocabulary of facts that rule text can name, and converts between a Fact and its
 * text key. One table, indexed by the numeric value of Fact::Case, gives each fact its key, scope
 * and unit; the two session facts have empty keys there because their text depends on the gap.
 * key() writes such a gap with gapText(), and withKey() reads it back through the rule language's
 * literal reader. The hash lets facts serve as keys of unordered containers.
 */
#include "Records/Fact.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include "Foundation/NumberText.h"
#include "Foundation/UnicodeText.h"
#include "Records/RuleProgram.h"

namespace qx {
namespace {

struct FactInfo {
  // Empty for the two session facts, whose key is put together in Fact::key().
  std::string_view key;
  Fact::Scope scope;
  Fact::Unit unit;
};

// Has to grow with Fact::Case. Too many rows fail to compile, but a missing row does not: the
// array fills its end with an empty key, and every row after the gap describes the wrong case.
constexpr std::size_t kCaseCount = 46;

const std::array<FactInfo, kCaseCount>& table() {
  using S = Fact::Scope;
  using U = Fact::Unit;
  // In the order of Fact::Case; the two session keys are built from their gap.
  static const std::array<FactInfo, kCaseCount> facts{{
      {"token.age", S::entry, U::seconds},
      {"token.cap", S::entry, U::usd},
      {"token.runup", S::entry, U::fraction},
      {"token.on_curve", S::entry, U::flag},
      {"line.rank", S::entry, U::count},
      {"buy.tries", S::entry, U::count},
      {"token.links", S::entry, U::count},
      {"chain.hops", S::history, U::count},
      {"chain.pnl", S::history, U::usd},
      {"book.effective_bets", S::moment, U::count},
      {"book.liquidity_haircut", S::moment, U::fraction},
      {"book.max_overlap", S::moment, U::fraction},
      {"state.scan_velocity", S::moment, U::count},
      {"state.switch_rate", S::moment, U::count},
      {"state.timeframe", S::moment, U::seconds},
      {"state.slippage_x", S::moment, U::count},
      {"state.fee_x", S::moment, U::count},
      {"state.hr_delta", S::moment, U::count},
      {"state.hrv_z", S::moment, U::count},
      {"state.sleep_debt", S::moment, U::hours},
      {"state.drift", S::moment, U::count},
      {"market.regime", S::moment, U::regime},
      {"hour", S::entry, U::hour},
      {"weekday", S::entry, U::weekday},
      {"since.loss", S::history, U::seconds},
      {"since.win", S::history, U::seconds},
      {"since.trade", S::history, U::seconds},
      {"since.stop", S::history, U::seconds},
      {"streak.losses", S::history, U::count},
      {"day.pnl", S::history, U::usd},
      {"day.low", S::history, U::usd},
      {"day.high", S::history, U::usd},
      {"day.trades", S::history, U::count},
      {"day.first_trade", S::history, U::flag},
      {"open.count", S::history, U::count},
      {"token.losses_today", S::history, U::count},
      {"token.since_loss", S::history, U::seconds},
      {"token.held", S::history, U::flag},
      {"", S::history, U::count},    // sessionTrades
      {"", S::history, U::seconds},  // sessionLength
      {"trade.size", S::after, U::usd},
      {"trade.fees", S::after, U::usd},
      {"trade.toll", S::after, U::usd},
      {"trade.hold", S::after, U::seconds},
      {"day.sleep", S::life, U::hours},
      {"day.mood", S::life, U::mood},
  }};
  return facts;
}

// No range check: kind must be one of the enumerators, since its number is used directly as the
// row index.
const FactInfo& info(Fact::Case kind) { return table()[static_cast<std::size_t>(kind)]; }

/// The plain fact with exactly this key.
std::optional<Fact::Case> plainCase(std::string_view key) {
  const auto& facts = table();
  for (std::size_t i = 0; i < facts.size(); ++i)
    if (!facts[i].key.empty() && facts[i].key == key) return static_cast<Fact::Case>(i);
  // None here is not final for withKey(), which goes on to try the session form.
  return std::nullopt;
}

}  // namespace

// The gap stays 0 for plain facts. Since equality compares gaps as well, any other value would
// make two facts of the same case unequal.
Fact Fact::plain(Case kind) { return Fact{kind, 0}; }
Fact Fact::sessionTrades(double gap) { return Fact{Case::sessionTrades, gap}; }
Fact Fact::sessionLength(double gap) { return Fact{Case::sessionLength, gap}; }

std::string gapText(double seconds) {
  if (std::isnan(seconds)) return "nans";
  if (std::isinf(seconds)) return seconds < 0 ? "-infs" : "infs";
  // Whole seconds by cutting toward zero; the arithmetic stays in doubles, where fmod is
  // exact, so no size of gap needs an integer conversion.
  const double n = std::trunc(seconds);
  // Must come before the remainder tests: 0 divides evenly by 86,400 and would otherwise read as
  // days, and -3600 would read as hours.
  if (n <= 0) return rule_text::wholeText(n) + "s";
  // The largest unit that divides evenly wins, so no part of the gap is lost beyond the cut
  // fraction. 7200 fails for days and gives "2h", 90000 gives "25h", 5400 gives "90m" and 90.9,
  // cut to 90, gives "90s".
  if (std::fmod(n, 86400) == 0) return rule_text::wholeText(n / 86400) + "d";
  if (std::fmod(n, 3600) == 0) return rule_text::wholeText(n / 3600) + "h";
  if (std::fmod(n, 60) == 0) return rule_text::wholeText(n / 60) + "m";
  return rule_text::wholeText(n) + "s";
}

std::string Fact::key() const {
  switch (kind) {
    case Case::sessionTrades: return "session(" + gapText(gap) + ").trades";
    case Case::sessionLength: return "session(" + gapText(gap) + ").length";
    // Only plain facts get here, so the table's key is never the empty one.
    default: return std::string(info(kind).key);
  }
}

Fact::Scope Fact::scope() const { return info(kind).scope; }
Fact::Unit Fact::unit() const { return info(kind).unit; }

// A list of its own, apart from the table, because the order differs and the session facts appear
// with a sample gap of two hours. A new fact has to be added in both places.
const std::vector<std::string>& Fact::known() {
  static const std::vector<std::string> keys{
      "token.age", "token.cap", "token.runup", "token.on_curve", "line.rank", "buy.tries", "token.links", "hour",
      "weekday", "since.loss", "since.win", "since.trade", "since.stop", "streak.losses", "day.pnl", "day.low",
      "day.high", "day.trades", "day.first_trade", "open.count", "token.losses_today", "token.since_loss",
      "token.held", "chain.hops", "chain.pnl", "book.effective_bets", "book.liquidity_haircut", "book.max_overlap",
      "state.scan_velocity", "state.switch_rate", "state.timeframe", "state.slippage_x", "state.fee_x",
      "state.hr_delta", "state.hrv_z", "state.sleep_debt", "state.drift", "market.regime", "trade.size",
      "trade.fees", "trade.toll", "trade.hold", "day.sleep", "day.mood", "session(2h).trades", "session(2h).length",
  };
  return keys;
}

std::optional<Fact> Fact::withKey(std::string_view word) {
  // The views taken below point into this string, so it must live until the function returns.
  const std::string lower = lowercased(word);
  if (auto kind = plainCase(lower)) return plain(*kind);
  constexpr std::string_view prefix = "session(";
  if (!lower.starts_with(prefix)) return std::nullopt;
  // For "session(2h).trades" the prefix ends at index 8 and the bracket is at 10, which leaves
  // "2h" as the gap and ".trades" as the rest.
  const auto close = lower.find(')', prefix.size());
  if (close == std::string::npos) return std::nullopt;
  const auto gap = RuleProgram::Literal::read(std::string_view(lower).substr(prefix.size(), close - prefix.size()));
  // A literal of another unit is refused, as is a gap of 0 or less; the negated comparison refuses
  // NaN as well.
  if (!gap || gap->unit != RuleProgram::Literal::Unit::seconds || !(gap->value > 0)) return std::nullopt;
  const std::string_view rest = std::string_view(lower).substr(close + 1);
  // The rest must match in full, so extra text after ".trades" or ".length" makes the whole word
  // unknown.
  if (rest == ".trades") return sessionTrades(gap->value);
  if (rest == ".length") return sessionLength(gap->value);
  return std::nullopt;
}

std::string Fact::example() const {
  switch (unit()) {
    case Unit::seconds: return "< 30m";
    // Market cap is singled out among the dollar facts because it takes a size in thousands, while
    // the others share a loss as their sample.
    case Unit::usd: return kind == Case::tokenCap ? "< $50k" : "<= -$200";
    case Unit::fraction: return ">= 30%";
    case Unit::count: return ">= 3";
    case Unit::flag: return "= 1";
    case Unit::hour: return ">= 22";
    case Unit::weekday: return "= monday";
    case Unit::hours: return "< 6";
    case Unit::mood: return "<= 2";
    case Unit::regime: return "= risk_off";
  }
  // Reached only for a unit outside the enumerators.
  return "";
}

}  // namespace qx

std::size_t std::hash<qx::Fact>::operator()(const qx::Fact& fact) const noexcept {
  // Both zeros are equal, so they hash alike.
  const double gap = fact.gap == 0 ? 0.0 : fact.gap;
  // Hashes the bits of the gap, in which 0.0 and -0.0 differ; hence the step above. Plain facts
  // all have gap 0, so the added case number is what tells them apart.
  return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(gap)) * 31 + static_cast<std::size_t>(fact.kind);
}
