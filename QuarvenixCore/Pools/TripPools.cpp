#include "Pools/TripPools.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "Foundation/ParallelFor.h"
#include "Ledger/Enrichment.h"
#include "Ledger/HashedKeys.h"
#include "Ledger/Splits.h"
#include "Pools/PoolTapePath.h"
#include "Pools/TradeRooms.h"
#include "Records/PricePath.h"

namespace qx::Ledger {

void addPools(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes) {
  if (tapes.empty()) return;
  std::vector<PoolTape::Own> owns;
  addPools(trips, tapes, owns);
}

namespace {

/// The tapes by trip id, found by a hash of the id: every trip is looked up, and a search of
/// the map compares a dozen ids that share their network and token.
using TapesByID = HashedKeys<std::map<std::string, Boxed<PoolTape>>>;

/// `addPools` for one trip, its own swaps on its tape into `mine`; `id` is the trip's id.
void addPool(RoundTrip& trip, std::string_view id, const TapesByID& tapes, PoolTape::Own& mine) {
  const Boxed<PoolTape>* found = tapes.find(id);
  if (found) trip.tape = *found;
  if (!trip.tape) return;
  mine = trip.tape->own(trip);
  if (!found) return;
  // The path is read from the trip that already holds its tape.
  if (auto path = PoolTapePath::path(*trip.tape, trip, mine)) trip.path = std::move(*path);
}

/// `addRooms` for one trip from its own swaps on its tape.
void addRoom(RoundTrip& trip, const std::set<std::string, std::less<>>& own, const PoolTape::Own& mine,
             TradeRooms::Scratch& scratch) {
  if (trip.room || !trip.tape) return;
  if (auto room = TradeRooms::from(*trip.tape, trip, own, mine, scratch)) trip.room = std::move(*room);
}

}  // namespace

void addPools(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes,
              std::vector<PoolTape::Own>& owns) {
  owns.assign(trips.size(), PoolTape::Own{});
  const TapesByID byID(tapes);
  for (std::size_t i = 0; i < trips.size(); ++i) addPool(trips[i], trips[i].id(), byID, owns[i]);
}

void addPoolFacts(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes,
                  const std::set<std::string, std::less<>>& own, std::span<const std::string_view> ids) {
  // The usual trip is of fields no step here writes.
  const auto usual = usualForSplits(trips);
  const TapesByID byID(tapes);
  // Each trip's facts come from its own tape and fills alone: blocks of trips go to the
  // workers, each trip written by one of them.
  constexpr std::size_t kBlock = 256;
  const std::size_t blocks = (trips.size() + kBlock - 1) / kBlock;
  parallelFor(blocks, defaultWorkers(blocks), [&](std::size_t block) {
    const std::size_t end = std::min(trips.size(), (block + 1) * kBlock);
    TradeRooms::Scratch rooms;  // the block's rooms share their lists
    std::string built;
    for (std::size_t i = block * kBlock; i < end; ++i) {
      RoundTrip& trip = trips[i];
      PoolTape::Own mine;
      addPool(trip, idAt(trips, ids, i, built), byID, mine);
      addImpact(trip);
      addTolls(trip);
      if (usual) trip.split = Splits::of(trip, usual->size, usual->hold, mine);
      addRoom(trip, own, mine, rooms);
    }
  });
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
  TradeRooms::Scratch rooms;
  for (std::size_t i = 0; i < trips.size(); ++i) addRoom(trips[i], own, owns[i], rooms);
}

void addRooms(std::vector<RoundTrip>& trips, const std::map<std::string, Room>& live) {
  if (live.empty()) return;
  for (auto& trip : trips) {
    if (trip.closedAt) continue;
    if (const auto found = live.find(trip.id()); found != live.end()) trip.room = found->second;
  }
}

}  // namespace qx::Ledger
