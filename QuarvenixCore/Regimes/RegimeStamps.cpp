#include "Regimes/RegimeStamps.h"

#include "Foundation/KeyedSort.h"
#include "Regimes/RegimeRule.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace qx {
namespace {

constexpr std::size_t kTailTrips = 20;

/// The closed trips, oldest close first; a stable sort keeps the list order among equal
/// close times.
std::vector<const RoundTrip*> closedInCloseOrder(const std::vector<RoundTrip>& trips) {
  std::vector<const RoundTrip*> closed;
  for (const RoundTrip& trip : trips)
    if (trip.closedAt && std::isfinite(*trip.closedAt)) closed.push_back(&trip);
  stableSortByKey(closed, [](const RoundTrip& trip) { return *trip.closedAt; });
  return closed;
}

/// The results of the closed trips, in their close order: a trip's tail reads the results of
/// the 20 before it, which lie together here rather than in 20 trips spread over the list.
std::vector<double> resultsOf(const std::vector<const RoundTrip*>& closed) {
  std::vector<double> results;
  results.reserve(closed.size());
  for (const RoundTrip* trip : closed) results.push_back(trip->realizedPnL());
  return results;
}

/// The tail of trips with these results.
std::optional<double> tailOf(std::span<const double> results) {
  if (results.size() < kTailTrips) return std::nullopt;
  // The two largest wins, the largest first: asked at every trip's close, so kept as they
  // go by rather than sorted out of a list.
  std::optional<double> first;
  std::optional<double> second;
  double losses = 0;
  for (const double pnl : results) {
    if (pnl > 0) {
      if (!first || pnl > *first) {
        second = first;
        first = pnl;
      } else if (!second || pnl > *second) {
        second = pnl;
      }
    }
    if (pnl < 0) losses += pnl;
  }
  double top = 0;
  if (first) top += *first;
  if (second) top += *second;
  if (losses < 0) return top / -losses;
  return top > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

/// The tail of the (up to) 20 closed trips before position n of the close order, given the
/// results of all of them in that order.
std::optional<double> tailBefore(const std::vector<double>& results, std::size_t n) {
  const std::size_t from = n > kTailTrips ? n - kTailTrips : 0;
  return tailOf(std::span<const double>(results.data() + from, n - from));
}

}  // namespace

std::optional<double> regimeTail(std::span<const RoundTrip> trips) {
  std::vector<double> results;
  results.reserve(trips.size());
  for (const RoundTrip& trip : trips) results.push_back(trip.realizedPnL());
  return tailOf(results);
}

std::map<MarketFamily, Regime> regimesAt(const std::map<MarketFamily, MarketHours>& hours,
                                         const std::vector<RoundTrip>& trips, Date date) {
  auto closed = closedInCloseOrder(trips);
  std::erase_if(closed, [&](const RoundTrip* trip) { return !(*trip->closedAt <= date); });
  const auto results = resultsOf(closed);
  const auto tail = tailBefore(results, results.size());
  std::map<MarketFamily, Regime> out;
  for (const auto& [family, series] : hours)
    if (const auto regime = series.regime(date, tail)) out.emplace(family, *regime);
  return out;
}

void stampTrips(std::vector<RoundTrip>& trips, const std::map<MarketFamily, MarketHours>& hours) {
  if (hours.empty()) return;
  const auto closed = closedInCloseOrder(trips);
  std::vector<Date> closeDates;
  closeDates.reserve(closed.size());
  for (const RoundTrip* trip : closed) closeDates.push_back(*trip->closedAt);
  const auto results = resultsOf(closed);

  // Only `regime` is written below, which the tails do not read, so each trip is stamped
  // in place.
  // Every hour's market of a family in one pass, once the family is asked of.
  std::map<MarketFamily, std::vector<std::optional<RegimeMarket>>> markets;
  for (RoundTrip& trip : trips) {
    const auto family = marketFamily(trip.asset.network);
    if (!family) continue;
    const auto series = hours.find(*family);
    if (series == hours.end()) continue;
    std::optional<RegimeMarket> market;
    if (const auto hour = hourNumber(trip.openedAt)) {
      const MarketHours& slots = series->second;
      auto cached = markets.find(*family);
      if (cached == markets.end()) cached = markets.emplace(*family, slots.markets()).first;
      // As `market` places an hour: unsigned, so hours at opposite ends cannot overflow.
      if (*hour >= slots.first &&
          static_cast<std::uint64_t>(*hour) - static_cast<std::uint64_t>(slots.first) < slots.size())
        market = cached->second[static_cast<std::size_t>(*hour - slots.first)];
    }
    const auto n = static_cast<std::size_t>(std::upper_bound(closeDates.begin(), closeDates.end(), trip.openedAt) -
                                            closeDates.begin());
    trip.regime = classify(market, tailBefore(results, n));
  }
}

}  // namespace qx
