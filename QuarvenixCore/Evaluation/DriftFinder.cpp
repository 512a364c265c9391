/*
 * Tests whether another setting of a followed rule would have done better on the trader's recent
 * trades. find() picks the recent window, replays the current setting and its variants, and
 * compares how much each changes the results in that window. The best variant must then pass three
 * gates in turn: the gain, the neighbours and the bootstrap. adopted() applies a drift that was
 * found.
 */
#include "Evaluation/DriftFinder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "Evaluation/NearbySettings.h"
#include "Foundation/Stats.h"
#include "RuleBooks/ReplayResults.h"
#include "RuleBooks/RuleBook.h"
#include "Rules/RuleChecker.h"
#include "Rules/RuleVariants.h"

namespace qx::DriftFinder {
namespace {

// Each recent trade's change of result under the setting, by trip id; a setting without a
// replay changes nothing.
std::map<std::string, double> driftChanges(const RuleSpec& spec, const std::vector<RoundTrip>& history,
                                           const std::vector<RoundTrip>& recent, const Calendar& calendar, Date now) {
  std::map<std::string, double> changes;
  std::map<std::string, double> outcomes;
  // The replay runs over the full history, so a rule that looks back at earlier trades sees them;
  // only the recent trades' outcomes are read from it.
  if (auto replay = RuleChecker::replay(spec, history, calendar, now)) {
    outcomes = ReplayResults::applyOf(*replay, recent);
  }
  for (const auto& trip : recent) {
    const std::string id = trip.id();
    const double realized = trip.realizedPnL();
    const auto found = outcomes.find(id);
    // A trade without a replayed outcome counts as unchanged: realized 20 and replayed 5 is -15,
    // no outcome is 0.
    changes[id] = (found != outcomes.end() ? found->second : realized) - realized;
  }
  return changes;
}

double driftSum(const std::map<std::string, double>& changes) {
  double sum = 0;
  for (const auto& [id, change] : changes) sum += change;
  return sum;
}

double driftValue(const std::map<std::string, double>& changes, const std::string& id) {
  const auto found = changes.find(id);
  return found != changes.end() ? found->second : 0;
}

}  // namespace

std::optional<Drift> find(const AdoptedRule& rule, const std::vector<RoundTrip>& trips, const Calendar& calendar,
                          Date now) {
  const auto variants = RuleVariants::of(rule.spec);
  if (!variants || variants->size() < 2) return std::nullopt;
  const auto history = tripsOn(trips, rule.network);

  std::vector<RoundTrip> scored;
  for (const auto& trip : history) {
    if (trip.isScored()) scored.push_back(trip);
  }
  // The sort reads closedAt unguarded, so it relies on scored trades being closed. Oldest first
  // puts the latest trades at the end, where the share below is taken.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return *a.closedAt < *b.closedAt; });

  // The last 30 % of the trades, or the last 90 days when those hold more.
  const auto lastShare = static_cast<std::size_t>(std::ceil(0.3 * static_cast<double>(scored.size())));
  // The share is rounded up, so 25 scored trades give ceil(7.5) = 8.
  std::vector<RoundTrip> recent(scored.end() - static_cast<std::ptrdiff_t>(lastShare), scored.end());
  const Date since = calendar.addingDays(now, -90).value_or(now - 90 * 86'400.0);
  std::vector<RoundTrip> lately;
  for (const auto& trip : scored) {
    if (*trip.closedAt >= since) lately.push_back(trip);
  }
  if (lately.size() > recent.size()) recent = std::move(lately);
  if (static_cast<std::int64_t>(recent.size()) < Drift::minTrades) return std::nullopt;

  const auto baseline = driftChanges(rule.spec, history, recent, calendar, now);
  std::vector<std::map<std::string, double>> changes;
  changes.reserve(variants->size());
  for (const auto& variant : *variants) changes.push_back(driftChanges(variant.spec, history, recent, calendar, now));

  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < variants->size(); ++i) {
    if ((*variants)[i].isFitted) continue;
    // The comparison is strict, so on equal sums the earlier variant stays.
    if (!best || driftSum(changes[i]) > driftSum(changes[*best])) best = i;
  }
  if (!best) return std::nullopt;
  const double bestSum = driftSum(changes[*best]);
  const double gain = bestSum - driftSum(baseline);
  // Written as a negation so that a NaN gain is refused too.
  if (!(gain >= 0.005)) return std::nullopt;

  std::vector<Sensitivity::Point> points;
  for (std::size_t i = 0; i < variants->size(); ++i) {
    // The best variant takes the fitted role here, so the test looks around the new setting, not
    // the current one. If it keeps 40, a point on at least one side must keep 20 or more.
    points.push_back({(*variants)[i].label, driftSum(changes[i]), (*variants)[i].spec == (*variants)[*best].spec});
  }
  const auto sensitivity = NearbySettings::make(std::move(points));
  if (!sensitivity || !sensitivity->isRobust) return std::nullopt;

  std::set<Date> dayStarts;
  std::vector<std::pair<Date, double>> differences;
  for (const auto& trip : recent) {
    dayStarts.insert(calendar.startOfDay(trip.openedAt));
    const std::string id = trip.id();
    // The settings are compared trade by trade, so a trade that both change alike adds zero to its
    // day.
    differences.emplace_back(trip.openedAt, driftValue(changes[*best], id) - driftValue(baseline, id));
  }
  const std::vector<Date> days(dayStarts.begin(), dayStarts.end());
  const std::vector<std::vector<double>> series{Stats::byDay(differences, days, calendar)};
  // Seeding from the rule's id keeps the draws, and so the answer, the same for the same inputs.
  const auto ranges = Stats::bootstrapDraws(series, 1000, Stats::seed("drift|" + rule.id), 0.9);
  if (ranges.empty() || !(ranges.front().low > 0)) return std::nullopt;

  return Drift{rule, (*variants)[*best].spec, gain, static_cast<std::int64_t>(recent.size())};
}

AdoptedRule adopted(const Drift& drift, Date at) { return moved(drift.rule, drift.to, at); }

}  // namespace qx::DriftFinder
