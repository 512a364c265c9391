#include "Pools/TripPools.h"

#include "Pools/PoolTapePath.h"
#include "Pools/TradeRooms.h"
#include "Records/PricePath.h"

namespace qx::Ledger {

void addPools(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes) {
  if (tapes.empty()) return;
  for (auto& trip : trips) {
    const auto found = tapes.find(trip.id());
    if (found == tapes.end()) continue;
    trip.tape = found->second;
    // The path is read from the trip that already holds its tape.
    if (auto path = PoolTapePath::path(*trip.tape, trip)) trip.path = std::move(*path);
  }
}

void addRooms(std::vector<RoundTrip>& trips, const std::set<std::string, std::less<>>& own) {
  for (auto& trip : trips) {
    if (trip.room || !trip.tape) continue;
    if (auto room = TradeRooms::from(*trip.tape, trip, own)) trip.room = std::move(*room);
  }
}

void addRooms(std::vector<RoundTrip>& trips, const std::map<std::string, Room>& live) {
  if (live.empty()) return;
  for (auto& trip : trips) {
    if (trip.closedAt) continue;
    if (const auto found = live.find(trip.id()); found != live.end()) trip.room = found->second;
  }
}

}  // namespace qx::Ledger
