// The sample's made-up token makers and their funders, nights of sleep and market hours.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Foundation/Stats.h"
#include "Foundation/TextNumbers.h"
#include "Foundation/TextOrder.h"
#include "Market/PlaceInLine.h"
#include "Records/DayLog.h"
#include "Records/RoundTrip.h"
#include "Rules/TripSets.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"

namespace qx {

Sample::Makers Sample::makers(const std::vector<RoundTrip>& trips) {
  // Asked of every trip, in no order: found by hash.
  std::unordered_set<AssetID> losing;
  for (const auto& trip : trips) {
    if (trip.isScored() && trip.realizedPnL() <= 0) losing.insert(trip.asset);
  }
  // A token's maker and funder are drawn from its address alone: they are made as the
  // trips first name each token and filed in the texts' order after, each at the end of its
  // map, where filing them as they came would search trees of addresses apart in the heap.
  TextNumbers seen;
  std::vector<std::string> addresses;
  std::vector<std::string> creators;
  std::vector<std::string> funders;
  std::string seedText;
  for (const auto& trip : trips) {
    const auto& address = trip.asset.address;
    if (trip.asset.network.id() != Network::solana().id() || !PlaceInLine::entryFill(trip)) continue;
    if (seen.number(address) + 1 != seen.size()) continue;
    SplitMix64 generator(sample_draws::seedOf("maker.", address, seedText));
    std::string creator = sample_draws::solanaAddress(generator);
    std::string funder;
    if (losing.contains(trip.asset)) {
      // Half of the losing tokens' makers were funded by one wallet.
      funder = generator.next() % 2 == 0 ? std::string(kFunder) : sample_draws::solanaAddress(generator);
    } else {
      funder = sample_draws::solanaAddress(generator);
    }
    addresses.push_back(address);
    creators.push_back(std::move(creator));
    funders.push_back(std::move(funder));
  }
  Makers out;
  for (const std::uint32_t k : textOrder(addresses)) out.creators.emplace_hint(out.creators.end(), addresses[k], creators[k]);
  // Of two tokens with one maker, the later one's funder stands, as when each was written
  // over the one before.
  const std::vector<std::uint32_t> byCreator = textOrder(creators);
  for (std::size_t at = 0; at < byCreator.size(); ++at) {
    const std::uint32_t k = byCreator[at];
    if (at + 1 < byCreator.size() && creators[byCreator[at + 1]] == creators[k]) continue;
    out.funders.emplace_hint(out.funders.end(), std::move(creators[k]), std::move(funders[k]));
  }
  return out;
}

std::map<std::string, double> Sample::nights(const std::vector<RoundTrip>& trips, const Calendar& calendar) const {
  std::set<std::string> badDays;
  const TripRefs counted = TripSets::countedClosedRefs(trips);
  for (const auto& session : TripSets::sessionOrder(counted, 7'200)) {
    double result = 0;
    for (const std::size_t i : session) result += counted[i].realizedPnL();
    if (result < 0) badDays.insert(DayLog::key(counted[session.front()].openedAt, calendar));
  }
  std::map<std::string, double> out;
  if (trips.empty()) return out;
  const auto first = std::min_element(trips.begin(), trips.end(), [](const RoundTrip& a, const RoundTrip& b) {
    return a.openedAt < b.openedAt;
  });
  for (std::optional<Date> d = calendar.startOfDay(first->openedAt); d && *d < day; d = calendar.addingDays(*d, 1)) {
    const auto key = DayLog::key(*d, calendar);
    const double u = sample_draws::unitOf("night." + key);
    out[key] = badDays.contains(key) && u < 0.8 ? 4.5 + 1.7 * u : 6.6 + 1.4 * u;
  }
  return out;
}

std::map<MarketFamily, Sample::MarketSeries> Sample::marketSeries(Date now) const {
  struct Market {
    MarketFamily family;
    const char* seed;
    double startPrice;
    double volatility;
    double launches;
  };
  static constexpr Market kMarkets[] = {{MarketFamily::solana, "regime.solana", 180.0, 0.006, 70},
                                        {MarketFamily::evm, "regime.evm", 3200.0, 0.004, 50}};
  static constexpr std::int64_t kHours = 8'712;
  const auto hourOf = [](Date at) { return static_cast<std::int64_t>(std::trunc(at / 3'600)); };
  const std::int64_t m = hourOf(day);
  const std::int64_t h = hourOf(std::max(day, now));
  // A sell-off of 18 % over two days two weeks back, then a rally of 28 % over three days
  // and busy launches into the last days.
  const auto window = [m](std::int64_t hour) -> std::pair<double, double> {
    if (hour >= m - 336 && hour < m - 288) return {std::log(0.82) / 48, 0.7};
    if (hour >= m - 168 && hour < m - 96) return {std::log(1.28) / 72, 1.6};
    if (hour >= m - 96 && hour < m - 48) return {0, 1.6};
    return {0, 1};
  };
  std::map<MarketFamily, MarketSeries> out;
  for (const auto& market : kMarkets) {
    SplitMix64 generator(Stats::seed(market.seed));
    MarketSeries series;
    series.firstHour = h - kHours;
    series.lastHour = h;
    series.prices.reserve(static_cast<std::size_t>(kHours + 1));
    double price = market.startPrice;
    for (std::int64_t hour = h - kHours; hour <= h; ++hour) {
      const double u1 = Stats::unit(generator);
      const double u2 = Stats::unit(generator);
      const double u3 = Stats::unit(generator);
      const double u4 = Stats::unit(generator);
      const double shock = u3 + (u2 + u1) - 1.5;
      const auto [drift, factor] = window(hour);
      price *= std::exp(2 * market.volatility * shock + drift);
      series.prices.push_back({static_cast<double>(hour) * 3'600, price});
      series.launches[hour] = std::round((0.6 * u4 + 0.7) * (factor * market.launches));
    }
    out[market.family] = std::move(series);
  }
  return out;
}

}  // namespace qx
