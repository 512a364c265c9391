#include "Regimes/RegimeStamps.h"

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
  std::stable_sort(closed.begin(), closed.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });
  return closed;
}

std::optional<double> tailOf(std::span<const RoundTrip* const> trips) {
  if (trips.size() < kTailTrips) return std::nullopt;
  // The two largest wins, the largest first: asked at every trip's close, so kept as they
  // go by rather than sorted out of a list.
  std::optional<double> first;
  std::optional<double> second;
  double losses = 0;
  for (const RoundTrip* trip : trips) {
    const double pnl = trip->realizedPnL();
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

/// The tail of the (up to) 20 closed trips before position n of the close order.
std::optional<double> tailBefore(const std::vector<const RoundTrip*>& closed, std::size_t n) {
  const std::size_t from = n > kTailTrips ? n - kTailTrips : 0;
  return tailOf(std::span<const RoundTrip* const>(closed.data() + from, n - from));
}

}  // namespace

std::optional<double> regimeTail(std::span<const RoundTrip> trips) {
  std::vector<const RoundTrip*> pointers;
  pointers.reserve(trips.size());
  for (const RoundTrip& trip : trips) pointers.push_back(&trip);
  return tailOf(pointers);
}

std::map<MarketFamily, Regime> regimesAt(const std::map<MarketFamily, MarketHours>& hours,
                                         const std::vector<RoundTrip>& trips, Date date) {
  auto closed = closedInCloseOrder(trips);
  std::erase_if(closed, [&](const RoundTrip* trip) { return !(*trip->closedAt <= date); });
  const auto tail = tailBefore(closed, closed.size());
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
    trip.regime = classify(market, tailBefore(closed, n));
  }
}

}  // namespace qx
