#include "RuleBooks/Ranges.h"

#include <algorithm>
#include <utility>

#include "Foundation/Stats.h"
#include "RuleBooks/TripKeys.h"

namespace qx::Ranges {
namespace {

constexpr std::int64_t kResamples = 1000;
constexpr double kLevel = 0.9;

std::uint64_t rangesSeed() {
  static const std::uint64_t seed = Stats::seed("quarvenix.ranges");
  return seed;
}

}  // namespace

std::vector<std::optional<Estimate>> estimates(const std::vector<std::vector<Replay>>& sets,
                                               const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now) {
  std::vector<RoundTrip> closed;
  for (const RoundTrip& trip : trips)
    if (trip.closedAt) closed.push_back(trip);
  // The closing days in time order: the resampling draws positions in this list, so the
  // same trades always give the same range whatever order they came in.
  std::vector<Date> days;
  for (const RoundTrip& trip : closed) days.push_back(calendar.startOfDay(*trip.closedAt));
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  if (days.size() < 2) return std::vector<std::optional<Estimate>>(sets.size());

  const TripKeys keys = TripKeys::of(closed);
  std::vector<std::vector<double>> series;
  series.reserve(sets.size());
  for (const auto& set : sets) {
    const auto outcomes = keys.apply(set, closed);
    std::vector<std::pair<Date, double>> differences;
    for (std::size_t i = 0; i < closed.size(); ++i) {
      const RoundTrip& trip = closed[i];
      const auto outcome = outcomes.find(keys.id(i));
      if (outcome != outcomes.end()) differences.emplace_back(*trip.closedAt, outcome->second - trip.realizedPnL());
    }
    series.push_back(Stats::byDay(differences, days, calendar));
  }

  const Date spanStart = days.front();
  const Date spanEnd = std::max(days.back(), now);
  const auto ranges = Stats::bootstrapDraws(series, kResamples, rangesSeed(), kLevel);

  std::vector<std::optional<Estimate>> out;
  out.reserve(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const auto& set = sets[i];
    Estimate estimate(keys.delta(set, closed), ranges[i].low, ranges[i].high, static_cast<std::int64_t>(days.size()),
                      std::any_of(set.begin(), set.end(), [](const Replay& replay) { return replay.isUpperBound(); }));
    if (estimate.excludesZero()) {
      estimate.known = Known::now();
    } else {
      // The per-day values may be clear of zero while the range is not: the effect is
      // then called known by tomorrow, never now.
      Known known = Stats::knownBy(series[i], spanStart, spanEnd, now, calendar);
      if (known.kind == Known::Kind::now) known = Known::by(calendar.startOfDay(now + kSecondsPerDay));
      estimate.known = known;
    }
    estimate.draws = ranges[i].draws;
    out.push_back(std::move(estimate));
  }
  return out;
}

std::map<std::string, Estimate> namedEstimates(const std::vector<Insight>& insights, const std::vector<RoundTrip>& trips,
                                               const Calendar& calendar, Date now) {
  std::vector<const Insight*> kept;
  std::vector<std::vector<Replay>> sets;
  for (const Insight& insight : insights) {
    if (!insight.replay) continue;
    kept.push_back(&insight);
    sets.push_back({*insight.replay});
  }
  const auto found = estimates(sets, trips, calendar, now);
  std::map<std::string, Estimate> named;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (found[i]) named.try_emplace(kept[i]->id, *found[i]);
  return named;
}

}  // namespace qx::Ranges
