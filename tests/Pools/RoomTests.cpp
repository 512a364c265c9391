#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PoolTestData.h"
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

}  // namespace
}  // namespace qx
