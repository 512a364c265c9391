// The sample's made-up token makers and their funders, nights of sleep and market hours.

#include <algorithm>
#include <set>
#include <string>

#include "Foundation/Stats.h"
#include "Ledger/RoundTrip.h"
#include "Market/PlaceInLine.h"
#include "Rules/TripSets.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"
#include "Standings/DayLog.h"

namespace qx {

Sample::Makers Sample::makers(const std::vector<RoundTrip>& trips) {
  std::set<AssetID> losing;
  for (const auto& trip : trips) {
    if (trip.isScored() && trip.realizedPnL() <= 0) losing.insert(trip.asset);
  }
  Makers out;
  for (const auto& trip : trips) {
    const auto& address = trip.asset.address;
    if (trip.asset.network.id() != Network::solana().id() || !PlaceInLine::entryFill(trip)) continue;
    if (out.creators.contains(address)) continue;
    SplitMix64 generator(Stats::seed("maker." + address));
    const auto creator = sample_draws::solanaAddress(generator);
    out.creators[address] = creator;
    std::string funder;
    if (losing.contains(trip.asset)) {
      // Half of the losing tokens' makers were funded by one wallet.
      funder = generator.next() % 2 == 0 ? std::string(kFunder) : sample_draws::solanaAddress(generator);
    } else {
      funder = sample_draws::solanaAddress(generator);
    }
    out.funders[creator] = std::move(funder);
  }
  return out;
}

std::map<std::string, double> Sample::nights(const std::vector<RoundTrip>& trips, const Calendar& calendar) const {
  std::set<std::string> badDays;
  for (const auto& session : TripSets::sessions(TripSets::countedClosedSorted(trips), 7'200)) {
    double result = 0;
    for (const auto& trip : session) result += trip.realizedPnL();
    if (result < 0) badDays.insert(DayLog::key(session.front().openedAt, calendar));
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

}  // namespace qx
