#include "Pools/TradeRooms.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/TextHash.h"
#include "Foundation/TextNumbers.h"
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

constexpr std::uint32_t kNoTrader = TextNumbers::kNone;
/// How many swaps on a tape's traders are asked for before they are read.
constexpr std::size_t kAheadSwaps = 8;

}  // namespace

namespace TradeRooms {

/// The traders of a tape numbered once each, in the order first met, so that grouping and
/// matching traders works on small numbers: each swap's trader text is hashed once. The same
/// pass marks the traders that bought and sold within one block somewhere on the tape: bots
/// whose buys say nothing about who came in with the trader.
class TapeTraders {
 public:
  TapeTraders() = default;
  explicit TapeTraders(const std::vector<PoolSwap>& swaps) { read(swaps); }

  /// Numbers the traders of these swaps in place of the ones read before, in the lists
  /// those left.
  void read(const std::vector<PoolSwap>& swaps) {
    numbers_.reset(swaps.size());
    bySwap_.clear();
    inAndOut_.clear();
    bySwap_.reserve(swaps.size());
    inAndOut_.reserve(swaps.size());
    // A tape in block order holds each block's swaps together, so each trader's sides in a
    // block are gathered as the tape is read, with no sort; the rare tape out of block order
    // is gathered again by sorting once it is read.
    auto& seen = seen_;
    seen.clear();
    seen.reserve(swaps.size());
    bool inBlockOrder = true;
    for (std::size_t at = 0; at < swaps.size(); ++at) {
      // A tape read once, for its first room, has its traders' texts all over the heap:
      // each is asked for some swaps before it is numbered.
      if (at + kAheadSwaps < swaps.size() && swaps[at + kAheadSwaps].trader)
        __builtin_prefetch(swaps[at + kAheadSwaps].trader->data());
      const PoolSwap& swap = swaps[at];
      if (at > 0 && swap.block < swaps[at - 1].block) inBlockOrder = false;
      if (!swap.trader) {
        bySwap_.push_back(kNoTrader);
        continue;
      }
      const std::uint32_t trader = numbers_.number(*swap.trader);
      bySwap_.push_back(trader);
      if (trader == seen.size()) {
        seen.emplace_back();
        inAndOut_.push_back(0);
      }
      Seen& last = seen[trader];
      if (last.block != swap.block) last = Seen{swap.block, 0};
      last.ways |= swap.tokenIn < 0 ? 1 : 2;
      if (last.ways == 3) inAndOut_[trader] = 1;
    }
    if (!inBlockOrder) markInAndOutBySorting(swaps);
  }

  /// A trader beside the first bytes of its address, so that sorting by address reads no
  /// table.
  struct Keyed {
    std::uint64_t first;
    std::uint64_t second;
    std::uint32_t trader;
  };

  /// The number of the swap's trader; kNoTrader when it has none.
  std::uint32_t of(std::size_t swap) const { return bySwap_[swap]; }
  /// The number of the trader with this address, when one of the tape's swaps has it.
  std::optional<std::uint32_t> find(std::string_view address) const { return numbers_.find(address); }
  std::string_view text(std::uint32_t trader) const { return numbers_.text(trader); }
  std::size_t size() const { return numbers_.size(); }
  /// Whether the trader bought and sold within one block somewhere on the tape.
  bool inAndOut(std::uint32_t trader) const { return inAndOut_[trader] != 0; }
  Keyed keyed(std::uint32_t trader) const {
    const std::string_view address = text(trader);
    return {bigEndianWord(address, 0), bigEndianWord(address, 8), trader};
  }
  /// Puts traders (each once) in the order of their addresses. The first sixteen bytes,
  /// read as two big-endian numbers (missing bytes as zero), order two addresses as their
  /// texts do unless they are equal there, and they almost always differ: wallets that
  /// share a prefix of eight letters (a vanity prefix, a made-up crowd) still differ in the
  /// next.
  void sortByAddress(std::vector<Keyed>& traders) const {
    std::sort(traders.begin(), traders.end(), [&](const Keyed& a, const Keyed& b) {
      if (a.first != b.first) return a.first < b.first;
      if (a.second != b.second) return a.second < b.second;
      return text(a.trader) < text(b.trader);
    });
  }

 private:
  static std::uint64_t bigEndianWord(std::string_view text, std::size_t from) {
    if (text.size() >= from + 8) {
      std::uint64_t whole = 0;
      std::memcpy(&whole, text.data() + from, 8);
      if constexpr (std::endian::native == std::endian::little) whole = __builtin_bswap64(whole);
      return whole;
    }
    std::uint64_t word = 0;
    for (std::size_t i = from; i < from + 8; ++i)
      word = word << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return word;
  }

  /// The in-and-out traders of a tape out of block order. Per swap with a trader: its block,
  /// the trader, and bought (bit 1) or sold (bit 2); sorted, the swaps of one block and trader
  /// lie together.
  void markInAndOutBySorting(const std::vector<PoolSwap>& swaps) {
    struct Side {
      std::int64_t block;
      std::uint32_t trader;
      int way;
    };
    std::vector<Side> sides;
    sides.reserve(swaps.size());
    for (std::size_t at = 0; at < swaps.size(); ++at) {
      if (of(at) == kNoTrader) continue;
      sides.push_back({swaps[at].block, of(at), swaps[at].tokenIn < 0 ? 1 : 2});
    }
    std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) {
      return a.block != b.block ? a.block < b.block : a.trader < b.trader;
    });
    std::fill(inAndOut_.begin(), inAndOut_.end(), 0);
    for (std::size_t first = 0; first < sides.size();) {
      std::size_t last = first;
      int ways = 0;
      for (; last < sides.size() && sides[last].block == sides[first].block && sides[last].trader == sides[first].trader;
           ++last)
        ways |= sides[last].way;
      if (ways == 3) inAndOut_[sides[first].trader] = 1;
      first = last;
    }
  }

  /// A trader's block last met and its sides there, while a tape is read.
  struct Seen {
    std::int64_t block = 0;
    int ways = 0;
  };

  TextNumbers numbers_{};
  std::vector<std::uint32_t> bySwap_{};
  std::vector<char> inAndOut_{};  ///< per trader
  std::vector<Seen> seen_{};      ///< per trader
};

/// A wallet of the room: what it bought near the entry and has sold since, counted up to
/// what it bought.
struct RoomMember {
  std::uint32_t trader;
  double bought = 0;
  double sold = 0;
  bool seller = false;
};

/// A member's sale after the entry, counted up to what it bought.
struct RoomSale {
  std::size_t at;
  double counted;
  bool firstByClose;  ///< the member's first sale at or before the close
};

/// The lists a room is worked out in. Kept by a scratch from one trip to the next, so that a
/// trip's room allocates only the lists the trip keeps.
struct RoomWork {
  std::vector<std::size_t> buys{};
  std::vector<TapeTraders::Keyed> buyers{};  ///< each once
  std::vector<std::uint32_t> memberOf{};     ///< per trader
  std::vector<RoomMember> members{};
  std::vector<RoomSale> sales{};
};

}  // namespace TradeRooms

namespace {

using TradeRooms::RoomMember;
using TradeRooms::RoomSale;
using TradeRooms::RoomWork;
using TradeRooms::TapeTraders;

/// The room of a trip from its tape's traders, worked out in `work`.
std::optional<Room> roomOf(const PoolTape& tape, const TapeTraders& traders, const RoundTrip& trip,
                           const std::set<std::string, std::less<>>& own, const PoolTape::Own& mine, RoomWork& work);

}  // namespace

/// The traders of the tape last met, and the lists of the rooms.
struct TradeRooms::Scratch::Tapes {
  const PoolTape* tape = nullptr;  ///< whose traders `traders` holds
  TapeTraders traders;
  RoomWork work;
};

TradeRooms::Scratch::Scratch() : tapes_(std::make_unique<Tapes>()) {}
TradeRooms::Scratch::~Scratch() = default;

namespace {

/// Only complete Solana tapes tell who was in the pool.
bool tellsTheRoom(const PoolTape& tape) {
  return tape.complete && (tape.kind == PoolTape::Kind::curve || tape.kind == PoolTape::Kind::product);
}

}  // namespace

std::optional<Room> TradeRooms::from(const PoolTape& tape, const RoundTrip& trip,
                                     const std::set<std::string, std::less<>>& own) {
  if (!tellsTheRoom(tape)) return std::nullopt;
  return from(tape, trip, own, tape.own(trip));
}

std::optional<Room> TradeRooms::from(const PoolTape& tape, const RoundTrip& trip,
                                     const std::set<std::string, std::less<>>& own, const PoolTape::Own& mine) {
  // 1. Only complete Solana tapes tell who was in the pool. 2. The entry: the trip's first
  // own buy on the tape.
  if (!tellsTheRoom(tape) || mine.buys.empty()) return std::nullopt;
  RoomWork work;
  return roomOf(tape, TapeTraders(tape.swaps), trip, own, mine, work);
}

std::optional<Room> TradeRooms::from(const PoolTape& tape, const RoundTrip& trip,
                                     const std::set<std::string, std::less<>>& own, const PoolTape::Own& mine,
                                     Scratch& scratch) {
  if (!tellsTheRoom(tape) || mine.buys.empty()) return std::nullopt;
  Scratch::Tapes& tapes = *scratch.tapes_;
  if (tapes.tape != &tape) {
    tapes.traders.read(tape.swaps);
    tapes.tape = &tape;
  }
  return roomOf(tape, tapes.traders, trip, own, mine, tapes.work);
}

namespace {

std::optional<Room> roomOf(const PoolTape& tape, const TapeTraders& traders, const RoundTrip& trip,
                           const std::set<std::string, std::less<>>& own, const PoolTape::Own& mine, RoomWork& work) {
  const std::size_t entry = mine.buys.front();
  const Date entryTime = tape.swaps[entry].time;
  const auto& swaps = tape.swaps;

  // 3. and 4. The members and what each bought near the entry, the members in the order
  // of their addresses, each member's buys added in swap order.
  auto& buys = work.buys;
  auto& buyers = work.buyers;
  buys.clear();
  buyers.clear();
  buys.reserve(2 * kNearSwaps + 2);
  buyers.reserve(2 * kNearSwaps + 2);
  // Per trader: not met near the entry yet, one of the trader's own wallets (which are few
  // and so are looked up on the tape rather than each buyer among them), met there, and
  // once the members are in address order, its place among them.
  constexpr std::uint32_t kNotYet = kNoTrader;
  constexpr std::uint32_t kOwn = kNoTrader - 1;
  constexpr std::uint32_t kNear = kNoTrader - 2;
  auto& memberOf = work.memberOf;
  memberOf.assign(traders.size(), kNotYet);
  for (const auto& wallet : own) {
    if (const auto trader = traders.find(wallet)) memberOf[*trader] = kOwn;
  }
  for (std::size_t at = 0; at < swaps.size(); ++at) {
    const PoolSwap& swap = swaps[at];
    const std::uint32_t trader = traders.of(at);
    if (!(swap.tokenIn < 0) || trader == kNoTrader || traders.inAndOut(trader)) continue;
    const auto apart = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(entry);
    if (std::llabs(apart) > kNearSwaps && !(std::abs(swap.time - entryTime) <= kNearSeconds)) continue;
    if (memberOf[trader] == kOwn) continue;
    if (memberOf[trader] == kNotYet) {
      memberOf[trader] = kNear;
      buyers.push_back(traders.keyed(trader));
    }
    buys.push_back(at);
  }
  traders.sortByAddress(buyers);
  auto& members = work.members;
  members.clear();
  members.reserve(buyers.size());
  for (const auto& buyer : buyers) {
    memberOf[buyer.trader] = static_cast<std::uint32_t>(members.size());
    members.push_back(RoomMember{buyer.trader});
  }
  // From here a trader is a member exactly when its place is below the members' count.
  const auto memberAt = [&](std::size_t at) -> RoomMember* {
    const std::uint32_t trader = traders.of(at);
    if (trader == kNoTrader || memberOf[trader] >= members.size()) return nullptr;
    return &members[memberOf[trader]];
  };
  for (const std::size_t at : buys) members[memberOf[traders.of(at)]].bought += -swaps[at].tokenIn;
  Room room;
  room.members = static_cast<std::int64_t>(members.size());
  for (const RoomMember& member : members) room.bought += member.bought;
  // 5. A room needs enough members that bought something.
  if (members.size() < kMinimumMembers || !(room.bought > 0)) return std::nullopt;

  // 6. Their sales after the entry, each member counted up to what it bought. The counted
  // sales are found first, so that the room's lists are made at their final length: they
  // are kept with the trip for the rest of the review.
  auto& sales = work.sales;
  sales.clear();
  sales.reserve(swaps.size() - entry);
  std::size_t sellers = 0;
  for (std::size_t at = entry + 1; at < swaps.size(); ++at) {
    const PoolSwap& swap = swaps[at];
    if (swap.tokenIn < 0) continue;
    RoomMember* member = memberAt(at);
    if (!member) continue;
    const double counted = std::min(swap.tokenIn, member->bought - member->sold);
    if (!(counted > 0)) continue;
    member->sold += counted;
    const bool byClose = !trip.closedAt || swap.time <= *trip.closedAt;
    const bool firstByClose = byClose && !member->seller;
    if (firstByClose) {
      member->seller = true;
      ++sellers;
    }
    sales.push_back(RoomSale{at, counted, firstByClose});
  }
  room.left.reserve(sales.size());
  room.sellers.emplace();
  room.sellers->reserve(sellers);
  double total = 0;
  for (const RoomSale& sale : sales) {
    total += sale.counted;
    room.left.push_back(Room::Point{swaps[sale.at].time, total / room.bought});
    if (sale.firstByClose) room.sellers->emplace_back(traders.text(traders.of(sale.at)));
  }
  return room;
}

}  // namespace

std::optional<Replay::Effect> TradeRooms::exitEffect(const RoundTrip& trip, double share) {
  if (!trip.closedAt || !trip.room || !trip.path) return std::nullopt;
  const auto crossed = trip.room->firstCross(share);
  if (!crossed || !(*crossed < *trip.closedAt)) return std::nullopt;
  return Replay::ExitAt{trip.path->ret(*crossed), *crossed};
}

}  // namespace qx
