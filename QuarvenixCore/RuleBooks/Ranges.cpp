#include "RuleBooks/Ranges.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Foundation/KeyedSort.h"
#include "Foundation/Stats.h"
#include "Records/TripRefs.h"
#include "RuleBooks/ReplayResults.h"
#include "RuleBooks/TripKeys.h"
#include "Rules/TripTable.h"

namespace qx::Ranges {
namespace {

constexpr std::int64_t kResamples = 1000;
constexpr double kLevel = 0.9;

std::uint64_t rangesSeed() {
  static const std::uint64_t seed = Stats::seed("quarvenix.ranges");
  return seed;
}

/// `estimates` over sets given as spans, so that a caller holding the replays elsewhere
/// (the insights) lends them rather than copying them into lists.
std::vector<std::optional<Estimate>> estimatesOf(const std::vector<std::span<const Replay>>& sets,
                                                 const std::vector<RoundTrip>& trips, const Calendar& calendar,
                                                 Date now, const TripTable* ids = nullptr,
                                                 std::span<const std::span<const std::uint32_t>* const> idNos = {}) {
  // The closed trips, pointed at in the trips' order, and their rows among the trips.
  TripRefs closed;
  std::vector<std::size_t> closedRows;
  for (std::size_t row = 0; row < trips.size(); ++row) {
    if (!trips[row].closedAt) continue;
    closed.push_back(trips[row]);
    closedRows.push_back(row);
  }
  // The closing days in time order: the resampling draws positions in this list, so the
  // same trades always give the same range whatever order they came in.
  std::vector<Date> days;
  for (const RoundTrip& trip : closed) days.push_back(calendar.startOfDay(*trip.closedAt));
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  if (days.size() < 2) return std::vector<std::optional<Estimate>>(sets.size());

  // Each closed trip's place in `days`, looked up once for all sets; a day that is not a
  // number has none, and its changes count in the total only.
  constexpr std::size_t kNoDay = static_cast<std::size_t>(-1);
  std::vector<std::size_t> dayOf;
  dayOf.reserve(closed.size());
  for (const RoundTrip& trip : closed) {
    const Date day = calendar.startOfDay(*trip.closedAt);
    const auto slot = std::lower_bound(days.begin(), days.end(), day);
    dayOf.push_back(slot != days.end() && *slot == day ? static_cast<std::size_t>(slot - days.begin()) : kNoDay);
  }

  // Per set the change of each trip it touches, in the trips' order, summed per day and in
  // all (as `TripKeys::delta` sums it).
  // From the trips' own table where there is one: the same ids, none of them built again.
  const TripKeys keys =
      TripTable::fits(ids, trips) ? TripKeys::of(TripTable::subset(*ids, closedRows)) : TripKeys::of(closed);
  std::vector<std::vector<double>> series;
  std::vector<double> totals;
  series.reserve(sets.size());
  totals.reserve(sets.size());
  std::vector<std::pair<std::size_t, double>> changed;  // position, result after the rules
  // The effects each set names, with their trips' positions beside them as sort keys
  // (positions are small whole numbers, exact as keys).
  std::vector<const Replay::Effect*> hits;
  std::vector<double> hitPositions;
  std::vector<Replay::Effect> effects;
  // The ids' numbers, where the caller looked them up already, are the table's.
  const bool numbered = !idNos.empty() && TripTable::fits(ids, trips);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const auto& set = sets[s];
    changed.clear();
    if (keys.distinct()) {
      // Each trip the replays name, by position, with its effects in the replays' order
      // (as `TripKeys::apply` gathers them), and its result under them: no table of results
      // by id in between.
      hits.clear();
      hitPositions.clear();
      const auto hit = [&](std::size_t position, const Replay::Effect& effect) {
        hits.push_back(&effect);
        hitPositions.push_back(static_cast<double>(position));
      };
      if (const std::span<const std::uint32_t>* numbers = numbered ? idNos[s] : nullptr) {
        // One replay whose ids were numbered once: its rows found by number, the same rows.
        std::size_t k = 0;
        for (const auto& entry : set.front().effects)
          if (const auto position = keys.table().rowOfNo((*numbers)[k++])) hit(*position, entry.second);
      } else {
        for (const Replay& replay : set)
          for (const auto& [id, effect] : replay.effects)
            if (const auto position = keys.find(id)) hit(*position, effect);
      }
      stableSortByKeys(hits, hitPositions);
      // In position order the effects lie apart in the replays' maps and the trips apart
      // among the trips: both are fetched some hits ahead.
      constexpr std::size_t kAhead = 8;
      for (std::size_t k = 0; k < hits.size();) {
        const double position = hitPositions[k];
        effects.clear();
        for (; k < hits.size() && hitPositions[k] == position; ++k) {
          if (k + kAhead < hits.size()) {
            __builtin_prefetch(hits[k + kAhead]);
            __builtin_prefetch(&closed[static_cast<std::size_t>(hitPositions[k + kAhead])]);
          }
          effects.push_back(*hits[k]);
        }
        const auto row = static_cast<std::size_t>(position);
        changed.emplace_back(row, ReplayResults::outcomeOf(closed[row], effects));
      }
    } else {
      // Trips that share an id: the last of them gives the id its result.
      const auto outcomes = keys.apply(std::vector<Replay>(set.begin(), set.end()), closed);
      for (std::size_t i = 0; i < closed.size(); ++i)
        if (const auto outcome = outcomes.find(keys.id(i)); outcome != outcomes.end()) changed.emplace_back(i, outcome->second);
    }
    std::vector<double> byDay(days.size(), 0.0);
    double total = 0;
    for (const auto& [position, outcome] : changed) {
      const double difference = outcome - closed[position].realizedPnL();
      if (dayOf[position] != kNoDay) byDay[dayOf[position]] += difference;
      total += difference;
    }
    series.push_back(std::move(byDay));
    totals.push_back(total);
  }

  const Date spanStart = days.front();
  const Date spanEnd = std::max(days.back(), now);
  const auto ranges = Stats::bootstrapDraws(series, kResamples, rangesSeed(), kLevel);

  std::vector<std::optional<Estimate>> out;
  out.reserve(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const auto& set = sets[i];
    Estimate estimate(totals[i], ranges[i].low, ranges[i].high, static_cast<std::int64_t>(days.size()),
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

}  // namespace

std::vector<std::optional<Estimate>> estimates(const std::vector<std::vector<Replay>>& sets,
                                               const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now) {
  return estimatesOf(std::vector<std::span<const Replay>>(sets.begin(), sets.end()), trips, calendar, now);
}

std::map<std::string, Estimate> namedEstimates(const std::vector<Insight>& insights, const std::vector<RoundTrip>& trips,
                                               const Calendar& calendar, Date now, const TripTable* ids,
                                               std::span<const std::span<const std::uint32_t>> idNos) {
  std::vector<const Insight*> kept;
  std::vector<std::span<const Replay>> sets;
  std::vector<const std::span<const std::uint32_t>*> numbers;
  for (std::size_t at = 0; at < insights.size(); ++at) {
    const Insight& insight = insights[at];
    if (!insight.replay) continue;
    kept.push_back(&insight);
    sets.emplace_back(&*insight.replay, 1);
    if (idNos.size() == insights.size()) numbers.push_back(&idNos[at]);
  }
  const auto found = estimatesOf(sets, trips, calendar, now, ids, numbers);
  std::map<std::string, Estimate> named;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (found[i]) named.try_emplace(kept[i]->id, *found[i]);
  return named;
}

}  // namespace qx::Ranges
