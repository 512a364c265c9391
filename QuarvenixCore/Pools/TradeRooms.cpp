#include "Pools/TradeRooms.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "Records/PoolTape.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

/// A wallet is in the room when it bought this near the entry: within so many swaps, or,
/// failing that, within so many seconds.
constexpr std::int64_t kNearSwaps = 50;
constexpr double kNearSeconds = 60;
/// Fewer members than this make no room.
constexpr std::size_t kMinimumMembers = 5;

/// The traders that bought and sold within one block somewhere on the tape: bots whose
/// buys say nothing about who came in with the trader.
std::set<std::string, std::less<>> inAndOut(const std::vector<PoolSwap>& swaps) {
  // Per block and trader: bought (bit 1) and sold (bit 2).
  std::map<std::pair<std::int64_t, std::string_view>, int> seen;
  for (const PoolSwap& swap : swaps) {
    if (!swap.trader) continue;
    seen[{swap.block, *swap.trader}] |= swap.tokenIn < 0 ? 1 : 2;
  }
  std::set<std::string, std::less<>> out;
  for (const auto& [key, ways] : seen) {
    if (ways == 3) out.emplace(key.second);
  }
  return out;
}

}  // namespace

std::optional<Room> TradeRooms::from(const PoolTape& tape, const RoundTrip& trip,
                                     const std::set<std::string, std::less<>>& own) {
  // 1. Only complete Solana tapes tell who was in the pool.
  if (!tape.complete || (tape.kind != PoolTape::Kind::curve && tape.kind != PoolTape::Kind::product)) {
    return std::nullopt;
  }
  // 2. The entry: the trip's first own buy on the tape.
  const auto ownSwaps = tape.own(trip);
  if (ownSwaps.buys.empty()) return std::nullopt;
  const std::size_t entry = ownSwaps.buys.front();
  const Date entryTime = tape.swaps[entry].time;
  const auto& swaps = tape.swaps;

  // 3. and 4. The members and what each bought near the entry.
  const auto leftOut = inAndOut(swaps);
  std::map<std::string, double, std::less<>> bought;
  for (std::size_t at = 0; at < swaps.size(); ++at) {
    const PoolSwap& swap = swaps[at];
    if (!(swap.tokenIn < 0) || !swap.trader || own.contains(*swap.trader) || leftOut.contains(*swap.trader)) continue;
    const auto apart = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(entry);
    if (std::llabs(apart) > kNearSwaps && !(std::abs(swap.time - entryTime) <= kNearSeconds)) continue;
    bought[*swap.trader] += -swap.tokenIn;
  }
  Room room;
  room.members = static_cast<std::int64_t>(bought.size());
  for (const auto& [trader, amount] : bought) room.bought += amount;
  // 5. A room needs enough members that bought something.
  if (bought.size() < kMinimumMembers || !(room.bought > 0)) return std::nullopt;

  // 6. Their sales after the entry, each member counted up to what it bought.
  std::map<std::string_view, double> sold;
  std::set<std::string_view> sellerSet;
  room.sellers.emplace();
  double total = 0;
  for (std::size_t at = entry + 1; at < swaps.size(); ++at) {
    const PoolSwap& swap = swaps[at];
    if (swap.tokenIn < 0 || !swap.trader) continue;
    const auto member = bought.find(*swap.trader);
    if (member == bought.end()) continue;
    double& memberSold = sold[member->first];
    const double counted = std::min(swap.tokenIn, member->second - memberSold);
    if (!(counted > 0)) continue;
    memberSold += counted;
    total += counted;
    room.left.push_back(Room::Point{swap.time, total / room.bought});
    const bool byClose = !trip.closedAt || swap.time <= *trip.closedAt;
    if (byClose && sellerSet.insert(member->first).second) room.sellers->push_back(member->first);
  }
  return room;
}

std::optional<Replay::Effect> TradeRooms::exitEffect(const RoundTrip& trip, double share) {
  if (!trip.closedAt || !trip.room || !trip.path) return std::nullopt;
  const auto crossed = trip.room->firstCross(share);
  if (!crossed || !(*crossed < *trip.closedAt)) return std::nullopt;
  return Replay::ExitAt{trip.path->ret(*crossed), *crossed};
}

}  // namespace qx
