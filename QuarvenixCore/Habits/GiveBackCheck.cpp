// The give-back check: do winning trades run up and then hand most of the gain back?

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Stats.h"
#include "Habits/Checks.h"
#include "RuleBooks/ReplayResults.h"
#include "Rules/SettingGrids.h"

namespace qx::Checks {
namespace {

// Lets a grid setting that equals a percentile apart from rounding stay inside the range of
// targets.
constexpr double kTolerance = 1e-9;

// The trip must have a path, which holds for the callers here because they pass trips from
// withPath or its subset. A path with no returns counts as 0.
double lastReturn(const RoundTrip& trip) { return trip.path->returns.empty() ? 0 : trip.path->returns.back(); }

const std::vector<double>& trails() {
  static const std::vector<double> table = {0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5};
  return table;
}

}  // namespace

// Uses a cache that lives for this call only. The overload below lets a caller keep the replays
// for other work.
std::vector<Insight> giveBack(const Context& context) {
  ReplayCache cache;
  return giveBack(context, cache);
}

// Measures how far trades with price history ran up and how much they kept. With at least three
// give-backs it looks for an exit rule that would have helped, and reports the best one or, for a
// large gap, a note that none did. If neither applies, it checks whether the trader sells near the
// top instead.
std::vector<Insight> giveBack(const Context& context, ReplayCache& cache) {
  TripRefs withPath;
  for (const RoundTrip& trip : context.scored)
    if (trip.path) withPath.push_back(trip);
  const auto scored = static_cast<std::int64_t>(context.scored.size());
  const auto examined = static_cast<std::int64_t>(withPath.size());
  // At least 10 and 40 % of the closed trades, rounded up; in whole numbers, so that 30
  // trades need 12 and not 13 through a product that lands a hair above 12.
  const std::int64_t need = std::max<std::int64_t>(10, (2 * scored + 4) / 5);
  if (examined < need) {
    context.log->record(need, examined, Examined::Unit::paths);
    return {};
  }

  std::vector<double> peaks;
  // Peaks of 5% or less are left out, so trades that hardly rose do not pull down the typical
  // run-up.
  for (const RoundTrip& trip : withPath)
    if (trip.path->peak > 0.05) peaks.push_back(trip.path->peak);
  if (peaks.empty()) return {};
  // The order fixes the indexes used below: q[0] is the median peak, which sets the run-up, and
  // q[1] and q[2] are the 25th and 90th percentiles, which bound the targets.
  const double probabilities[] = {0.5, 0.25, 0.9};
  const std::vector<double> q = *Stats::quantiles(peaks, probabilities);
  const double runUp = Fmt::nicePct(q[0]);
  const std::string runUpText = Fmt::pct(runUp);

  TripRefs reached;
  for (const RoundTrip& trip : withPath)
    if (trip.path->peak >= runUp) reached.push_back(trip);
  std::int64_t gaveBack = 0;
  double gap = 0;
  for (const RoundTrip& trip : reached) {
    const double peak = trip.path->peak;
    const double last = lastReturn(trip);
    if (!(last < 0.5 * peak)) continue;
    ++gaveBack;
    // Turns the missed return into dollars on the cost of what was sold. A peak of 80%, an exit at
    // 20% and a cost of 500 add 300.
    gap += (peak - last) * trip.costOfSold;
  }

  const std::string base = Inflection::inflected(
      "Of ^[%lld trade](inflect: true) with price history, %lld went up %@ or more, and %lld of those closed below 50% of their peak "
      "profit. Across those trades, the gap between peak and exit totals %@. Nobody catches the exact top, so a rule "
      "can only keep part of this.",
      {examined, static_cast<std::int64_t>(reached.size()), runUpText, gaveBack, Fmt::usd(gap)});
  const std::string leftOut =
      examined < scored
          ? Inflection::inflected(
                " The other ^[%lld trade](inflect: true) ^[have](agreeWithArgument: 1) no price history and ^[aren't](agreeWithArgument: 1) included here.",
                {scored - examined})
          : std::string();
  const double grossWin = context.s.grossWin;

  if (gaveBack >= 3) {
    // The targets are a run of the grid's settings, from the `first`.
    const std::vector<double>& grid = setting_grid::shares();
    std::vector<double> targets;
    std::size_t first = grid.size();
    for (std::size_t k = 0; k < grid.size(); ++k) {
      if (!(grid[k] >= q[1] - kTolerance && grid[k] <= q[2] + kTolerance)) continue;
      if (targets.empty()) first = k;
      targets.push_back(grid[k]);
    }
    // Each target yields one take-profit and seven trailing stops, so three targets make 24
    // candidates. Take-profits come first and win an equal saving, because a later candidate must
    // save strictly more.
    std::vector<RuleSpec> candidates;
    for (double target : targets) candidates.emplace_back(RuleSpec::TakeProfit{target});
    for (double target : targets)
      for (double trail : trails()) candidates.emplace_back(RuleSpec::TrailingStop{trail, target});
    // The targets and the grid's settings just below and above them in one pass: the
    // candidates' neighbours are those settings, and no other take-profit is read.
    if (!targets.empty()) {
      // With the first target at index 2 and three targets, the span covers indexes 1 to 5. At
      // either end of the grid it stops at the edge.
      const std::size_t from = first == 0 ? 0 : first - 1;
      const std::size_t to = std::min(grid.size(), first + targets.size() + 1);
      cache.replayTakeProfits(std::span<const double>(grid).subspan(from, to - from), context);
      cache.replayTrailingStops(trails(), targets, context);
    }

    // Points into the candidates, so that vector must not grow or be reordered while the pointer
    // is in use.
    const RuleSpec* best = nullptr;
    double bestSaving = 0;
    for (const RuleSpec& candidate : candidates) {
      const std::optional<std::size_t> changed = cache.changed(candidate, context);
      if (!changed || *changed < 5) continue;
      const double saving = context.saving(candidate, cache);
      // A rule must change at least five trades, and its saving must also exceed 5% of the gross
      // wins: with 2,000 won, a saving of 100 is not enough.
      if (!(HalfCent::atLeast(saving) && saving > 0.05 * grossWin)) continue;
      // A candidate that cannot replace the best needs no replays of its neighbours.
      if (best && !(saving > bestSaving)) continue;
      if (!context.neighboursSave(candidate, cache)) continue;
      best = &candidate;
      bestSaving = saving;
    }

    if (!best) {
      // Without a rule, the gap is worth a note only from a quarter of the gross wins up. A
      // smaller gap falls through to the check on selling near the top.
      if (gap >= 0.25 * grossWin) {
        Insight note;
        note.id = "giveback";
        note.kind = Insight::Kind::note;
        note.title = Inflection::inflected(
            "^[%lld trade](inflect: true) up %@ or more closed below 50% of ^[their](agreeWithArgument: 1) peak profit",
            {gaveBack, runUpText});
        note.detail = base + " " +
                      L10n("No take-profit or trailing stop improved results in any test on these trades, so there's "
                           "no rule for this.") +
                      leftOut;
        return only(std::move(note));
      }
    } else {
      // By rows where the cache holds them, so that no id is written unless the finding carries it.
      const RowReplay* rows = cache.rows(*best, context);
      const Replay* replay = rows ? nullptr : cache.replay(*best, context);
      const ReplayedTrips replayed(context, rows, replay, withPath);
      double given = 0;
      for (const RoundTrip& trip : withPath) {
        // A trade without a replayed result keeps its real one and adds nothing. The sum counts
        // only trades the rule would have made worse: 120 earned against 90 replayed adds 30,
        // while a trade the rule improves adds 0.
        const double result = replayed.result(trip).value_or(trip.realizedPnL());
        given += std::max(0.0, trip.realizedPnL() - result);
      }
      const std::string includes =
          HalfCent::atLeast(given) ? L10n(" This includes %@ less on trades you sold above the rule price.", {Fmt::usd(given)})
                         : std::string();
      const auto changed = static_cast<std::int64_t>(*cache.changed(*best, context));

      Insight leak;
      leak.id = best->key();
      leak.kind = Insight::Kind::leak;
      leak.title = L10n("You give back most of your gains on trades up %@ or more", {runUpText});
      leak.impactUSD = -bestSaving;
      std::string replaySentence;
      std::int64_t hit = 0;
      std::int64_t missed = 0;
      // The candidates hold only trailing stops and take-profits, so the other branch can read the
      // take-profit without testing for it.
      if (const auto* trailing = best->as<RuleSpec::TrailingStop>()) {
        const double arm = trailing->arm;
        const double trail = trailing->trail;
        for (const RoundTrip& trip : withPath) {
          if (!(trip.path->peak >= arm)) continue;
          ++hit;
          // Adding 1 turns returns into multiples of cost, because the trail is a share of the
          // high and not of the profit. A peak of 60% with a 20% trail gives 1.6 × 0.8 = 1.28, so
          // an exit at +20%, or 1.2, counts as missed.
          if ((trip.path->peak + 1) * (1 - trail) > lastReturn(trip) + 1) ++missed;  // closed more than `trail` off the high
        }
        const std::string armText = Fmt::pct(arm);
        const std::string trailText = Fmt::pct(trail);
        replaySentence = Inflection::inflected(
            "The replay sells when a trade is up %@ and drops %@ from its high: about %@ more across the ^[%lld trade](inflect: true) it "
            "closes.",
            {armText, trailText, Fmt::usd(bestSaving), changed});
        leak.advice = Advice{
            L10n("Trailing stop: once a position is up %@, sell if it drops %@ from its high.", {armText, trailText}),
            Inflection::inflected(
                "^[%lld trade](inflect: true) hit +%@, and %lld of them closed more than %@ off their high.",
                {hit, armText, missed, trailText}),
            L10n("No trade that hits +%@ closes more than %@ off its high (right now: %lld of %lld).",
                 {armText, trailText, missed, hit}),
        };
      } else {
        const double target = best->as<RuleSpec::TakeProfit>()->target;
        for (const RoundTrip& trip : withPath) {
          if (!(trip.path->peak >= target)) continue;
          ++hit;
          if (lastReturn(trip) < target) ++missed;
        }
        const std::string targetText = Fmt::pct(target);
        replaySentence = Inflection::inflected(
            "If you sell at +%@, the replay gives about %@ more across the ^[%lld trade](inflect: true) that reached it.",
            {targetText, Fmt::usd(bestSaving), changed});
        leak.advice = Advice{
            L10n("Profit target: sell a position once it's up %@.", {targetText}),
            Inflection::inflected("^[%lld trade](inflect: true) hit +%@, and %lld of them closed below it.",
                                  {hit, targetText, missed}),
            L10n("No trade that hits +%@ closes below it (right now: %lld of %lld).", {targetText, missed, hit}),
        };
      }
      leak.detail = base + " " + replaySentence + includes + leftOut + " " +
                    L10n("This is the best of several thresholds Vornacle tested on these trades, so the result may be "
                         "overfit.");
      // The finding gets the rows or a copy of the replay, which leaves the cache's own replay in
      // place for later readers.
      leak.replay = context.findingReplay(rows, replay ? std::optional<Replay>(*replay) : std::nullopt);
      leak.spec = *best;
      return only(std::move(leak));
    }
  }

  // Near the top: most trades that ran up were sold at three quarters of their peak or more.
  std::int64_t nearTop = 0;
  for (const RoundTrip& trip : reached)
    if (lastReturn(trip) >= 0.75 * trip.path->peak) ++nearTop;
  const auto ran = static_cast<std::int64_t>(reached.size());
  // Whole numbers express two thirds without rounding: of six trades that ran up, four must have
  // been sold near the top, and of five also four, since 3 × 3 = 9 falls short of 10.
  if (ran >= 5 && 3 * nearTop >= 2 * ran) {
    Insight strength;
    strength.id = "profittaking";
    strength.kind = Insight::Kind::strength;
    strength.title = L10n("You sell near the top");
    strength.detail =
        Inflection::inflected(
            "Of ^[%lld trade](inflect: true) with price history, %lld went up %@ or more, and you exited %lld of those "
            "at 75% or more of their peak profit.",
            {examined, ran, runUpText, nearTop}) +
        leftOut;
    return only(std::move(strength));
  }
  return {};
}

}  // namespace qx::Checks
