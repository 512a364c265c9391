#include "Review/SourceOrigins.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/Stats.h"
#include "Records/OriginNumbers.h"
#include "Records/RoundTrip.h"
#include "Rules/TripTable.h"

namespace qx {
namespace {

constexpr std::size_t kMinSide = 5;
constexpr double kAfterBuy = 60;

double meanOf(const std::vector<double>& values) {
  double sum = 0;
  for (double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

}  // namespace

namespace Sources {

using Row = SourceReport::Row;

std::optional<SourceReport> report(const std::vector<RoundTrip>& trips, const TripTable* ids) {
  std::int64_t counted = 0;
  std::vector<const RoundTrip*> sourced;
  for (const RoundTrip& trip : trips) {
    if (!trip.isScored()) continue;
    ++counted;
    if (trip.origin) sourced.push_back(&trip);
  }
  if (sourced.empty()) return std::nullopt;

  // Each trade's source numbered once, in the order of the source keys: every source's
  // row reads all the others' by number, not by comparing key texts. A trader's trades have
  // a handful of distinct origins, so a key is made once per origin rather than per trade,
  // and a trade's origin is found among those met before it (by a hash once they are many).
  std::map<std::string, std::size_t> numbers;
  std::vector<std::size_t> sourceOf;
  {
    OriginNumbers origins;
    std::vector<std::size_t> originOf;
    originOf.reserve(sourced.size());
    for (const RoundTrip* trip : sourced) originOf.push_back(origins.number(*trip->origin));
    std::vector<std::string> keys;
    keys.reserve(origins.distinct().size());
    for (const Origin* origin : origins.distinct()) keys.push_back(origin->key());
    for (const std::string& key : keys) numbers.emplace(key, 0);
    std::size_t next = 0;
    for (auto& [key, number] : numbers) number = next++;
    std::vector<std::size_t> numberOfOrigin;
    numberOfOrigin.reserve(keys.size());
    for (const std::string& key : keys) numberOfOrigin.push_back(numbers.find(key)->second);
    sourceOf.reserve(sourced.size());
    for (const std::size_t origin : originOf) sourceOf.push_back(numberOfOrigin[origin]);
  }
  std::vector<std::vector<std::size_t>> groups(numbers.size());
  std::vector<double> results;
  results.reserve(sourced.size());
  for (std::size_t i = 0; i < sourced.size(); ++i) {
    groups[sourceOf[i]].push_back(i);
    results.push_back(sourced[i]->realizedPnL());
  }

  const bool tabled = TripTable::fits(ids, trips);
  SourceReport report;
  for (const auto& [key, number] : numbers) {
    const std::vector<std::size_t>& group = groups[number];
    Row row;
    row.origin = *sourced[group.front()]->origin;
    std::vector<double> own;
    own.reserve(group.size());
    for (const std::size_t i : group) {
      const double result = results[i];
      row.trips.push_back(tabled ? ids->id(static_cast<std::size_t>(sourced[i] - trips.data())) : sourced[i]->id());
      if (result > 0) ++row.wins;
      row.pnl += result;
      own.push_back(result);
    }
    // The other sources' trades in the order the trips were given, whatever the order of
    // the sources: the same trades always resample to the same range.
    std::vector<double> others;
    others.reserve(sourced.size() - group.size());
    for (std::size_t i = 0; i < sourced.size(); ++i)
      if (sourceOf[i] != number) others.push_back(results[i]);
    if (own.size() >= kMinSide && others.size() >= kMinSide) {
      if (const auto range = Stats::bootstrapMeanDifference(own, others, 1000, Stats::seed("source." + key), 0.9))
        row.gap = Estimate(meanOf(own) - meanOf(others), range->low, range->high, 0, false);
    }
    report.rows.push_back(std::move(row));
  }
  // Lowest result first; a result that is not a number goes last, where the order stays a
  // strict one.
  std::stable_sort(report.rows.begin(), report.rows.end(), [](const Row& a, const Row& b) {
    const bool aNaN = std::isnan(a.pnl);
    const bool bNaN = std::isnan(b.pnl);
    if (aNaN != bNaN) return bNaN;
    if (!aNaN && a.pnl != b.pnl) return a.pnl < b.pnl;
    return a.id() < b.id();
  });
  report.unknown = counted - static_cast<std::int64_t>(sourced.size());
  return report;
}

void addOrigins(std::vector<RoundTrip>& trips, const std::vector<Look>& looks) {
  addOrigins(trips, LookRead::of(looks));
}

void addOrigins(std::vector<RoundTrip>& trips, std::span<const LookRead> looks) {
  // Only found by asset, never walked in order: a hash of the asset, not a comparison of
  // network and address texts, for each trip's lookup. Each asset is numbered by the first
  // look of it, held in place (no copy of its address), and the looks of an asset are a
  // range of one list, not a list of their own.
  struct ByAsset {
    std::size_t operator()(const AssetID* asset) const { return std::hash<AssetID>{}(*asset); }
    bool operator()(const AssetID* a, const AssetID* b) const { return *a == *b; }
  };
  std::unordered_map<const AssetID*, std::uint32_t, ByAsset, ByAsset> numberOf;
  std::vector<std::pair<std::uint32_t, const LookRead*>> met;
  // A look at no readable time is near no buy.
  for (const LookRead& look : looks) {
    if (look.origin && look.origin->kind != Origin::Kind::chain && !std::isnan(look.at)) {
      const auto [at, added] = numberOf.try_emplace(look.asset, static_cast<std::uint32_t>(numberOf.size()));
      met.emplace_back(at->second, &look);
    }
  }
  if (numberOf.empty() || trips.empty()) return;
  // Asset n's looks are sorted[starts[n] .. starts[n + 1]), in the order given, then by time.
  std::vector<std::size_t> starts(numberOf.size() + 1, 0);
  for (const auto& entry : met) ++starts[entry.first + 1];
  for (std::size_t n = 0; n + 1 < starts.size(); ++n) starts[n + 1] += starts[n];
  std::vector<const LookRead*> sorted(met.size());
  {
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (const auto& [number, look] : met) sorted[next[number]++] = look;
  }
  met = {};
  for (std::size_t n = 0; n + 1 < starts.size(); ++n) {
    std::stable_sort(sorted.begin() + static_cast<std::ptrdiff_t>(starts[n]),
                     sorted.begin() + static_cast<std::ptrdiff_t>(starts[n + 1]),
                     [](const LookRead* a, const LookRead* b) { return a->at < b->at; });
  }

  // The trips that take one look's origin share one box of it: a review's trips take one
  // of a few origins by the ten thousand, and a box each would be a copy each.
  std::unordered_map<const Origin*, Boxed<Origin>> boxes;
  // Past a few thousand trips their tokens' texts have left the cache: each is asked for
  // some trips before it is looked up.
  constexpr std::size_t kAhead = 8;
  for (std::size_t row = 0; row < trips.size(); ++row) {
    if (row + kAhead < trips.size()) __builtin_prefetch(trips[row + kAhead].asset.address.data());
    RoundTrip& trip = trips[row];
    const auto number = numberOf.find(&trip.asset);
    if (number == numberOf.end() || trip.basisFromTransfer) continue;
    const auto begin = sorted.begin() + static_cast<std::ptrdiff_t>(starts[number->second]);
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(starts[number->second + 1]);
    // The first look from the lead before the buy on; it counts when it came no later than
    // the time after the buy, as every later look came later still.
    const Date from = trip.openedAt - lead;
    const auto first =
        std::lower_bound(begin, end, from, [](const LookRead* look, Date at) { return look->at < at; });
    if (first == end || !((*first)->at >= from && (*first)->at <= trip.openedAt + kAfterBuy)) {
      trip.origin.reset();
    } else {
      const Origin* origin = (*first)->origin;
      const auto [box, added] = boxes.try_emplace(origin);
      if (added) box->second = *origin;
      trip.origin = box->second;
    }
  }
}

}  // namespace Sources
}  // namespace qx
