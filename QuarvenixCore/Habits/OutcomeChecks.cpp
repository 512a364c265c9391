// The first two trade checks: they summarise the record itself rather than a habit.

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Habits/Checks.h"

namespace qx::Checks {

// Speaks only below ten scored trades. From five to nine trades `edge` may report as well, so the
// two can appear together.
std::vector<Insight> sample(const Context& context) {
  const auto n = static_cast<std::int64_t>(context.scored.size());
  if (n >= 10) return {};
  Insight insight;
  insight.id = "sample";
  insight.kind = Insight::Kind::note;
  if (n == 0) {
    insight.title = L10n("No closed trades");
    insight.detail = L10n("Vornacle counts a trade once you close the full position.");
  } else {
    insight.title = Inflection::inflected("Only ^[%lld closed trade](inflect: true)", {n});
    insight.detail = L10n("Not enough round trips to spot patterns. Treat these results with caution.");
  }
  return only(std::move(insight));
}

// Gives at most one finding, the first that fits: a negative average, a win rate near breakeven,
// then a high profit factor. The order matters, because a losing record must be reported as a leak
// before the milder note can claim it.
std::vector<Insight> edge(const Context& context) {
  const auto n = static_cast<std::int64_t>(context.scored.size());
  const ReviewStats& s = context.s;
  if (n < 5 || !s.expectancy || !s.winRate) return {};

  const std::string record = Inflection::inflected("^[%lld closed trade](inflect: true): %@.", {n, tally(context.scored)});
  // Both texts are set together or stay empty together, so testing one of them below covers both.
  std::string averages;
  std::string breakEven;
  if (s.avgWin && s.avgLoss && s.breakEvenWinRate) {
    averages = L10n("Average win %@, average loss %@.", {Fmt::usd(*s.avgWin), Fmt::usd(*s.avgLoss)});
    breakEven = L10n("Breakeven win rate is %@; yours is %@.", {Fmt::pct(*s.breakEvenWinRate), Fmt::pct(*s.winRate)});
  }
  std::string detail = record;
  if (!averages.empty()) detail += " " + averages + " " + breakEven;

  Insight insight;
  insight.id = "edge";
  // An average of exactly zero is not a leak and goes on to the next tests.
  if (*s.expectancy < 0) {
    insight.kind = Insight::Kind::leak;
    insight.title = L10n("Your average is %@ per trade", {Fmt::usd(*s.expectancy)});
    insight.detail = detail;
    insight.impactUSD = sumRealized(context.scored);
    return only(std::move(insight));
  }
  // The gap is in win-rate points: 0.52 against a breakeven of 0.49 is 0.03 and gives the note,
  // while 0.60 against 0.49 passes on.
  if (s.breakEvenWinRate && *s.winRate - *s.breakEvenWinRate < 0.05) {
    insight.kind = Insight::Kind::note;
    insight.title = L10n("Your win rate is near breakeven");
    // The sentence the title promises leads: where a finding shows one sentence (a tile on
    // the habits page) it is the two rates, not the tally.
    insight.detail = (breakEven.empty() ? detail : breakEven + " " + record + " " + averages) + " " +
                     L10n("If your win rate drops even slightly, you're net negative.");
    return only(std::move(insight));
  }
  if (s.profitFactor && *s.profitFactor >= 1.5) {
    insight.kind = Insight::Kind::strength;
    insight.title = L10n("Your wins are much larger than your losses");
    insight.detail = detail + " " + L10n("Profit factor: %.2f.", {*s.profitFactor});
    return only(std::move(insight));
  }
  // Reached by a record that isn't losing, isn't near breakeven and has no profit factor of 1.5 or
  // more, such as one with a factor of 1.3.
  return {};
}

}  // namespace qx::Checks
