// How the trader leaves positions and how long they hold them: what prices did after the
// sale, sales within a day, positions left open far longer than usual, and open positions
// down by more than half. None of these stands for an examined rule, and none records a
// shortfall: with too little to judge they find nothing.

#include <algorithm>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Habits/Checks.h"

namespace qx::Checks {
namespace {

// Trips without a recorded move are left out, and fewer than three moves give no value, so one or
// two sales cannot set the median.
std::optional<double> medianMove(const TripRefs& trips) {
  std::vector<double> moves;
  for (const RoundTrip& trip : trips)
    if (trip.moveAfterExit) moves.push_back(*trip.moveAfterExit);
  if (moves.size() < 3) return std::nullopt;
  return Stats::quantileOne(moves, 0.5);
}

// Takes the hold times, in seconds, of the scored trips that report one. The result can be none,
// which flips treats as nothing to find and stale replaces with seven days.
std::optional<double> medianHold(const Context& context) {
  std::vector<double> holds;
  for (const RoundTrip& trip : context.scored)
    if (const auto hold = trip.holdTime()) holds.push_back(*hold);
  return Stats::quantileOne(holds, 0.5);
}

// Fills only the four fields passed in. Impact, advice and spec stay unset until a caller adds
// them, so exits returns text alone while flips and stale attach a rule.
Insight plain(std::string id, Insight::Kind kind, std::string title, std::string detail) {
  Insight insight;
  insight.id = std::move(id);
  insight.kind = kind;
  insight.title = std::move(title);
  insight.detail = std::move(detail);
  return insight;
}

}  // namespace

// Winners and losers are judged separately, so up to two findings can come back. Winners yield one
// only above a median of +25%.
std::vector<Insight> exits(const Context& context) {
  std::vector<Insight> found;
  if (const auto m = medianMove(context.wins); m && *m > 0.25) {
    found.push_back(plain("earlyexit", Insight::Kind::note, L10n("Your winners kept running after you sold"),
                          L10n("Median price move in the 30 days after you sold a winner: %@. You can't know this at "
                               "exit; only check it if you sell at a profit target.",
                               {Fmt::pct(*m, true)})));
  }
  if (const auto m = medianMove(context.losses)) {
    const std::string detail = L10n("In the 30 days after you sold, your losers moved %@ (median).", {Fmt::pct(*m, true)});
    // A median from -20% to +30% is left without a finding. Loser moves of -50%, -30% and +10%
    // have a median of -30%, which gives the strength; +5%, +40% and +60% give +40% and so the
    // leak.
    if (*m < -0.2) {
      found.push_back(plain("goodstop", Insight::Kind::strength, L10n("You cut losers before they drop further"), detail));
    } else if (*m > 0.3) {
      found.push_back(plain("capitulation", Insight::Kind::leak, L10n("You sell losers near the bottom"), detail));
    }
  }
  return found;
}

std::vector<Insight> flips(const Context& context) {
  const auto m = medianHold(context);
  // With a median hold under a day, quick sales are the trader's normal style and not a departure
  // from it, so nothing is reported.
  if (!m || *m < 86400) return {};
  const RuleSpec spec{RuleSpec::HoldRule{86400}};
  const TripRefs flagged = context.violators(spec);
  // At least three flagged trades that lost money together are needed. The negated comparison also
  // turns down a sum that is not a number.
  if (flagged.size() < 3 || !(sumRealized(flagged) < 0)) return {};
  const std::string flaggedTally = tally(flagged);
  Insight insight =
      plain("flips", Insight::Kind::leak, L10n("You sell less than a day after entry"),
            Inflection::inflected(
                "Your median hold time is %@, though ^[%lld trade](inflect: true) closed in under a day: %@.",
                {Fmt::duration(*m), static_cast<std::int64_t>(flagged.size()), flaggedTally}));
  insight.impactUSD = sumRealized(flagged);
  insight.advice = Advice{L10n("Hold rule: don't sell within 1 day of buying, but respect your stop-loss."),
                          L10n("Your profits come from trades held over 1 day. Trades closed under 1 day: %@.", {flaggedTally}),
                          L10n("No round trips shorter than 1 day.")};
  insight.spec = spec;
  return only(std::move(insight));
}

std::vector<Insight> stale(const Context& context) {
  const double m = medianHold(context).value_or(604800);
  // The limit is twenty median holds, rounded, but at least one day. A median of one hour gives
  // 72,000 seconds before rounding, below the floor of 86,400; the seven-day default gives 140
  // days before rounding.
  const double limit = std::max(86400.0, Fmt::niceDuration(20 * m));
  const RuleSpec spec{RuleSpec::ReviewOld{limit}};
  const TripRefs flagged = byOpenCost(context.violators(spec));
  if (flagged.empty()) return {};

  // At most three positions are written out, in the order byOpenCost gives them, and the detail
  // counts the rest: five flagged positions read as three lines and 2 more.
  std::string listed;
  for (std::size_t i = 0; i < std::min<std::size_t>(3, flagged.size()); ++i) {
    if (i > 0) listed += ", ";
    listed += openLine(flagged[i], context.calendar);
  }
  const auto n = static_cast<std::int64_t>(flagged.size());
  const std::string hold = Fmt::duration(m);
  // Translator: The first placeholder is a list of open positions
  std::string detail = n <= 3 ? L10n("%@. Your median hold time is %@.", {listed, hold})
                              : L10n("%@ and %lld more. Your median hold time is %@.", {listed, n - 3, hold});
  Insight insight = plain(
      "stale", Insight::Kind::note,
      Inflection::inflected(
          "^[%lld position](inflect: true) ^[have](agreeWithArgument: 1) been open much longer than your usual trade",
          {n}),
      std::move(detail));
  const std::string age = Fmt::duration(limit);
  insight.advice = Advice{L10n("Position age: sell any position open longer than %@, or add a note to keep it.", {age}),
                          L10n("Positions this old are usually unmonitored losers or holds with no exit rule."),
                          L10n("No positions open for more than %@ without a note.", {age})};
  insight.spec = spec;
  return only(std::move(insight));
}

// Goes through all trips rather than the scored ones, since it looks at losses not yet taken. The
// finding has an impact but no advice and no spec.
std::vector<Insight> underwater(const Context& context) {
  std::vector<const RoundTrip*> kept;
  double total = 0;
  for (const RoundTrip& trip : context.trips) {
    if (trip.closedAt) continue;
    const auto unrealized = trip.unrealizedPnL();
    const double cost = trip.remainingCost();
    // A position counts when its loss is beyond half of its remaining cost and that cost is at
    // least 50. With a cost of 200, a loss of 110 is kept and one of exactly 100 is not.
    if (!unrealized || !(*unrealized < -0.5 * cost) || !(cost >= 50)) continue;
    kept.push_back(&trip);
    total += *unrealized;
  }
  if (kept.empty()) return {};
  std::string symbols;
  // Only the names stop at five; the count in the title and the total cover each kept position.
  for (std::size_t i = 0; i < std::min<std::size_t>(5, kept.size()); ++i) {
    if (i > 0) symbols += ", ";
    symbols += kept[i]->symbol;
  }
  // Translator: The first placeholder is a list of token symbols
  Insight insight = plain(
      "bagholding", Insight::Kind::note,
      Inflection::inflected("^[%lld open position](inflect: true) ^[are](agreeWithArgument: 1) down more than 50%",
                            {static_cast<std::int64_t>(kept.size())}),
      L10n("%@: %@ unrealized. Check each one. If you keep it, add a note.", {symbols, Fmt::usd(total)}));
  insight.impactUSD = total;
  return only(std::move(insight));
}

}  // namespace qx::Checks
