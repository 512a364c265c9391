#include "Pools/TripPools.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "Foundation/ParallelFor.h"
#include "Ledger/Enrichment.h"
#include "Ledger/HashedKeys.h"
#include "Ledger/Splits.h"
#include "Pools/PoolTapePath.h"
#include "Pools/TradeRooms.h"
#include "Records/Fill.h"
#include "Records/PoolSwap.h"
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

/// `addPools` for one trip, its own swaps on its tape into `mine`; `found` is the tape the
/// trip's id names, if any.
void addPool(RoundTrip& trip, const Boxed<PoolTape>* found, PoolTape::Own& mine) {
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
  for (std::size_t i = 0; i < trips.size(); ++i) addPool(trips[i], byID.find(trips[i].id()), owns[i]);
}

void addPoolFacts(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes,
                  const std::set<std::string, std::less<>>& own, std::span<const std::string_view> ids) {
  // The usual trip is of fields no step here writes.
  const auto usual = usualForSplits(trips);
  const TapesByID byID(tapes);
  // Each trip's facts come from its own tape and fills alone: blocks of trips go to the
  // workers, each trip written by one of them.
  constexpr std::size_t kBlock = 256;
  constexpr std::size_t kAhead = 4;      ///< trips between a tape's swaps asked for and read
  constexpr std::size_t kSwapLines = 4;  ///< the first cache lines of them; the rest follow in order
  const std::size_t blocks = (trips.size() + kBlock - 1) / kBlock;
  parallelFor(blocks, defaultWorkers(blocks), [&](std::size_t block) {
    const std::size_t first = block * kBlock;
    const std::size_t end = std::min(trips.size(), (block + 1) * kBlock);
    TradeRooms::Scratch rooms;  // the block's rooms share their lists
    // The block's tapes are looked up first, so that each trip's tape and fills can be
    // asked of memory a few trips ahead: a long history's tapes and fills lie all over the
    // heap, far beyond the cache, and each trip read them only as its turn came, one
    // miss after another (its tape, the tape's swaps, its fills).
    std::array<const Boxed<PoolTape>*, kBlock> found{};
    std::string built;
    for (std::size_t i = first; i < end; ++i) found[i - first] = byID.find(idAt(trips, ids, i, built));
    // The tape the trip will carry: the one its id names, else its own.
    const auto tapeOf = [&](std::size_t i) -> const PoolTape* {
      return found[i - first] ? found[i - first]->get() : trips[i].tape.get();
    };
    for (std::size_t i = first; i < end; ++i) {
      if (i + 2 * kAhead < end) {
        if (const PoolTape* tape = tapeOf(i + 2 * kAhead)) {
          __builtin_prefetch(tape);
          __builtin_prefetch(&tape->swaps);
        }
        __builtin_prefetch(&trips[i + 2 * kAhead].fills.items());
      }
      if (i + kAhead < end) {
        if (const PoolTape* tape = tapeOf(i + kAhead); tape && !tape->swaps.empty()) {
          const auto* swaps = reinterpret_cast<const char*>(tape->swaps.data());
          const std::size_t lines = std::min(kSwapLines, (tape->swaps.size() * sizeof(PoolSwap) + 63) / 64);
          for (std::size_t line = 0; line < lines; ++line) __builtin_prefetch(swaps + 64 * line);
        }
        if (const Fill* fills = trips[i + kAhead].fills.data()) __builtin_prefetch(fills);
      }
      RoundTrip& trip = trips[i];
      PoolTape::Own mine;
      addPool(trip, found[i - first], mine);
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
