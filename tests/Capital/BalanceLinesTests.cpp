/*
 * Checks how a list of activities, and the cash held now where it is given, becomes a running
 * balance for each cash asset. With cash given for a network the balances are walked backward from
 * it, and without it forward from zero. Where a walk would take a balance below zero, the gap
 * becomes an unseen flow set just before or just after the activity. Keys order all this by time,
 * then place in the list, then 0 for money in before, 1 for the activity and 2 for money out
 * after.
 */
#include <gtest/gtest.h>

#include "Capital/BalanceLines.h"
#include "CapitalFixtures.h"

namespace qx {
namespace {

using BalanceLines::Line;
using Key = CapitalFlows::Key;
using test::kT0;

struct Lines {
  // The snapshot and the current prices stay empty in these tests, so the price points set in run
  // are the only prices supplied.
  PriceSnapshot snapshot{};
  std::unordered_map<AssetID, double> current{};
  Network base = Network::base();
  AssetID eth = AssetID::native(Network::base());
  AssetID usdc = test::usdcOn(Network::base());

  BalanceLines::Result run(const std::vector<TxActivity>& activities, const CapitalFlows::CashNow& cashNow) {
    BalanceLines::TxPlaces seq;
    // An activity's index becomes the middle part of its key, so the order of the vector decides
    // the order on the lines. Ids must differ within a network, or the later activity's place
    // replaces the earlier one's.
    for (std::size_t i = 0; i < activities.size(); ++i)
      seq[BalanceLines::txKey(activities[i].network, activities[i].txID)] = static_cast<std::int64_t>(i);
    Valuation::Context context{snapshot, kT0 + 30 * test::kDay, current, {}};
    // The point lies a day before kT0, so ETH already has a price when the first activity happens.
    // USDC gets none and the tests still expect one dollar each.
    context.points[eth] = {{kT0 - test::kDay, 2'000}};
    return BalanceLines::build(activities, seq, {base}, cashNow, context);
  }
};

// Going back from 100 over a receipt of 500 would leave -400 before it. So the line starts at 0,
// reaches 500 at the activity, and 400 leaves right after it to meet the 100 held now.
TEST(BalanceLines, BackwardFromCurrentCashMoneyLeftUnseenAfterTheActivity) {
  Lines lines;
  const auto result = lines.run({test::receipt(lines.base, "a", kT0, lines.usdc, 500)}, {{lines.base, {{lines.usdc, 100}}}});
  ASSERT_EQ(result.unseen.size(), 1u);
  const auto& [key, flow] = result.unseen.front();
  EXPECT_EQ(key, (Key{kT0, 0, 2}));
  EXPECT_EQ(flow.kind, CashFlow::Kind::unseenOut);
  EXPECT_EQ(flow.qty, 400);
  EXPECT_EQ(flow.usd, 400);
  EXPECT_EQ(flow.txID, "a");
  EXPECT_FALSE(flow.counterparty);
  const Line& line = result.lines.at(lines.usdc);
  EXPECT_EQ(line.keys, (std::vector<Key>{{kT0, 0, 1}, {kT0, 0, 2}}));
  EXPECT_EQ(line.values, (std::vector<double>{500, 100}));
  EXPECT_EQ(line.opening, 0);
  EXPECT_TRUE(result.openings.empty());
}

// With no cash given the walk starts at 0, and sending 50 would leave -50. The missing 50 is
// booked ahead of the send, so the line reads 50 and then 0.
TEST(BalanceLines, ForwardWithoutCurrentCashMoneyCameInUnseenBeforeTheActivity) {
  Lines lines;
  const auto result = lines.run({test::send(lines.base, "a", kT0, lines.eth, 50)}, {});
  ASSERT_EQ(result.unseen.size(), 1u);
  EXPECT_EQ(result.unseen.front().first, (Key{kT0, 0, 0}));
  EXPECT_EQ(result.unseen.front().second.kind, CashFlow::Kind::unseenIn);
  EXPECT_EQ(result.unseen.front().second.qty, 50);
  EXPECT_EQ(result.unseen.front().second.usd, 100'000);  // priced from the coin's price points
  const Line& line = result.lines.at(lines.eth);
  EXPECT_EQ(line.keys, (std::vector<Key>{{kT0, 0, 0}, {kT0, 0, 1}}));
  EXPECT_EQ(line.values, (std::vector<double>{50, 0}));
  EXPECT_EQ(line.opening, 0);
}

TEST(BalanceLines, AShortfallUnderFiveDollarsIsDroppedWithoutAFlow) {
  Lines lines;
  const auto result = lines.run({test::send(lines.base, "a", kT0, lines.usdc, 4.99)}, {});
  EXPECT_TRUE(result.unseen.empty());
  // The dropped shortfall still doesn't show as a negative balance: the line reads 0, not -4.99.
  EXPECT_EQ(result.lines.at(lines.usdc).values, std::vector<double>{0});
  const auto exact = lines.run({test::send(lines.base, "a", kT0, lines.usdc, 5)}, {});
  EXPECT_EQ(exact.unseen.size(), 1u);  // the floor is inclusive
}

TEST(BalanceLines, FeesLowerTheLineOfTheAssetTheyWerePaidIn) {
  Lines lines;
  TxActivity nativeFee = test::receipt(lines.base, "a", kT0, lines.usdc, 100);
  nativeFee.fee = 0.01;
  TxActivity usdcFee = test::send(lines.base, "b", kT0 + 60, lines.usdc, 30);
  usdcFee.fee = 2;
  usdcFee.feeAsset = lines.usdc;
  // Walked back, USDC is 68 after the second activity, 68 + 30 + 2 = 100 after the first, and 0
  // before it. ETH is 1 after both, and 1.01 before the first took its 0.01 fee.
  const auto result = lines.run({nativeFee, usdcFee}, {{lines.base, {{lines.eth, 1}, {lines.usdc, 68}}}});
  EXPECT_TRUE(result.unseen.empty());
  EXPECT_EQ(result.lines.at(lines.usdc).values, (std::vector<double>{100, 68}));
  EXPECT_EQ(result.lines.at(lines.eth).values, (std::vector<double>{1, 1}));
  EXPECT_DOUBLE_EQ(result.lines.at(lines.eth).opening, 1.01);
  EXPECT_EQ(result.lines.at(lines.usdc).opening, 0);
  // What the wallets held at the start, valued at the first activity: 1.01 ETH at 2,000.
  ASSERT_EQ(result.openings.size(), 1u);
  const CashFlow& opening = result.openings.front();
  EXPECT_EQ(opening.kind, CashFlow::Kind::opening);
  EXPECT_DOUBLE_EQ(opening.usd, 2'020);
  EXPECT_EQ(opening.time, kT0);
  EXPECT_EQ(opening.txID, "");
  // The opening belongs to no single transaction or asset, so both are left blank and only its
  // time and worth count.
  EXPECT_FALSE(opening.asset);
}

TEST(BalanceLines, AFeeComesOffTheAssetItWasPaidInAndNoOther) {
  // The network's own coin unless the activity names another asset; another network's coin,
  // of the same address text, is another asset.
  const Lines lines;
  TxActivity paid = test::receipt(lines.base, "a", kT0, lines.usdc, 100);
  paid.fee = 0.5;
  const AssetID ethereumCoin = AssetID::native(Network::ethereum());
  EXPECT_EQ(BalanceLines::netChange(paid, lines.base, lines.eth), -0.5);
  EXPECT_EQ(BalanceLines::netChange(paid, lines.base, lines.usdc), 100);
  EXPECT_EQ(BalanceLines::netChange(paid, lines.base, ethereumCoin), 0);
  paid.feeAsset = lines.usdc;
  EXPECT_EQ(BalanceLines::netChange(paid, lines.base, lines.eth), 0);
  // Fee and movement in the same asset add up in one change: 100 - 0.5.
  EXPECT_EQ(BalanceLines::netChange(paid, lines.base, lines.usdc), 99.5);
  paid.feeAsset = ethereumCoin;
  EXPECT_EQ(BalanceLines::netChange(paid, lines.base, lines.eth), 0);
  // The fee follows the asset named, even when that asset is the coin of a network other than the
  // activity's own.
  EXPECT_EQ(BalanceLines::netChange(paid, lines.base, ethereumCoin), -0.5);
}

TEST(BalanceLines, EachLineReadsEveryActivitysChangeAsNetChangeGivesIt) {
  // Fees in the network's coin, in a cash asset named, in a token and in another network's
  // coin; a token's own change, which is on no line; an activity of a network not covered.
  Lines lines;
  const AssetID usdbc = AssetID::token(lines.base, "0xd9aaec86b65d86f6a7b5b1b0c42ffa531710b6ca");
  const AssetID token = AssetID::token(lines.base, "0x00000000000000000000000000000000000000aa");
  const AssetID ethereumCoin = AssetID::native(Network::ethereum());
  std::vector<TxActivity> activities{
      test::receipt(lines.base, "a", kT0, lines.eth, 3),
      test::receipt(lines.base, "b", kT0 + 60, lines.usdc, 5'000),
      test::swap(lines.base, "c", kT0 + 120, lines.eth, 0.75, token, 900),
      test::send(lines.base, "d", kT0 + 180, lines.usdc, 120.25),
      test::swap(lines.base, "e", kT0 + 240, lines.usdc, 410.5, lines.eth, 0.2),
      test::receipt(Network::ethereum(), "f", kT0 + 300, ethereumCoin, 4),
      test::swap(lines.base, "g", kT0 + 360, token, 900, usdbc, 880.125),
  };
  activities[0].fee = 0.001;
  activities[2].fee = 0.0035;
  activities[3].fee = 1.5;
  activities[3].feeAsset = lines.usdc;
  activities[4].fee = 7;
  activities[4].feeAsset = token;
  activities[5].fee = 0.01;
  activities[6].fee = 0.25;
  activities[6].feeAsset = ethereumCoin;

  // Forward from nothing (no activity overdraws a line) and backward from what is held now.
  const CapitalFlows::CashNow held{{lines.base, {{lines.eth, 10}, {lines.usdc, 9'000}, {usdbc, 2'000}}}};
  for (const CapitalFlows::CashNow& now : {CapitalFlows::CashNow{}, held}) {
    SCOPED_TRACE(now.empty() ? "forward" : "backward");
    const auto result = lines.run(activities, now);
    EXPECT_TRUE(result.unseen.empty());
    // Only the three cash assets of the covered network have a line. The token and the other
    // network's coin have none, though both appear in movements and fees.
    ASSERT_EQ(result.lines.size(), 3u);
    for (const AssetID& asset : {lines.eth, lines.usdc, usdbc}) {
      SCOPED_TRACE(asset.address);
      std::vector<double> expected;
      std::vector<Key> keys;
      if (now.empty()) {
        double running = 0;
        for (std::size_t i = 0; i < activities.size(); ++i) {
          if (activities[i].network != lines.base) continue;
          // The sums are compared exactly, so they must be added in the same order as the lines
          // are, as another order could round differently.
          running += BalanceLines::netChange(activities[i], lines.base, asset);
          expected.push_back(running);
          // The index counts skipped activities too, so the one after the Ethereum receipt keeps
          // place 6 and not 5.
          keys.push_back(Key{activities[i].time, static_cast<std::int64_t>(i), 1});
        }
      } else {
        double balance = now.at(lines.base).at(asset);
        // The index is unsigned, so it is tested before it is lowered. This visits the last
        // activity down to 0 and stops there.
        for (std::size_t i = activities.size(); i-- > 0;) {
          if (activities[i].network != lines.base) continue;
          // A line's value is the balance after the activity, so it is recorded before the change
          // is taken off. What remains after the loop is the balance before the first activity,
          // which is the opening.
          expected.insert(expected.begin(), balance);
          keys.insert(keys.begin(), Key{activities[i].time, static_cast<std::int64_t>(i), 1});
          balance -= BalanceLines::netChange(activities[i], lines.base, asset);
        }
        EXPECT_EQ(result.lines.at(asset).opening, balance);
      }
      EXPECT_EQ(result.lines.at(asset).keys, keys);
      EXPECT_EQ(result.lines.at(asset).values, expected);
    }
  }
}

// A network listed with no cash is not the same as a network left out: it says that nothing is
// held now. So the 500 received must have left unseen, and the 50 sent must have been there from
// the start.
TEST(BalanceLines, EmptyCurrentCashWalksBackwardFromZero) {
  Lines lines;
  const auto received = lines.run({test::receipt(lines.base, "a", kT0, lines.usdc, 500)}, {{lines.base, {}}});
  ASSERT_EQ(received.unseen.size(), 1u);
  EXPECT_EQ(received.unseen.front().second.qty, 500);
  EXPECT_EQ(received.lines.at(lines.usdc).opening, 0);

  const auto sent = lines.run({test::send(lines.base, "a", kT0, lines.usdc, 50)}, {{lines.base, {}}});
  EXPECT_TRUE(sent.unseen.empty());
  EXPECT_EQ(sent.lines.at(lines.usdc).opening, 50);
  ASSERT_EQ(sent.openings.size(), 1u);
  EXPECT_EQ(sent.openings.front().usd, 50);
}

// The opening of 0.5 is worth less than a dollar, so no flow is made for it, yet the line still
// starts from 0.5 and the balances stay right.
TEST(BalanceLines, OpeningUnderOneDollarMakesNoFlowButKeepsTheLines) {
  Lines lines;
  const auto result = lines.run({test::send(lines.base, "a", kT0, lines.usdc, 0.5)}, {{lines.base, {}}});
  EXPECT_TRUE(result.openings.empty());
  EXPECT_EQ(result.lines.at(lines.usdc).opening, 0.5);
}

// No activity moves this asset, but its line still gets a point at each activity of the network,
// so it can be read at the same keys as the others.
TEST(BalanceLines, AStablecoinOnlyHeldNowKeepsItsBalanceThroughout) {
  Lines lines;
  const AssetID usdbc = AssetID::token(lines.base, "0xd9aaec86b65d86f6a7b5b1b0c42ffa531710b6ca");
  const auto result = lines.run(
      {test::receipt(lines.base, "a", kT0, lines.eth, 1), test::send(lines.base, "b", kT0 + 60, lines.eth, 1)},
      {{lines.base, {{usdbc, 40}}}});
  const Line& line = result.lines.at(usdbc);
  EXPECT_EQ(line.keys, (std::vector<Key>{{kT0, 0, 1}, {kT0 + 60, 1, 1}}));
  EXPECT_EQ(line.values, (std::vector<double>{40, 40}));
  EXPECT_EQ(line.opening, 40);
}

}  // namespace
}  // namespace qx
