/*
 * Feeds hand-made transaction lists to OrderFills::match and checks the orders, fills, refunds and
 * rewritten activity that come back. A placement sends USDC to an address derived from an order
 * program, and a payout belongs to it when it later draws USDC from that same address. place() and
 * payout() build the two halves, and escrow() gives the address that ties them together. After the
 * orders that match come inputs that must return unchanged, and last a check that the worker count
 * makes no difference.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/WorkerPool.h"
#include "Ledger/OrderFillMatching.h"
#include "Records/OrderFills.h"
#include "Records/SolanaKey.h"

namespace qx {
namespace {
namespace order_fills_tests {  // the file's own names, apart from its folder's in the unity build

const std::string kProgram = "6Vo3245eszAb5wuqEMw8mGdbfRUdKbHhDHP5LcaGuTAB";

// The seed alone decides the address, so escrow(1) names the same escrow wherever it is called and
// escrow(2) another one. Program-derived addresses are off the curve by definition, which sets
// them apart from walletKey().
std::string escrow(std::uint8_t seed) {
  auto program = SolanaKey::base58Decode(kProgram);
  auto address = SolanaKey::findProgramAddress({{seed}}, *program);
  return SolanaKey::base58Encode(address);
}

/// A 32-byte key that is a point of the curve: an ordinary wallet.
std::string walletKey() {
  std::array<std::uint8_t, 32> bytes{};
  // There is no upper bound: the loop ends at the first value whose key lies on the curve. The
  // search is the same on each call, so two calls give equal addresses, and the last test compares
  // against that.
  for (std::uint8_t i = 1;; ++i) {
    bytes[0] = i;
    if (SolanaKey::isOnCurve(bytes)) return SolanaKey::base58Encode(bytes);
  }
}

AssetID usdc() { return AssetID{Network::solana(), "USDC"}; }
AssetID mint() { return AssetID{Network::solana(), "Mint"}; }

// The net amount is negative because the USDC leaves the wallet, and sentTo records where it went.
// The fee is written both as fee and as costs.base, since both are expected to move to a fill.
TxActivity place(std::string tx, Date time, double qty, const std::string& to, double fee = 0.00001) {
  TxActivity a;
  a.network = Network::solana();
  a.txID = std::move(tx);
  a.time = time;
  a.initiatedByUser = true;
  a.fee = fee;
  a.net = {{usdc(), -qty}};
  a.symbols = {{usdc(), "USDC"}};
  a.sentTo = {{usdc(), to}};
  a.orderProgram = kProgram;
  Costs costs;
  costs.base = fee;
  a.costs = costs;
  return a;
}

// `qty` is what the wallet receives and `drawn` is the USDC that left `from` to pay for it: 5000
// of the token against 100 USDC in the single-fill test. When `got` is USDC itself, the payout is
// a refund. Neither initiatedByUser nor costs is set here.
TxActivity payout(std::string tx, Date time, const AssetID& got, double qty, const std::string& from, double drawn,
                  double fee = 0) {
  TxActivity a;
  a.network = Network::solana();
  a.txID = std::move(tx);
  a.time = time;
  a.fee = fee;
  a.net = {{got, qty}};
  a.symbols = {{got, got == usdc() ? "USDC" : "MEME"}};
  a.drawnFrom = {{usdc(), {{from, drawn}}}};
  a.venue = Venue::orca;
  return a;
}

TEST(OrderFills, APlacementWithoutPayoutsIsOpen) {
  const auto e = escrow(1);
  auto result = OrderFills::match({place("p", 100, 100, e)});
  ASSERT_EQ(result.orders.size(), 1u);
  const auto& order = result.orders[0];
  EXPECT_DOUBLE_EQ(order.filled, 0);
  EXPECT_DOUBLE_EQ(order.returned, 0);
  EXPECT_FALSE(order.lastFill);
  EXPECT_DOUBLE_EQ(order.resting(), 100);
  EXPECT_EQ(result.open, 1);
  ASSERT_EQ(result.activity.size(), 1u);
  EXPECT_TRUE(result.activity[0].net.empty());  // only its fee is left
  EXPECT_DOUBLE_EQ(result.activity[0].fee, 0.00001);
  EXPECT_TRUE(result.activity[0].costs);

  // Without a fee the placement disappears.
  EXPECT_TRUE(OrderFills::match({place("p", 100, 100, e, 0)}).activity.empty());
}

TEST(OrderFills, OneFillBecomesASwapCarryingBothFees) {
  const auto e = escrow(1);
  // The placement vanishes from the list and the payout takes over its outgoing 100 USDC and its
  // fee, so 0.00001 + 0.00002 gives 0.00003 and the net change reads as a swap of 100 USDC for
  // 5000.
  auto result = OrderFills::match({place("p", 100, 100, e), payout("f", 200, mint(), 5000, e, 100, 0.00002)});
  ASSERT_EQ(result.activity.size(), 1u);
  const TxActivity& swap = result.activity[0];
  EXPECT_EQ(swap.txID, "f");
  EXPECT_EQ(swap.time, 200);
  EXPECT_TRUE(swap.initiatedByUser);
  EXPECT_DOUBLE_EQ(swap.fee, 0.00003);
  EXPECT_DOUBLE_EQ(swap.costs->base, 0.00001);  // the fill had no costs of its own
  EXPECT_EQ(swap.kind(), TxActivity::Kind(TxActivity::Swap{usdc(), 100, mint(), 5000}));
  EXPECT_EQ(swap.symbols, (std::map<AssetID, std::string>{{usdc(), "USDC"}, {mint(), "MEME"}}));
  EXPECT_EQ(swap.venue, Venue::orca);
  EXPECT_TRUE(swap.drawnFrom.empty());
  // Keyed by the fill's transaction, with the placement's as the value.
  EXPECT_EQ(result.filled, (std::map<std::string, std::string>{{"f", "p"}}));
  ASSERT_EQ(result.orders.size(), 1u);
  EXPECT_DOUBLE_EQ(result.orders[0].filled, 100);
  EXPECT_EQ(result.orders[0].lastFill, 200);
  EXPECT_EQ(result.open, 0);
  EXPECT_EQ(result.partlyFilled, 0);
}

TEST(OrderFills, FillsRefundsAndScaling) {
  const auto e = escrow(1);
  // `after` holds the payouts that follow a placement of 100; the other numbers are what match
  // should report. `partly` is 1 only when something was filled and something still rests.
  struct Case {
    std::string name;
    std::vector<TxActivity> after;
    double filled;
    double returned;
    double resting;
    std::int64_t partly;
    std::size_t activities;
  };
  // Overdrawn fills are scaled down to what was placed: 60 + 60 is 120 against 100, so each counts
  // as 60 * 100 / 120 = 50. A placement with a fill leaves the list, which is why two fills give
  // two activities, but one that was only refunded stays to carry its fee.
  const std::vector<Case> cases = {
      {"two fills", {payout("f1", 200, mint(), 300, e, 30, 0.1), payout("f2", 300, mint(), 200, e, 20, 0.1)}, 50, 0, 50, 1, 2},
      {"two fills and a refund",
       {payout("f1", 200, mint(), 300, e, 30, 0.1), payout("f2", 300, mint(), 200, e, 20, 0.1),
        payout("r", 400, usdc(), 50, e, 50, 0.1)},
       50, 50, 0, 0, 3},
      {"only a refund", {payout("r", 400, usdc(), 100, e, 100, 0.1)}, 0, 100, 0, 0, 2},
      {"overdrawn", {payout("f1", 200, mint(), 300, e, 60, 0.1), payout("f2", 300, mint(), 200, e, 60, 0.1)}, 100, 0, 0, 0, 2},
  };
  for (const auto& c : cases) {
    std::vector<TxActivity> input = {place("p", 100, 100, e)};
    input.insert(input.end(), c.after.begin(), c.after.end());
    auto result = OrderFills::match(input);
    ASSERT_EQ(result.orders.size(), 1u) << c.name;
    EXPECT_NEAR(result.orders[0].filled, c.filled, 1e-9) << c.name;
    EXPECT_DOUBLE_EQ(result.orders[0].returned, c.returned) << c.name;
    EXPECT_NEAR(result.orders[0].resting(), c.resting, 1e-9) << c.name;
    EXPECT_EQ(result.partlyFilled, c.partly) << c.name;
    // An order with a fill is not counted as open even if half of it rests, and neither is one
    // that was returned in full.
    EXPECT_EQ(result.open, 0) << c.name;
    EXPECT_EQ(result.activity.size(), c.activities) << c.name;
  }

  // The first fill takes the placement's fee; a scaled fill gives out only its share.
  auto result = OrderFills::match({place("p", 100, 100, e), payout("f1", 200, mint(), 300, e, 60, 0.1),
                                   payout("f2", 300, mint(), 200, e, 60, 0.1)});
  EXPECT_DOUBLE_EQ(result.activity[0].fee, 0.10001);
  EXPECT_DOUBLE_EQ(result.activity[1].fee, 0.1);
  EXPECT_NEAR(result.activity[0].net.at(usdc()), -50, 1e-9);
  // A refund keeps only its fee.
  result = OrderFills::match({place("p", 100, 100, e), payout("r", 400, usdc(), 100, e, 100, 0.1)});
  ASSERT_EQ(result.activity.size(), 2u);
  EXPECT_TRUE(result.activity[0].net.empty());
  EXPECT_TRUE(result.activity[1].net.empty());
}

TEST(OrderFills, ActivitiesAroundARewrittenOrderKeepTheirPlaces) {
  // Two orders among untouched activities: one filled (its placement dropped, its fill
  // rewritten), one left open; everything else comes out as it went in, in its place.
  const auto e1 = escrow(1);
  const auto e2 = escrow(2);
  // These draw from a wallet's address, to which no placement here sent anything, so no order can
  // claim them.
  const TxActivity first = payout("a", 50, mint(), 1, walletKey(), 1);
  const TxActivity between = payout("b", 150, mint(), 2, walletKey(), 2);
  const TxActivity open = place("p2", 250, 40, e2);
  const TxActivity last = payout("c", 300, mint(), 3, walletKey(), 3);
  auto result = OrderFills::match({first, place("p1", 100, 100, e1), between, payout("f", 200, mint(), 5000, e1, 100), open, last});
  ASSERT_EQ(result.activity.size(), 5u);
  EXPECT_EQ(result.activity[0], first);
  EXPECT_EQ(result.activity[1], between);
  EXPECT_EQ(result.activity[2].txID, "f");
  EXPECT_EQ(result.activity[2].kind(), TxActivity::Kind(TxActivity::Swap{usdc(), 100, mint(), 5000}));
  EXPECT_EQ(result.activity[3].txID, "p2");
  EXPECT_TRUE(result.activity[3].net.empty());  // an open order keeps only its fee
  EXPECT_EQ(result.activity[4], last);
  EXPECT_EQ(result.open, 1);
}

TEST(OrderFills, RestingMeansMoreThanATenthOfAPercent) {
  // Of 100 placed, 0.05 is left here, or 0.05 percent, which counts as done; with 99.8 filled, the
  // 0.2 left is above the limit.
  OrderFills::Order order{.txID = "p", .asset = usdc(), .placedAt = 0, .qty = 100, .filled = 99.95, .lastFill = 1, .returned = 0};
  EXPECT_FALSE(order.isResting());
  order.filled = 99.8;
  EXPECT_TRUE(order.isResting());
}

TEST(OrderFills, WhatCannotBeExplainedStaysUntouched) {
  const auto e1 = escrow(1);
  const auto e2 = escrow(2);
  auto twoPayouts = payout("f", 200, mint(), 10, e1, 10);
  // Drawing from both escrows lets either order claim the payout.
  twoPayouts.drawnFrom[usdc()][e2] = 10;
  auto complexFill = payout("f", 200, mint(), 10, e1, 10);
  // Receives the token and USDC at once, so it is neither a plain fill nor a plain refund.
  complexFill.net[usdc()] = 5;
  auto mintTwo = payout("f2", 300, AssetID{Network::solana(), "Other"}, 10, e1, 10);
  auto zeroDrawn = payout("f", 200, mint(), 10, e1, 0);
  auto toWallet = place("p", 100, 100, walletKey());
  auto toEVM = place("p", 100, 100, "0x1111111111111111111111111111111111111111");
  auto noProgram = place("p", 100, 100, e1);
  noProgram.orderProgram.reset();
  auto early = payout("f", 50, mint(), 10, e1, 10);

  struct Case {
    std::string name;
    std::vector<TxActivity> input;
  };
  const std::vector<Case> cases = {
      {"shared asset and escrow", {place("p1", 100, 100, e1), place("p2", 110, 50, e1)}},
      {"a payout two orders could claim", {place("p1", 100, 100, e1), place("p2", 100, 100, e2), twoPayouts}},
      {"a fill that also refunds", {place("p", 100, 100, e1), complexFill}},
      {"fills of two tokens", {place("p", 100, 100, e1), payout("f", 200, mint(), 10, e1, 10), mintTwo}},
      {"nothing drawn", {place("p", 100, 100, e1), zeroDrawn}},
      {"sent to a wallet", {toWallet, payout("f", 200, mint(), 10, walletKey(), 10)}},
      {"sent to an EVM address", {toEVM}},
      {"no order program", {noProgram, payout("f", 200, mint(), 10, e1, 10)}},
  };
  for (const auto& c : cases) {
    auto result = OrderFills::match(c.input);
    // The whole list is compared, so a rejected order must not leave traces such as a moved fee or
    // an emptied net amount on an activity.
    EXPECT_EQ(result.activity, c.input) << c.name;
    EXPECT_TRUE(result.orders.empty()) << c.name;
    EXPECT_TRUE(result.filled.empty()) << c.name;
  }

  // A payout before the placement is not its payout: the order stays open, the payout as it was.
  auto result = OrderFills::match({early, place("p", 100, 100, e1)});
  EXPECT_EQ(result.open, 1);
  ASSERT_EQ(result.activity.size(), 2u);
  EXPECT_EQ(result.activity[0], early);
  EXPECT_TRUE(OrderFills::match({}).activity.empty());
}

TEST(OrderFills, ManyPlacementsAreTheSameOnAnyNumberOfWorkers) {
  // Placements to program escrows and to wallets, one after the other, each program one with
  // a payout: whichever worker tells an escrow apart, the orders come in input order and the
  // placements to wallets stay as they were.
  std::vector<TxActivity> input;
  std::vector<std::string> ordered;
  for (std::uint8_t k = 0; k < 24; ++k) {
    const std::string tx = "p" + std::to_string(k);
    const Date at = 100 + 10.0 * k;
    if (k % 3 == 1) {
      input.push_back(place(tx, at, 50, walletKey()));
      continue;
    }
    // Each order needs an escrow of its own, hence the index as seed: two orders of one asset in
    // the same escrow would be left unmatched. The payout comes 5 after its placement and so
    // before the next one at 10.
    input.push_back(place(tx, at, 100, escrow(k)));
    input.push_back(payout("f" + std::to_string(k), at + 5, mint(), 10, escrow(k), 100));
    ordered.push_back(tx);
  }
  for (const std::size_t workers : {1u, 2u, 4u, 8u}) {
    const WorkerPool::Sized sized(workers);
    const auto result = OrderFills::match(input);
    std::vector<std::string> placed;
    for (const OrderFills::Order& order : result.orders) placed.push_back(order.txID);
    EXPECT_EQ(placed, ordered) << workers;
    EXPECT_EQ(result.filled.size(), ordered.size()) << workers;
    std::size_t toWallets = 0;
    for (const TxActivity& activity : result.activity) {
      if (activity.sentTo.empty() || activity.sentTo.begin()->second != walletKey()) continue;
      EXPECT_EQ(activity.net.begin()->second, -50) << workers;
      ++toWallets;
    }
    // k = 1, 4, 7 and so on up to 22 gives eight wallet placements; the other sixteen go to
    // escrows.
    EXPECT_EQ(toWallets, 8u) << workers;
  }
}

}  // namespace order_fills_tests
}  // namespace
}  // namespace qx
