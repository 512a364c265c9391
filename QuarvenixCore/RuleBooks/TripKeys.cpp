#include "RuleBooks/TripKeys.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <functional>
#include <utility>

#include "Records/RoundTrip.h"
#include "RuleBooks/ReplayResults.h"

namespace qx {

namespace {

// Whether a list of pointers points in address order, so that a trip is found in it by address.
bool pointsAscending(TripView trips) {
  const RoundTrip* const* refs = trips.pointers();
  return refs && std::is_sorted(refs, refs + trips.size(), std::less<const RoundTrip*>());
}

// `std::lower_bound(from, end, trip)` over pointers in address order, by steps that double
// from `from`: a trip a few places on is found in a few steps.
const RoundTrip* const* placeAfter(const RoundTrip* const* from, const RoundTrip* const* end, const RoundTrip* trip) {
  const std::less<const RoundTrip*> before;
  std::ptrdiff_t step = 1;
  while (end - from > step && before(from[step], trip)) {
    from += step;
    step *= 2;
  }
  return std::lower_bound(from, end - from > step ? from + step + 1 : end, trip, before);
}

}  // namespace

TripKeys TripKeys::of(TripView trips) {
  TripKeys keys;
  keys.table_ = TripTable::of(trips);
  keys.ascendingRefs_ = pointsAscending(trips);
  return keys;
}

TripKeys TripKeys::of(TripTable table) {
  TripKeys keys;
  keys.table_ = std::move(table);
  return keys;
}

TripKeys TripKeys::subset(const TripKeys& whole, std::span<const std::size_t> rows) {
  return of(TripTable::subset(whole.table_, rows));
}

TripKeys TripKeys::subset(const TripKeys& whole, std::span<const std::size_t> rows, TripView trips) {
  TripKeys keys = subset(whole, rows);
  keys.ascendingRefs_ = pointsAscending(trips);
  return keys;
}

std::map<std::size_t, std::vector<Replay::Effect>> TripKeys::touched(std::span<const Replay> replays) const {
  std::map<std::size_t, std::vector<Replay::Effect>> found;
  for (const Replay& replay : replays) {
    for (const auto& [key, effect] : replay.effects) {
      if (const auto at = table_.find(key)) found[*at].push_back(effect);
    }
  }
  return found;
}

std::map<std::string, double> TripKeys::apply(const std::vector<Replay>& replays,
                                              TripView trips) const {
  return applyAll(replays, trips);
}

double TripKeys::delta(const std::vector<Replay>& replays, TripView trips) const {
  return deltaAll(replays, trips);
}

std::map<std::string, double> TripKeys::applyOf(const Replay& replay, TripView trips) const {
  return applyAll(std::span<const Replay>(&replay, 1), trips);
}

double TripKeys::deltaOf(const Replay& replay, TripView trips) const {
  return deltaAll(std::span<const Replay>(&replay, 1), trips);
}

double TripKeys::deltaOfHits(const RuleHits& hits, TripView trips) const {
  if (!table_.distinct()) {
    // The replay the hits make: a trip that comes again keeps its first effect.
    Replay replay;
    for (const auto& [trip, effect] : hits)
      if (effect) replay.effects.emplace(trip->id(), *effect);
    return deltaOf(replay, trips);
  }
  // As one replay is weighed: each touched trip once, with its first effect, in position order.
  // A hit into trips lying side by side is placed by its address, one into a list of
  // pointers in address order by a search among them; any other by its id, which names one
  // position since the ids are distinct.
  const std::less<const RoundTrip*> before;
  const RoundTrip* flat = trips.contiguous();
  const RoundTrip* const* refs = ascendingRefs_ ? trips.pointers() : nullptr;
  const RoundTrip* const* refsEnd = refs ? refs + trips.size() : nullptr;
  const RoundTrip* const* last = nullptr;  // where the hit before was found among the pointers
  const auto place = [&](const RoundTrip* trip) -> std::optional<std::size_t> {
    const RoundTrip* const* found = nullptr;
    if (refs) {
      // Hits mostly come in address order: one past the last found is looked for after it,
      // every pointer up to that one being below it, so the search ends where a search of
      // the whole list would.
      found = last && last != refsEnd && before(*last, trip) ? placeAfter(last + 1, refsEnd, trip)
                                                             : std::lower_bound(refs, refsEnd, trip, before);
      last = found;
    }
    if (flat && !before(trip, flat) && before(trip, flat + trips.size())) return static_cast<std::size_t>(trip - flat);
    if (found && found != refs + trips.size() && *found == trip) return static_cast<std::size_t>(found - refs);
    return table_.find(trip->id());
  };
  const auto change = [&](std::size_t position, const Replay::Effect& effect) {
    return ReplayResults::outcomeOf(trips[position], std::span<const Replay::Effect>(&effect, 1)) -
           trips[position].realizedPnL();
  };

  // Hits in the trips' order, as the nearby settings' come, are weighed as they are placed,
  // the trips some hits on fetched meanwhile: no list of them is written and read again.
  // One out of order sends every hit through the sort below.
  {
    constexpr std::size_t kAhead = 8;
    const std::span<const RoundTrip* const> hitTrips = hits.trips();
    double sum = 0;
    bool ordered = true;
    std::optional<std::size_t> previous;
    std::size_t k = 0;
    for (auto&& [trip, effect] : hits) {
      if (k + kAhead < hitTrips.size()) __builtin_prefetch(hitTrips[k + kAhead]);
      ++k;
      if (!effect) continue;
      const auto position = place(trip);
      if (!position) continue;
      if (previous && *position <= *previous) {
        if (*position == *previous) continue;  // a trip hit again keeps its first effect
        ordered = false;
        break;
      }
      previous = position;
      sum += change(*position, *effect);
    }
    if (ordered) return sum;
  }

  std::vector<std::pair<std::size_t, Replay::Effect>> hit;
  hit.reserve(hits.size());
  last = nullptr;
  for (auto&& [trip, effect] : hits) {
    if (!effect) continue;
    if (const auto position = place(trip)) hit.emplace_back(*position, std::move(*effect));
  }
  std::stable_sort(hit.begin(), hit.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  double sum = 0;
  for (std::size_t k = 0; k < hit.size(); ++k) {
    if (k > 0 && hit[k].first == hit[k - 1].first) continue;
    sum += change(hit[k].first, hit[k].second);
  }
  return sum;
}

std::map<std::string, double> TripKeys::applyAll(std::span<const Replay> replays,
                                              TripView trips) const {
  std::map<std::string, double> results;
  if (table_.distinct()) {
    for (const auto& [position, effects] : touched(replays))
      results[table_.id(position)] = ReplayResults::outcome(trips[position], effects);
    return results;
  }
  // Trips that share an id: the last of them gives the id its result.
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const std::string& key = table_.id(i);
    std::vector<Replay::Effect> gathered;
    for (const Replay& replay : replays)
      if (auto found = replay.effects.find(key); found != replay.effects.end()) gathered.push_back(found->second);
    if (!gathered.empty()) results[key] = ReplayResults::outcome(trips[i], gathered);
  }
  return results;
}

std::optional<TripKeys::Placed> TripKeys::placesOf(const Replay& replay) const {
  if (!table_.distinct()) return std::nullopt;
  Placed placed;
  placed.reserve(replay.effects.size());
  for (const auto& [key, effect] : replay.effects)
    if (const auto at = table_.find(key)) placed.emplace_back(*at, &effect);
  return placed;
}

std::optional<TripKeys::Placed> TripKeys::placesOf(const Replay& replay, std::span<const std::uint32_t> idNos) const {
  if (!table_.distinct()) return std::nullopt;
  Placed placed;
  placed.reserve(replay.effects.size());
  std::size_t k = 0;
  for (const auto& entry : replay.effects)
    if (const auto at = table_.rowOfNo(idNos[k++])) placed.emplace_back(*at, &entry.second);
  return placed;
}

double TripKeys::deltaOfPlaced(Placed placed, TripView trips) {
  // The changes are summed in the trips' order; the ids being distinct, no position repeats.
  std::sort(placed.begin(), placed.end());
  double sum = 0;
  for (const auto& [position, effect] : placed)
    sum += ReplayResults::outcomeOf(trips[position], std::span<const Replay::Effect>(effect, 1)) -
           trips[position].realizedPnL();
  return sum;
}

double TripKeys::deltaAll(std::span<const Replay> replays, TripView trips) const {
  // The changes are summed in the trips' order.
  double sum = 0;
  if (table_.distinct() && replays.size() == 1) {
    // One replay gives each trip at most one effect: its trips in position order, with no
    // list of effects per trip.
    return deltaOfPlaced(*placesOf(replays.front()), trips);
  }
  if (table_.distinct()) {
    for (const auto& [position, effects] : touched(replays))
      sum += ReplayResults::outcome(trips[position], effects) - trips[position].realizedPnL();
    return sum;
  }
  const auto results = applyAll(replays, trips);
  for (std::size_t i = 0; i < trips.size(); ++i)
    if (auto found = results.find(table_.id(i)); found != results.end()) sum += found->second - trips[i].realizedPnL();
  return sum;
}

}  // namespace qx
