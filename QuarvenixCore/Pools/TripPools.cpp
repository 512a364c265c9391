#include "Pools/TripPools.h"

#include "Pools/PoolTapePath.h"
#include "Pools/TradeRooms.h"
#include "Records/PricePath.h"

namespace qx::Ledger {

void addPools(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes) {
  if (tapes.empty()) return;
  std::vector<PoolTape::Own> owns;
  addPools(trips, tapes, owns);
}

void addPools(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes,
              std::vector<PoolTape::Own>& owns) {
  owns.assign(trips.size(), PoolTape::Own{});
  for (std::size_t i = 0; i < trips.size(); ++i) {
    RoundTrip& trip = trips[i];
    const auto found = tapes.empty() ? tapes.end() : tapes.find(trip.id());
    if (found != tapes.end()) trip.tape = found->second;
    if (!trip.tape) continue;
    owns[i] = trip.tape->own(trip);
    if (found == tapes.end()) continue;
    // The path is read from the trip that already holds its tape.
    if (auto path = PoolTapePath::path(*trip.tape, trip, owns[i])) trip.path = std::move(*path);
  }
}

void addRooms(std::vector<RoundTrip>& trips, const std::set<std::string, std::less<>>& own) {
  for (auto& trip : trips) {
    if (trip.room || !trip.tape) continue;
    if (auto room = TradeRooms::from(*trip.tape, trip, own)) trip.room = std::move(*room);
  }
}

void addRooms(std::vector<RoundTrip>& trips, const std::set<std::string, std::less<>>& own,
              const std::vector<PoolTape::Own>& owns) {
  if (owns.size() != trips.size()) return addRooms(trips, own);
  for (std::size_t i = 0; i < trips.size(); ++i) {
    RoundTrip& trip = trips[i];
    if (trip.room || !trip.tape) continue;
    if (auto room = TradeRooms::from(*trip.tape, trip, own, owns[i])) trip.room = std::move(*room);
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
