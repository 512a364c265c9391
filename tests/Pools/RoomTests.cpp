#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "PoolTestData.h"
#include "Ledger/Enrichment.h"
#include "Pools/PoolTapePath.h"
#include "Pools/TradeRooms.h"
#include "Pools/TripPools.h"
#include "Records/PoolTape.h"
#include "Records/Room.h"

namespace qx {
namespace {

using pooltest::fill;

constexpr Date kBuy = 1'700'000'000;
const std::set<std::string, std::less<>> kOwn{"me", "me2"};

/// A swap in the block of its second, unless another block is given.
PoolSwap swapOf(Date time, std::string txID, std::optional<std::string> trader, double tokenIn,
                std::optional<std::int64_t> block = std::nullopt) {
  PoolSwap out;
  out.time = time;
  out.txID = std::move(txID);
  out.trader = std::move(trader);
  out.tokenIn = tokenIn;
  out.cashIn = -tokenIn / 100;
  out.block = block.value_or(static_cast<std::int64_t>(time));
  return out;
}

PoolTape curveTape(std::vector<PoolSwap> swaps) {
  PoolTape tape;
  tape.pool = "curve";
  tape.kind = PoolTape::Kind::curve;
  tape.swaps = std::move(swaps);
  tape.complete = true;
  return tape;
}

RoundTrip tripOf(std::optional<Date> closedAt) {
  RoundTrip out;
  out.asset = AssetID{Network::solana(), "Mint"};
  out.openedAt = kBuy;
  out.fills = {fill(Fill::Side::buy, 100, 10, kBuy, "buy")};
  if (closedAt) {
    out.fills.push_back(fill(Fill::Side::sell, 100, 12, *closedAt, "sale"));
    out.closedAt = closedAt;
  }
  return out;
}

/// The trader's buy first, then `wallets` other wallets buying 10 each right after it.
std::vector<PoolSwap> entryAndBuyers(int wallets) {
  std::vector<PoolSwap> swaps{swapOf(kBuy, "buy", "me", -100)};
  for (int i = 1; i <= wallets; ++i) swaps.push_back(swapOf(kBuy + i, "b" + std::to_string(i), "w" + std::to_string(i), -10));
  return swaps;
}

TEST(RoomFrom, FiveWalletsMakeARoomEvenWhenNoneSells) {
  EXPECT_FALSE(TradeRooms::from(curveTape(entryAndBuyers(4)), tripOf(kBuy + 600), kOwn));
  const auto room = TradeRooms::from(curveTape(entryAndBuyers(5)), tripOf(kBuy + 600), kOwn);
  ASSERT_TRUE(room);
  EXPECT_EQ(room->members, 5);
  EXPECT_DOUBLE_EQ(room->bought, 50);
  EXPECT_TRUE(room->left.empty());
  EXPECT_EQ(room->now(), 0);
  EXPECT_EQ(room->sellers, std::vector<std::string>{});

  // Only complete Solana tapes, and only with the trip's own buy on them.
  PoolTape evm = curveTape(entryAndBuyers(5));
  evm.kind = PoolTape::Kind::v2;
  EXPECT_FALSE(TradeRooms::from(evm, tripOf(kBuy + 600), kOwn));
  PoolTape partial = curveTape(entryAndBuyers(5));
  partial.complete = false;
  EXPECT_FALSE(TradeRooms::from(partial, tripOf(kBuy + 600), kOwn));
  PoolTape product = curveTape(entryAndBuyers(5));
  product.kind = PoolTape::Kind::product;
  EXPECT_TRUE(TradeRooms::from(product, tripOf(kBuy + 600), kOwn));
  PoolTape withoutBuy = curveTape(entryAndBuyers(6));
  withoutBuy.swaps.erase(withoutBuy.swaps.begin());
  EXPECT_FALSE(TradeRooms::from(withoutBuy, tripOf(kBuy + 600), kOwn));
}

TEST(RoomFrom, NearTheEntryIsFiftySwapsOrSixtySeconds) {
  struct Case {
    int positions;  // from the entry
    double seconds;
    bool member;
  };
  const std::vector<Case> cases = {{50, 1'000, true}, {51, 60, true},  {60, 30, true},     {51, 61, false},
                                   {-50, -1'000, true}, {-51, -60, true}, {-51, -61, false}, {200, 3'600, false}};
  for (const auto& c : cases) {
    // The entry at position 100, four members right after it, and fillers of unknown
    // traders around; the wallet "c" buys `positions` from the entry.
    std::vector<PoolSwap> swaps;
    for (int at = 0; at < 400; ++at) swaps.push_back(swapOf(kBuy + 5'000, "f", std::nullopt, -1));
    swaps[100] = swapOf(kBuy, "buy", "me", -100);
    for (int i = 1; i <= 4; ++i) swaps[100 + i] = swapOf(kBuy, "b", "w" + std::to_string(i), -10);
    swaps[static_cast<std::size_t>(100 + c.positions)] = swapOf(kBuy + c.seconds, "c", "c", -10);
    const auto room = TradeRooms::from(curveTape(swaps), tripOf(kBuy + 10'000), kOwn);
    EXPECT_EQ(room.has_value(), c.member) << c.positions << " swaps, " << c.seconds << " s";
  }
}

TEST(RoomFrom, OwnWalletsAndInAndOutTradersAreNeverMembers) {
  // A second own wallet buying near the entry is no member.
  auto swaps = entryAndBuyers(4);
  swaps.push_back(swapOf(kBuy + 5, "m2", "me2", -10));
  EXPECT_FALSE(TradeRooms::from(curveTape(swaps), tripOf(kBuy + 600), kOwn));

  // A wallet that bought and sold in one block far away is never a member, even for its
  // buys near the entry in other blocks.
  swaps = entryAndBuyers(5);
  swaps.push_back(swapOf(kBuy + 9'000, "x1", "w5", -1, 77));
  swaps.push_back(swapOf(kBuy + 9'000, "x2", "w5", 1, 77));
  EXPECT_FALSE(TradeRooms::from(curveTape(swaps), tripOf(kBuy + 600), kOwn));
  // Buying twice in one block, or buying and selling in different blocks, is fine.
  swaps = entryAndBuyers(5);
  swaps.push_back(swapOf(kBuy + 9'000, "x1", "w5", -1, 77));
  swaps.push_back(swapOf(kBuy + 9'000, "x2", "w5", -1, 77));
  swaps.push_back(swapOf(kBuy + 9'001, "x3", "w5", 1, 78));
  EXPECT_TRUE(TradeRooms::from(curveTape(swaps), tripOf(kBuy + 600), kOwn));
}

TEST(RoomFrom, SalesCountUpToWhatEachMemberBoughtAndSellersStopAtTheClose) {
  auto swaps = entryAndBuyers(5);  // 50 bought
  swaps.push_back(swapOf(kBuy + 100, "s1", "w1", 20));  // twice what it bought: 10 count
  swaps.push_back(swapOf(kBuy + 200, "s2", "w2", 5));
  swaps.push_back(swapOf(kBuy + 300, "s3", "w2", 10));  // 5 left to count
  swaps.push_back(swapOf(kBuy + 350, "s4", "w3", 0));   // nothing sold
  swaps.push_back(swapOf(kBuy + 400, "s5", "w1", 5));   // nothing left to count
  swaps.push_back(swapOf(kBuy + 450, "s6", "x", 10));   // no member
  swaps.push_back(swapOf(kBuy + 500, "s7", "w4", 25));  // after the close
  const auto room = TradeRooms::from(curveTape(swaps), tripOf(kBuy + 250), kOwn);
  ASSERT_TRUE(room);
  EXPECT_EQ(room->left, (std::vector<Room::Point>{
                            {kBuy + 100, 0.2}, {kBuy + 200, 0.3}, {kBuy + 300, 0.4}, {kBuy + 500, 0.6}}));
  EXPECT_EQ(room->sellers, (std::vector<std::string>{"w1", "w2"}));
  EXPECT_EQ(room->now(), 0.6);
  EXPECT_EQ(room->share(kBuy + 99), 0);
  EXPECT_EQ(room->share(kBuy + 200), 0.3);
  EXPECT_EQ(room->share(kBuy + 499), 0.4);
  EXPECT_EQ(room->firstCross(0), kBuy + 100);
  EXPECT_EQ(room->firstCross(0.3), kBuy + 200);
  EXPECT_EQ(room->firstCross(0.7), std::nullopt);

  // An open trip counts every seller.
  EXPECT_EQ(TradeRooms::from(curveTape(swaps), tripOf(std::nullopt), kOwn)->sellers,
            (std::vector<std::string>{"w1", "w2", "w4"}));
  // Selling everything and more never goes past the whole.
  swaps.push_back(swapOf(kBuy + 600, "s8", "w3", 1'000));
  swaps.push_back(swapOf(kBuy + 601, "s9", "w5", 1'000));
  swaps.push_back(swapOf(kBuy + 602, "s10", "w4", 1'000));
  EXPECT_EQ(TradeRooms::from(curveTape(swaps), tripOf(kBuy + 250), kOwn)->now(), 1);
}

namespace roomtests {

/// The room as the first, map-based form of the reading worked it out, kept here as the
/// measure the faster one must match bit for bit.
std::optional<Room> mappedRoom(const PoolTape& tape, const RoundTrip& trip, const std::set<std::string, std::less<>>& own) {
  if (!tape.complete || (tape.kind != PoolTape::Kind::curve && tape.kind != PoolTape::Kind::product)) return std::nullopt;
  const auto ownSwaps = tape.own(trip);
  if (ownSwaps.buys.empty()) return std::nullopt;
  const std::size_t entry = ownSwaps.buys.front();
  const auto& swaps = tape.swaps;
  std::map<std::pair<std::int64_t, std::string_view>, int> seen;
  for (const PoolSwap& swap : swaps)
    if (swap.trader) seen[{swap.block, *swap.trader}] |= swap.tokenIn < 0 ? 1 : 2;
  std::set<std::string, std::less<>> leftOut;
  for (const auto& [key, ways] : seen)
    if (ways == 3) leftOut.emplace(key.second);
  std::map<std::string, double, std::less<>> bought;
  for (std::size_t at = 0; at < swaps.size(); ++at) {
    const PoolSwap& swap = swaps[at];
    if (!(swap.tokenIn < 0) || !swap.trader || own.contains(*swap.trader) || leftOut.contains(*swap.trader)) continue;
    const auto apart = static_cast<std::int64_t>(at) - static_cast<std::int64_t>(entry);
    if (std::llabs(apart) > 50 && !(std::abs(swap.time - swaps[entry].time) <= 60)) continue;
    bought[swap.trader->str()] += -swap.tokenIn;
  }
  Room room;
  room.members = static_cast<std::int64_t>(bought.size());
  for (const auto& [trader, amount] : bought) room.bought += amount;
  if (bought.size() < 5 || !(room.bought > 0)) return std::nullopt;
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
    if ((!trip.closedAt || swap.time <= *trip.closedAt) && sellerSet.insert(member->first).second)
      room.sellers->push_back(member->first);
  }
  return room;
}

/// Equal to the bit, NaN included.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

::testing::AssertionResult sameRoom(const std::optional<Room>& a, const std::optional<Room>& b) {
  if (a.has_value() != b.has_value()) return ::testing::AssertionFailure() << "one room is missing";
  if (!a) return ::testing::AssertionSuccess();
  if (a->members != b->members || !sameBits(a->bought, b->bought) || a->sellers != b->sellers ||
      a->left.size() != b->left.size())
    return ::testing::AssertionFailure() << "members, bought, sellers or points differ";
  for (std::size_t i = 0; i < a->left.size(); ++i)
    if (!sameBits(a->left[i].time, b->left[i].time) || !sameBits(a->left[i].share, b->left[i].share))
      return ::testing::AssertionFailure() << "point " << i << " differs";
  return ::testing::AssertionSuccess();
}

}  // namespace roomtests

TEST(RoomFrom, MatchesTheMappedReadingBitForBitOnMixedTapes) {
  // Few traders and blocks so that names repeat, bots buy and sell in one block and members
  // sell more than they bought; amounts that add up inexactly, zero and NaN; tapes shorter
  // and longer than the fifty swaps around the entry; closes before, among and after the
  // sales.
  // Long names share their first eight or sixteen letters, as a vanity prefix or a
  // numbered crowd does, so that members are ordered past those letters too.
  const std::vector<std::optional<std::string>> traders = {"a",  "b",  "c",  "d",  "e",   "f",          "g",
                                                           "ab", "me", "me2", "Z", std::nullopt, std::string("a\0b", 3),
                                                           "CrowdWallet7",     "CrowdWallet12",     "CrowdWallet123456",
                                                           "CrowdWallet123456b", std::string("CrowdWal\0", 9)};
  const std::vector<double> amounts = {-10, -3.3, -0.1, -1e-9, -7e12, 0, 0.7, 2, 5.5, 20, 1e12, std::nan("")};
  std::mt19937_64 random(20'261'219);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  int rooms = 0;
  struct Case {
    PoolTape tape;
    RoundTrip trip;
    std::optional<Room> expected;
  };
  std::vector<Case> cases;
  cases.reserve(600);  // the tapes stay where they are for the scratch below
  for (int round = 0; round < 600; ++round) {
    const std::size_t length = 2 + pick(140);
    std::vector<PoolSwap> swaps;
    Date time = kBuy - 200;
    for (std::size_t at = 0; at < length; ++at) {
      time += static_cast<double>(pick(4) == 0 ? 40 + pick(60) : pick(3));
      const auto& trader = traders[pick(traders.size())];
      // Buys more often than sales, so that rooms form.
      const double amount = pick(3) == 0 ? amounts[pick(amounts.size())] : amounts[pick(5)];
      swaps.push_back(swapOf(time, "t" + std::to_string(at), trader, amount, static_cast<std::int64_t>(pick(length / 3 + 1))));
    }
    // Every other tape in block order, as chains hand them over, the others in none.
    if (round % 2 == 0) {
      std::vector<std::int64_t> blocks;
      for (const PoolSwap& swap : swaps) blocks.push_back(swap.block);
      std::sort(blocks.begin(), blocks.end());
      for (std::size_t at = 0; at < length; ++at) swaps[at].block = blocks[at];
    }
    const std::size_t entry = pick(length);
    swaps[entry].txID = "buy";
    swaps[entry].tokenIn = -100;
    RoundTrip trip = tripOf(std::nullopt);
    if (pick(4) != 0) {
      const Date closedAt = swaps[pick(length)].time;
      trip.fills.push_back(fill(Fill::Side::sell, 100, 12, closedAt, "sale"));
      trip.closedAt = closedAt;
    }
    const PoolTape tape = curveTape(swaps);
    const auto expected = roomtests::mappedRoom(tape, trip, kOwn);
    if (expected) ++rooms;
    EXPECT_TRUE(roomtests::sameRoom(TradeRooms::from(tape, trip, kOwn), expected)) << "round " << round;
    cases.push_back(Case{tape, trip, expected});
  }
  // The mix must make rooms, or the comparison says little.
  EXPECT_GT(rooms, 100);

  // Many trips on the same tapes, each tape's traders numbered for the first trip on it and
  // reused for the others: the tapes met in turn, then again backwards by a trip still open.
  TradeRooms::Scratch scratch;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const Case& met = cases[pass == 0 ? k : cases.size() - 1 - k];
      RoundTrip trip = pass == 0 ? met.trip : tripOf(std::nullopt);
      const auto expected = pass == 0 ? met.expected : roomtests::mappedRoom(met.tape, trip, kOwn);
      EXPECT_TRUE(roomtests::sameRoom(TradeRooms::from(met.tape, trip, kOwn, met.tape.own(trip), scratch), expected))
          << "pass " << pass << ", tape " << k;
    }
  }
}

TEST(AddRooms, FromTapesForTripsWithoutOneAndLiveOnlyForOpenTrips) {
  RoundTrip closed = tripOf(kBuy + 600);
  closed.tape = curveTape(entryAndBuyers(5));
  RoundTrip kept = closed;
  kept.asset.address = "Other";
  kept.room = Room{.members = 9};
  RoundTrip open = tripOf(std::nullopt);
  open.room = Room{.members = 7};

  std::vector<RoundTrip> trips{closed, kept, open};
  Ledger::addRooms(trips, kOwn);
  ASSERT_TRUE(trips[0].room);
  EXPECT_EQ(trips[0].room->members, 5);
  EXPECT_EQ(trips[1].room->members, 9);
  EXPECT_EQ(trips[2].room->members, 7);  // no tape

  const Room live{.members = 11, .bought = 1};
  Ledger::addRooms(trips, std::map<std::string, Room>{{closed.id(), live}, {open.id(), live}});
  EXPECT_EQ(trips[0].room->members, 5);  // closed: never touched
  EXPECT_EQ(*trips[2].room, live);
}

TEST(AddPools, PutsTheTapeOnItsTripAndThePoolsPathInPlaceOfTheOldOne) {
  // The trader's buy and sale among other swaps of the curve.
  const auto swapAt = [](Date time, std::string tx, double tokenIn, double cashIn, double token, double cash) {
    PoolSwap out = swapOf(time, std::move(tx), std::nullopt, tokenIn);
    out.cashIn = cashIn;
    out.token = token;
    out.cash = cash;
    return out;
  };
  const PoolTape tape = curveTape({swapAt(100, "x1", -100, 1, 10'000, 100), swapAt(200, "buy", -1000, 10.5, 9000, 110.5),
                                   swapAt(300, "x2", -500, 6, 8500, 116.5), swapAt(400, "sale", 1000, -12.4, 9500, 104.1)});
  RoundTrip trip = pooltest::trip(Network::solana(), "Mint",
                                  {fill(Fill::Side::buy, 1000, 21, 200, "buy"), fill(Fill::Side::sell, 1000, 24.8, 400, "sale")});
  const PricePath old = PricePath::fromSamples({{200, 1}}, {0});
  trip.path = old;
  RoundTrip open = trip;
  open.closedAt.reset();
  open.asset.address = "Open";
  RoundTrip without = trip;
  without.asset.address = "Without";

  std::vector<RoundTrip> trips{trip, open, without};
  Ledger::addPools(trips, {{trip.id(), tape}, {open.id(), tape}});
  EXPECT_EQ(*trips[0].tape, tape);
  ASSERT_TRUE(trips[0].path);
  EXPECT_EQ(*trips[0].path, *::qx::PoolTapePath::path(tape, trips[0]));
  EXPECT_EQ(*trips[1].tape, tape);
  EXPECT_EQ(*trips[1].path, old);  // an open trip's tape gives no path
  EXPECT_FALSE(trips[2].tape);
  EXPECT_EQ(*trips[2].path, old);
}

TEST(AddPools, HandsBackEachTripsOwnSwapsForItsRoomAndSplit) {
  // A room's tape with the sale after the buyers; trips in another order than the tapes'
  // ids, one with a tape it held before (its path untouched), one without any.
  std::vector<PoolSwap> swaps = entryAndBuyers(6);
  swaps.push_back(swapOf(kBuy + 20, "b1-out", "w1", 5));
  swaps.push_back(swapOf(kBuy + 30, "sale", "me", 100));
  const PoolTape tape = curveTape(swaps);
  RoundTrip closed = tripOf(kBuy + 30);
  closed.asset.address = "Zeta";
  RoundTrip held = tripOf(kBuy + 30);
  held.asset.address = "Held";
  held.tape = curveTape(entryAndBuyers(5));
  const PricePath old = PricePath::fromSamples({{kBuy, 1}}, {0});
  held.path = old;
  RoundTrip open = tripOf(std::nullopt);
  RoundTrip without = tripOf(kBuy + 30);
  without.asset.address = "Without";
  const std::map<std::string, Boxed<PoolTape>> tapes{{closed.id(), tape}, {open.id(), tape}};

  std::vector<RoundTrip> plain{without, closed, held, open};
  std::vector<RoundTrip> shared = plain;
  Ledger::addPools(plain, tapes);
  std::vector<PoolTape::Own> owns;
  Ledger::addPools(shared, tapes, owns);
  ASSERT_EQ(owns.size(), shared.size());
  EXPECT_EQ(owns[0], PoolTape::Own{});
  for (std::size_t i = 1; i < shared.size(); ++i) EXPECT_EQ(owns[i], shared[i].tape->own(shared[i])) << i;
  EXPECT_FALSE(owns[1].sells.empty());
  EXPECT_EQ(*shared[2].path, old);
  for (std::size_t i = 0; i < shared.size(); ++i) EXPECT_EQ(shared[i].path, plain[i].path) << i;

  // The rooms and splits made from the handed-back swaps are those made without them.
  Ledger::addRooms(plain, kOwn);
  Ledger::addRooms(shared, kOwn, owns);
  Ledger::addSplits(plain);
  Ledger::addSplits(shared, owns);
  ASSERT_TRUE(shared[1].room);
  for (std::size_t i = 0; i < shared.size(); ++i) {
    EXPECT_EQ(shared[i].room, plain[i].room) << i;
    EXPECT_EQ(shared[i].split, plain[i].split) << i;
  }
}

TEST(AddPools, EachTripTakesTheTapeOfItsOwnIDAmongIDsThatShareTheirHead) {
  // Trips of one token on two networks (an address both share), a second apart or a day
  // apart, so that their ids differ only at the end or only in the network; tapes for every
  // third one, and one trip listed twice. Each must take the tape kept under its own id
  // exactly, in every way of adding the pools: one step, the pool facts building each id,
  // taking the ids a review holds by place, and building them when those are not one per
  // trip. Enough trips for the pool facts' blocks of trips to be several, each looking up
  // its own trips' tapes.
  constexpr int kTrips = 600;
  std::vector<RoundTrip> trips;
  std::map<std::string, Boxed<PoolTape>> tapes;
  for (int i = 0; i < kTrips; ++i) {
    RoundTrip trip = tripOf(std::nullopt);
    trip.asset.network = i % 2 ? Network::solana() : Network::base();
    trip.asset.address = "So11111111111111111111111111111111111111112";
    trip.openedAt = kBuy + (i % 10) + (i / 10) * 86'400.0;
    if (i % 3 == 0) {
      std::vector<PoolSwap> swaps{swapOf(trip.openedAt, "buy", "me", -100 - i)};
      tapes.emplace(trip.id(), curveTape(std::move(swaps)));
    }
    trips.push_back(std::move(trip));
  }
  trips.push_back(trips[6]);
  std::reverse(trips.begin(), trips.end());
  ASSERT_EQ(tapes.size(), static_cast<std::size_t>(kTrips / 3));

  std::vector<std::string> texts;
  for (const RoundTrip& trip : trips) texts.push_back(trip.id());
  const std::vector<std::string_view> ids(texts.begin(), texts.end());
  enum class Way { pools, facts, factsOverIDs, factsOverTooFewIDs };
  for (const Way way : {Way::pools, Way::facts, Way::factsOverIDs, Way::factsOverTooFewIDs}) {
    std::vector<RoundTrip> added = trips;
    switch (way) {
      case Way::pools:
        Ledger::addPools(added, tapes);
        break;
      case Way::facts:
        Ledger::addPoolFacts(added, tapes, kOwn);
        break;
      case Way::factsOverIDs:
        Ledger::addPoolFacts(added, tapes, kOwn, ids);
        break;
      case Way::factsOverTooFewIDs:
        Ledger::addPoolFacts(added, tapes, kOwn, std::span(ids).first(ids.size() - 1));
        break;
    }
    std::size_t withTape = 0;
    for (const RoundTrip& trip : added) {
      const auto kept = tapes.find(trip.id());
      if (kept == tapes.end()) {
        EXPECT_FALSE(trip.tape) << trip.id();
        continue;
      }
      ASSERT_TRUE(trip.tape) << trip.id();
      EXPECT_EQ(trip.tape.get(), kept->second.get()) << trip.id();
      ++withTape;
    }
    EXPECT_EQ(withTape, static_cast<std::size_t>(kTrips / 3 + 1)) << static_cast<int>(way);
  }
}

TEST(AddPoolFacts, MakesTheTripsTheFiveStepsMakeOneAfterTheOther) {
  // A closed trip on a tape with reserves (a path, impact and tolls to read) and a room,
  // one with a tape it held before, an open one and one without a tape, as above.
  std::vector<PoolSwap> swaps = entryAndBuyers(6);
  swaps.push_back(swapOf(kBuy + 20, "b1-out", "w1", 5));
  swaps.push_back(swapOf(kBuy + 30, "sale", "me", 100));
  for (std::size_t at = 0; at < swaps.size(); ++at) {
    swaps[at].token = 1'000'000 - 10.0 * static_cast<double>(at);
    swaps[at].cash = 10'000 + 3.0 * static_cast<double>(at);
  }
  RoundTrip closed = tripOf(kBuy + 30);
  closed.asset.address = "Zeta";
  closed.costOfSold = 10;
  closed.proceeds = 12;
  closed.peak = 100;
  RoundTrip held = tripOf(kBuy + 30);
  held.asset.address = "Held";
  held.tape = curveTape(entryAndBuyers(5));
  held.path = PricePath::fromSamples({{kBuy, 1}}, {0});
  RoundTrip open = tripOf(std::nullopt);
  RoundTrip without = tripOf(kBuy + 30);
  without.asset.address = "Without";
  const std::map<std::string, Boxed<PoolTape>> tapes{{closed.id(), curveTape(swaps)}, {open.id(), curveTape(swaps)}};
  const std::vector<RoundTrip> trips{without, closed, held, open};

  std::vector<RoundTrip> inTurn = trips;
  std::vector<PoolTape::Own> owns;
  Ledger::addPools(inTurn, tapes, owns);
  Ledger::addImpact(inTurn);
  Ledger::addTolls(inTurn);
  Ledger::addSplits(inTurn, owns);
  Ledger::addRooms(inTurn, kOwn, owns);
  std::vector<RoundTrip> atOnce = trips;
  Ledger::addPoolFacts(atOnce, tapes, kOwn);

  // The steps did change the closed trip: its tape, path, fills' bills and room.
  ASSERT_TRUE(inTurn[1].room);
  ASSERT_TRUE(inTurn[1].path);
  ASSERT_NE(inTurn[1].fills, trips[1].fills);
  for (std::size_t i = 0; i < trips.size(); ++i) EXPECT_EQ(atOnce[i], inTurn[i]) << i;
}

}  // namespace
}  // namespace qx
