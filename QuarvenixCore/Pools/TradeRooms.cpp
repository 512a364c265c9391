#include "Pools/TradeRooms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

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
/// buys say nothing about who came in with the trader. Sorted, for a binary search.
std::vector<std::string_view> inAndOut(const std::vector<PoolSwap>& swaps) {
  // Per swap with a trader: its block, the trader, and bought (bit 1) or sold (bit 2);
  // sorted, the swaps of one block and trader lie together.
  struct Side {
    std::int64_t block;
    std::string_view trader;
    int way;
  };
  std::vector<Side> sides;
  sides.reserve(swaps.size());
  for (const PoolSwap& swap : swaps) {
    if (!swap.trader) continue;
    sides.push_back({swap.block, *swap.trader, swap.tokenIn < 0 ? 1 : 2});
  }
  std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) {
    return a.block != b.block ? a.block < b.block : a.trader < b.trader;
  });
  std::vector<std::string_view> out;
  for (std::size_t first = 0; first < sides.size();) {
    std::size_t last = first;
    int ways = 0;
    for (; last < sides.size() && sides[last].block == sides[first].block && sides[last].trader == sides[first].trader;
         ++last)
      ways |= sides[last].way;
    if (ways == 3) out.push_back(sides[first].trader);
    first = last;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool isLeftOut(const std::vector<std::string_view>& sorted, std::string_view trader) {
  return std::binary_search(sorted.begin(), sorted.end(), trader);
}

/// A wallet of the room: what it bought near the entry and has sold since, counted up to
/// what it bought.
struct RoomMember {
  std::string_view trader;
  double bought = 0;
  double sold = 0;
  bool seller = false;
};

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

  // 3. and 4. The members and what each bought near the entry: the buys in swap order,
  // then grouped by trader (a stable sort keeps each trader's buys in swap order, so every
  // member's sum adds in that order), the members ending in the traders' order.
  const auto leftOut = inAndOut(swaps);
  std::vector<std::size_t> buys;
  for (std::size_t at = 0; at < swaps.size(); ++at) {
    const PoolSwap& swap = swaps[at];
    if (!(swap.tokenIn < 0) || !swap.trader || own.contains(*swap.trader) || isLeftOut(leftOut, *swap.trader)) continue;
    const auto apart = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(entry);
    if (std::llabs(apart) > kNearSwaps && !(std::abs(swap.time - entryTime) <= kNearSeconds)) continue;
    buys.push_back(at);
  }
  std::stable_sort(buys.begin(), buys.end(),
                   [&](std::size_t a, std::size_t b) { return *swaps[a].trader < *swaps[b].trader; });
  std::vector<RoomMember> members;
  for (const std::size_t at : buys) {
    const std::string_view trader = *swaps[at].trader;
    if (members.empty() || members.back().trader != trader) members.push_back(RoomMember{trader});
    members.back().bought += -swaps[at].tokenIn;
  }
  Room room;
  room.members = static_cast<std::int64_t>(members.size());
  for (const RoomMember& member : members) room.bought += member.bought;
  // 5. A room needs enough members that bought something.
  if (members.size() < kMinimumMembers || !(room.bought > 0)) return std::nullopt;

  // 6. Their sales after the entry, each member counted up to what it bought.
  room.sellers.emplace();
  double total = 0;
  for (std::size_t at = entry + 1; at < swaps.size(); ++at) {
    const PoolSwap& swap = swaps[at];
    if (swap.tokenIn < 0 || !swap.trader) continue;
    const auto found = std::lower_bound(members.begin(), members.end(), std::string_view(*swap.trader),
                                        [](const RoomMember& member, std::string_view trader) { return member.trader < trader; });
    if (found == members.end() || found->trader != *swap.trader) continue;
    RoomMember& member = *found;
    const double counted = std::min(swap.tokenIn, member.bought - member.sold);
    if (!(counted > 0)) continue;
    member.sold += counted;
    total += counted;
    room.left.push_back(Room::Point{swap.time, total / room.bought});
    const bool byClose = !trip.closedAt || swap.time <= *trip.closedAt;
    if (byClose && !member.seller) {
      member.seller = true;
      room.sellers->emplace_back(member.trader);
    }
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
