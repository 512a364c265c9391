// The trader's days rather than single trades: trading on after a bad or a good running day
// result, opening trades while many are open, and a block of hours or a weekday on which
// trades lose.

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Habits/Checks.h"
#include "Habits/WorstBucket.h"
#include "Rules/RuleChecker.h"
#include "Rules/TripSets.h"

namespace qx::Checks {
namespace {

/// The scored trades' totals per close day, days ascending.
std::map<Date, double> dayTotals(const Context& context) {
  // Indexing the map starts a new day at 0.0, so a day's first trade needs no separate insertion.
  // A day on which no scored trade closed gets no entry, which means the size of the map counts
  // trading days, not calendar days.
  std::map<Date, double> totals;
  for (const RoundTrip& trip : context.scored) totals[context.closeDay(trip)] += trip.realizedPnL();
  return totals;
}

// The amount is signed: a loss threshold has to be passed as a negative number, as dailyStop does
// with its limit.
std::int64_t daysReaching(const Context& context, double amount) {
  return static_cast<std::int64_t>(TripSets::byDay(context.scored, context.calendar, amount).size());
}

// Pads to two places, so 4 becomes "04" and 16 stays "16". It expects an hour from 0 up, because a
// minus sign would end up behind the zero.
std::string twoDigits(std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

/// "20:00–00:00": the hours of a 4-hour block, its end taken round the clock.
std::string blockLabel(std::int64_t block) {
  // Block 1 gives 04:00 to 08:00. The remainder matters for block 5 alone, whose end would
  // otherwise read 24:00. The 4 must match the divisor that hours uses to form its blocks.
  return twoDigits(4 * block) + ":00\u2013" + twoDigits((4 * block + 4) % 24) + ":00";
}

// Called twice with the same bucket, once with inside true and once with false, this divides the
// scored trades into two complementary lists, each in the original order.
TripRefs openedIn(const Context& context, const std::function<std::optional<int>(Date)>& bucketOf,
                                std::int64_t bucket, bool inside) {
  TripRefs picked;
  for (const RoundTrip& trip : context.scored) {
    const auto value = bucketOf(trip.openedAt);
    // A trade without a bucket makes the left side false, so it is picked when inside is false. It
    // therefore counts among "all other trades" instead of vanishing from both lists.
    if ((value && *value == bucket) == inside) picked.push_back(trip);
  }
  return picked;
}

}  // namespace

// Takes the median losing day as the stop amount, then looks at the trades that break a daily stop
// of that size. An insight results only if those trades lost money together.
std::vector<Insight> dailyStop(const Context& context) {
  const std::map<Date, double> totals = dayTotals(context);
  if (!enough(context, 5, totals.size(), Examined::Unit::days)) return {};
  // Losses are stored as positive sizes, so the median below is a positive amount too. Days that
  // end at exactly zero are left out.
  std::vector<double> losing;
  for (const auto& [day, total] : totals)
    if (total < 0) losing.push_back(-total);
  if (!enough(context, 3, losing.size(), Examined::Unit::losingDays)) return {};
  // The dereference relies on the check above having turned away an empty list. Losing days of 40,
  // 100 and 250 have a median of 100, which niceUSD then turns into the limit.
  const double limit = Fmt::niceUSD(*Stats::quantileOne(losing, 0.5));
  const RuleSpec spec{RuleSpec::DailyStop{limit}};
  const TripRefs flagged = context.violators(spec);
  // Fewer than three trades, or a total of zero or more, ends the check. The negated comparison
  // also rejects a total that is not a number.
  if (flagged.size() < 3 || !(sumRealized(flagged) < 0)) return {};
  const std::int64_t hitDays = daysReaching(context, -limit);
  // The stored sizes are negated back here: losses of 40, 100 and 250 leave worst at -250, the
  // figure quoted in the advice as the worst day so far.
  double worst = 0;
  for (const double loss : losing) worst = std::min(worst, -loss);
  const std::string amount = Fmt::usd(limit);
  const std::string flaggedTally = tally(flagged);
  return only(ruleLeak(
      "dailystop", L10n("You keep trading after being down %@ on the day", {amount}),
      Inflection::inflected(
          "On ^[%lld day](inflect: true), you were down %@ or more. After that point, you opened ^[%lld trade](inflect: true): %@.",
          {hitDays, amount, countOf(flagged), flaggedTally}),
      sumRealized(flagged),
      Advice{L10n("Daily stop: if you're down %@ on the day, stop trading until tomorrow.", {amount}),
             L10n("Trades after that point: %@.", {flaggedTally}),
             L10n("No trading after you hit \u2212%@ on the day, and no day worse than %@ (your worst day so "
                  "far).",
                  {amount, Fmt::usd(worst)})},
      spec, context));
}

// Unlike dailyStop, which tests one amount, this tries several multiples of the median winning day
// and keeps the one whose later trades lost the most.
std::vector<Insight> profitLock(const Context& context) {
  const std::map<Date, double> totals = dayTotals(context);
  if (!enough(context, 5, totals.size(), Examined::Unit::days)) return {};
  std::vector<double> winning;
  for (const auto& [day, total] : totals)
    if (total > 0) winning.push_back(total);
  // No minimum number of winning days is asked for, so the result is tested before use instead of
  // being dereferenced at once.
  const auto m = Stats::quantileOne(winning, 0.5);
  if (!m) return {};

  struct Choice {
    double amount = 0;
    std::int64_t hitDays = 0;
    TripRefs flagged;
  };
  // The factors must stay in ascending order, because the tie rule in the selection loop keeps
  // whichever amount was tried first.
  static constexpr double kFactors[] = {0.5, 0.75, 1.0, 1.5, 2.0};
  std::array<double, std::size(kFactors)> amounts{};
  // With a median of 200 the candidates are 100, 150, 200, 300 and 400 before niceUSD is applied.
  // Should two end up equal, the later one cannot replace the earlier, as its total is no lower.
  for (std::size_t k = 0; k < amounts.size(); ++k) amounts[k] = Fmt::niceUSD(kFactors[k] * *m);
  // Every amount's trades, and the days that reached it, from one pass over the days.
  std::vector<std::int64_t> reached;
  // Entry k of grid and of reached belongs to amounts[k]; the loops below depend on that shared
  // index.
  std::vector<RuleSpec::Hits> grid = RuleChecker::profitLockHits(amounts, context.scored, context.calendar, &reached);
  // The hits are handed over before the next loop asks violators about the same specs. The entries
  // of grid are moved from here and must not be read afterwards.
  for (std::size_t k = 0; k < grid.size(); ++k) context.keepHits(RuleSpec{RuleSpec::ProfitLock{amounts[k]}}, std::move(grid[k]));
  std::optional<Choice> best;
  for (std::size_t k = 0; k < amounts.size(); ++k) {
    const double amount = amounts[k];
    const std::int64_t hitDays = reached[k];
    TripRefs flagged = context.violators(RuleSpec{RuleSpec::ProfitLock{amount}});
    // An amount needs at least three days that reached it, five trades after that point and a net
    // loss among them. Failing one of these skips the amount, not the whole check.
    if (hitDays < 3 || flagged.size() < 5 || !(sumRealized(flagged) < 0)) continue;
    // The smaller amount stays on equal totals.
    if (best && !(sumRealized(flagged) < sumRealized(best->flagged))) continue;
    // The day count and trades are kept beside their amount so that the text quotes figures from
    // one candidate. With totals of -120, -300 and -300 for three rising amounts, the second one
    // wins.
    best = Choice{amount, hitDays, std::move(flagged)};
  }
  if (!best) return {};
  const std::string amount = Fmt::usd(best->amount);
  const std::string flaggedTally = tally(best->flagged);
  return only(ruleLeak(
      "profitlock", L10n("You keep trading after being up %@ on the day", {amount}),
      Inflection::inflected(
          "On ^[%lld day](inflect: true), you were up %@ or more. After that point, you opened ^[%lld trade](inflect: true): %@.",
          {best->hitDays, amount, countOf(best->flagged), flaggedTally}),
      sumRealized(best->flagged),
      Advice{L10n("Profit lock: when you're up %@ on the day, stop trading until tomorrow.", {amount}),
             L10n("Trades after that point: %@.", {flaggedTally}),
             L10n("No trading after you hit +%@ on the day.", {amount})},
      RuleSpec{RuleSpec::ProfitLock{best->amount}}, context));
}

// Tests a ladder of position counts as limits and reports the one costliest picks, comparing the
// trades that break the limit with the rest.
std::vector<Insight> openLimit(const Context& context) {
  if (!enough(context, 20, context.scored.size(), Examined::Unit::trades)) return {};
  static constexpr std::int64_t kCounts[] = {2, 3, 4, 5, 6, 8, 10, 15, 20};
  std::vector<RuleSpec::Hits> grid = RuleChecker::openLimitHits(kCounts, context.trips, context.scored);
  for (std::size_t k = 0; k < grid.size(); ++k) context.keepHits(RuleSpec{RuleSpec::OpenLimit{kCounts[k]}}, std::move(grid[k]));
  std::vector<SplitSums> splits;
  // The sums are added in the order of kCounts, so the index returned by costliest leads straight
  // back to the count.
  for (const std::int64_t p : kCounts) splits.push_back(context.splitSums(RuleSpec{RuleSpec::OpenLimit{p}}));
  // Both the flagged trades and the others must number at least five, so that neither average in
  // the text rests on a handful of trades.
  const auto chosen = costliest(splits, 5, 5);
  if (!chosen) return {};
  const std::int64_t p = kCounts[*chosen];
  // The candidates were compared by sums alone; the trade lists for the tallies and averages are
  // fetched just for the chosen count.
  const Flagged best = context.split(RuleSpec{RuleSpec::OpenLimit{p}});
  const std::string flaggedTally = tally(best.flagged);
  return only(ruleLeak(
      "openlimit", L10n("You open new trades while %lld or more positions are open", {p}),
      Inflection::inflected(
          "You opened ^[%lld trade](inflect: true) with %lld or more positions already open: %@ (%@ per trade, vs. %@ per "
          "trade elsewhere).",
          {countOf(best.flagged), p, flaggedTally, Fmt::usd(meanRealized(best.flagged)),
           Fmt::usd(meanRealized(best.others))}),
      sumRealized(best.flagged),
      Advice{L10n("Open limit: don't open a new position while %lld are already open.", {p}),
             L10n("Trades opened while %lld or more positions were open: %@.", {p, flaggedTally}),
             L10n("No new positions while %lld are already open.", {p})},
      RuleSpec{RuleSpec::OpenLimit{p}}, context));
}

// Groups the scored trades by the hour they were opened, not closed, and reports the block of
// hours that worstBucket selects.
std::vector<Insight> hours(const Context& context) {
  if (!enough(context, 30, context.scored.size(), Examined::Unit::trades)) return {};
  const auto blockOf = [&context](Date date) -> std::optional<int> {
    const auto hour = context.calendar.hour(date);
    // Integer division maps hours 0 to 23 onto blocks 0 to 5, so 21 falls in block 5. A missing
    // hour is passed on as missing, not as block 0.
    return hour ? std::optional<int>(*hour / 4) : std::nullopt;
  };
  std::vector<std::pair<std::int64_t, double>> pairs;
  for (const RoundTrip& trip : context.scored)
    if (const auto block = blockOf(trip.openedAt)) pairs.emplace_back(*block, trip.realizedPnL());
  const auto best = worstBucket(pairs, 2);
  if (!best) return {};
  const TripRefs in = openedIn(context, blockOf, best->bucket, true);
  const TripRefs out = openedIn(context, blockOf, best->bucket, false);
  const std::string label = blockLabel(best->bucket);
  const std::string inTally = tally(in);
  // The rule receives the block number, not its starting hour: block 5 is stored as 5, while the
  // text shows 20:00.
  return only(ruleLeak(
      "hours", L10n("You open trades between %@", {label}),
      Inflection::inflected("^[%lld trade](inflect: true) opened between %@ (your time): %@. All other trades: %@.",
                            {countOf(in), label, inTally, tally(out)}),
      sumRealized(in),
      Advice{L10n("Trading hours: don't open trades between %@.", {label}),
             L10n("Trades in those hours: %@.", {inTally}), L10n("No entries between %@.", {label})},
      RuleSpec{RuleSpec::TradingHours{best->bucket}}, context));
}

// Follows the same path as hours, with weekdays as buckets, but chooses through lossConcentration,
// which also receives the gross loss of the context.
std::vector<Insight> weekday(const Context& context) {
  if (!enough(context, 40, context.scored.size(), Examined::Unit::trades)) return {};
  const auto dayOf = [&context](Date date) { return context.calendar.weekday(date); };
  std::vector<std::pair<std::int64_t, double>> pairs;
  for (const RoundTrip& trip : context.scored)
    if (const auto day = dayOf(trip.openedAt)) pairs.emplace_back(*day, trip.realizedPnL());
  const auto best = lossConcentration(pairs, context.s.grossLoss);
  if (!best) return {};
  const std::int64_t d = best->bucket;
  // The bucket numbers run one ahead of the index weekdayName takes, so bucket 1 asks for name 0.
  // The split and the rule below keep the unshifted number.
  const std::string name = Calendar::weekdayName(d - 1);
  const TripRefs in = openedIn(context, dayOf, d, true);
  const TripRefs out = openedIn(context, dayOf, d, false);
  const std::string inTally = tally(in);
  // Translator: The placeholder is a weekday: You trade on Mondays
  return only(ruleLeak(
      "weekday", L10n("You trade on %@s", {name}),
      Inflection::inflected("^[%lld trade](inflect: true) opened on %@s (your time): %@. All other trades: %@.",
                            {countOf(in), name, inTally, tally(out)}),
      sumRealized(in),
      Advice{L10n("Trading days: don't open trades on %@s.", {name}), L10n("Trades on %@s: %@.", {name, inTally}),
             L10n("No entries on %@s.", {name})},
      RuleSpec{RuleSpec::Weekday{d}}, context));
}

}  // namespace qx::Checks
