#include <gtest/gtest.h>

#include "Capital/UnitWalk.h"
#include "CapitalFixtures.h"

namespace qx {
namespace {

using Key = CapitalFlows::Key;
using UnitWalk::Look;
using UnitWalk::Step;
using test::kT0;

// An account of USDC only (always worth 1 USD a unit): the line says what it holds after
// each key, the steps what flows in and out.
struct Account {
  Network base = Network::base();
  AssetID usdc = test::usdcOn(Network::base());
  PriceSnapshot snapshot{};
  std::unordered_map<AssetID, double> current{};
  std::unordered_map<AssetID, BalanceLines::Line> lines{};
  std::vector<UnitWalk::Held> holdings{};
  std::vector<std::pair<Key, Step>> steps{};
  Date now = kT0 + 30 * test::kDay;

  void holds(Key key, double usd) {
    auto& line = lines[usdc];
    line.keys.push_back(key);
    line.values.push_back(usd);
  }
  CashFlow flow(CashFlow::Kind kind, Date time, double usd) {
    CashFlow f;
    f.network = base;
    f.txID = "tx" + std::to_string(steps.size());
    f.time = time;
    f.usd = usd;
    f.kind = kind;
    return f;
  }
  void add(Key key, CashFlow::Kind kind, double usd) { steps.emplace_back(key, flow(kind, key.time, usd)); }
  void look(Date time) { steps.emplace_back(Key{time, Key::kLast, 0}, Look{}); }

  UnitWalk::Outcome run() {
    Valuation::Context context{snapshot, now, current, {}};
    steps.emplace_back(Key{now, Key::kLast, 1}, Look{});
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return UnitWalk::run(steps, UnitWalk::Inputs{lines, holdings, context});
  }
};

TEST(UnitWalk, InflowsBuyUnitsAtTheValuePerUnitBeforeThem) {
  Account account;
  account.add({kT0, 0, 1}, CashFlow::Kind::deposit, 1'000);
  account.holds({kT0, 0, 1}, 1'000);
  account.holds({kT0 + 100, 1, 1}, 1'500);  // the account gains 50 %
  // The deposit's own balance change shares its key and is not yet counted.
  account.add({kT0 + 200, 2, 1}, CashFlow::Kind::deposit, 300);
  account.holds({kT0 + 200, 2, 1}, 1'800);
  const auto walked = account.run();
  ASSERT_EQ(walked.tranches.size(), 2u);
  EXPECT_EQ(walked.tranches[0].navpuIn, 1);
  EXPECT_EQ(walked.tranches[0].units, 1'000);
  EXPECT_EQ(walked.tranches[1].navpuIn, 1.5);
  EXPECT_EQ(walked.tranches[1].units, 200);
  EXPECT_EQ(walked.navNow, 1'800);
  EXPECT_EQ(walked.navpuNow, 1.5);
  EXPECT_EQ(walked.tranches[1].valueNow, 300);
}

TEST(UnitWalk, OutflowsRedeemProRataAcrossOpenTranches) {
  Account account;
  account.add({kT0, 0, 1}, CashFlow::Kind::deposit, 600);
  account.holds({kT0, 0, 1}, 600);
  account.add({kT0 + 10, 1, 1}, CashFlow::Kind::unseenIn, 400);
  account.holds({kT0 + 10, 1, 1}, 1'000);
  account.holds({kT0 + 20, 2, 1}, 1'500);
  account.add({kT0 + 30, 3, 1}, CashFlow::Kind::withdrawal, 300);
  account.holds({kT0 + 30, 3, 1}, 1'200);
  const auto walked = account.run();
  ASSERT_EQ(walked.tranches.size(), 2u);
  EXPECT_DOUBLE_EQ(walked.tranches[0].unitsLeft, 480);  // 120 of the 200 units redeemed
  EXPECT_DOUBLE_EQ(walked.tranches[1].unitsLeft, 320);
  EXPECT_DOUBLE_EQ(walked.tranches[0].paidOut, 180);
  EXPECT_DOUBLE_EQ(walked.tranches[1].paidOut, 120);
  EXPECT_DOUBLE_EQ(*walked.navpuNow, 1.5);
  EXPECT_DOUBLE_EQ(walked.tranches[0].valueNow, 180 + 480 * 1.5);
}

TEST(UnitWalk, OverWithdrawalPaysTheWholeValueAndTheNextInflowStartsAtOne) {
  Account account;
  account.add({kT0, 0, 1}, CashFlow::Kind::deposit, 1'000);
  account.holds({kT0, 0, 1}, 1'000);
  account.holds({kT0 + 10, 1, 1}, 2'000);
  account.add({kT0 + 20, 2, 1}, CashFlow::Kind::positionOut, 5'000);
  account.holds({kT0 + 20, 2, 1}, 0);
  account.add({kT0 + 30, 3, 1}, CashFlow::Kind::deposit, 250);
  account.holds({kT0 + 30, 3, 1}, 250);
  const auto walked = account.run();
  ASSERT_EQ(walked.tranches.size(), 2u);
  EXPECT_EQ(walked.tranches[0].unitsLeft, 0);
  EXPECT_EQ(walked.tranches[0].paidOut, 2'000);
  EXPECT_EQ(walked.tranches[0].valueNow, 2'000);
  EXPECT_EQ(walked.tranches[1].navpuIn, 1);
  EXPECT_EQ(walked.tranches[1].units, 250);
}

TEST(UnitWalk, AnInflowIntoANearlyWorthlessAccountWritesTheTranchesOff) {
  Account account;
  account.add({kT0, 0, 1}, CashFlow::Kind::deposit, 100);
  account.holds({kT0, 0, 1}, 100);
  account.holds({kT0 + 10, 1, 1}, 0.80);
  account.add({kT0 + 20, 2, 1}, CashFlow::Kind::withdrawal, 0.30);  // pays a little first
  account.holds({kT0 + 20, 2, 1}, 0.50);
  account.add({kT0 + 30, 3, 1}, CashFlow::Kind::deposit, 50);
  account.holds({kT0 + 30, 3, 1}, 50.50);
  const auto walked = account.run();
  ASSERT_EQ(walked.tranches.size(), 2u);
  EXPECT_EQ(walked.tranches[0].unitsLeft, 0);
  EXPECT_DOUBLE_EQ(walked.tranches[0].paidOut, 0.30);
  EXPECT_DOUBLE_EQ(walked.tranches[0].valueNow, 0.30);
  EXPECT_EQ(walked.tranches[1].navpuIn, 1);
  EXPECT_EQ(walked.tranches[1].units, 50);
  EXPECT_DOUBLE_EQ(*walked.navpuNow, 50.50 / 50);
}

TEST(UnitWalk, NothingToRedeemAndZeroDeposits) {
  Account account;
  account.add({kT0, 0, 1}, CashFlow::Kind::withdrawal, 100);
  account.add({kT0 + 10, 1, 1}, CashFlow::Kind::deposit, 0);
  const auto walked = account.run();
  ASSERT_EQ(walked.tranches.size(), 1u);  // the withdrawal made none
  EXPECT_EQ(walked.tranches[0].units, 0);
  EXPECT_FALSE(walked.navpuNow);
  ASSERT_FALSE(walked.series.empty());
  EXPECT_FALSE(walked.series.back().navpu);  // a look without units has no value per unit
}

TEST(UnitWalk, TheWeekLookComesExactlySevenDaysAfterTheInflow) {
  Account account;
  account.now = kT0 + test::kWeek;
  account.add({kT0, 0, 1}, CashFlow::Kind::deposit, 1'000);
  account.holds({kT0, 0, 1}, 1'000);
  account.add({kT0 + 1, 1, 1}, CashFlow::Kind::deposit, 1'000);
  account.holds({kT0 + 1, 1, 1}, 2'000);
  account.holds({kT0 + 100, 2, 1}, 1'800);
  const auto walked = account.run();
  ASSERT_EQ(walked.tranches.size(), 2u);
  ASSERT_TRUE(walked.tranches[0].week);
  EXPECT_DOUBLE_EQ(*walked.tranches[0].week, -0.1);
  EXPECT_FALSE(walked.tranches[1].week);  // one second short of a week
}

TEST(UnitWalk, LowestIsTheLowestLookWhileTheTrancheHeldUnits) {
  Account account;
  account.add({kT0, 0, 1}, CashFlow::Kind::deposit, 1'000);
  account.holds({kT0, 0, 1}, 1'000);
  account.holds({kT0 + 10, 1, 1}, 700);
  account.look(kT0 + 100);  // 0.7 a unit
  account.holds({kT0 + 200, 2, 1}, 900);
  account.look(kT0 + 300);
  account.add({kT0 + 400, 3, 1}, CashFlow::Kind::deposit, 900);  // bought at 0.9
  account.holds({kT0 + 400, 3, 1}, 1'800);
  account.holds({kT0 + 500, 4, 1}, 1'600);
  account.look(kT0 + 600);  // 0.8 a unit
  account.add({kT0 + 700, 5, 1}, CashFlow::Kind::withdrawal, 1'600);
  account.holds({kT0 + 700, 5, 1}, 0);
  account.look(kT0 + 800);  // no units: no value per unit
  const auto walked = account.run();
  ASSERT_EQ(walked.tranches.size(), 2u);
  EXPECT_DOUBLE_EQ(walked.tranches[0].lowest, 0.7);
  EXPECT_DOUBLE_EQ(walked.tranches[0].drawdown(), -0.3);
  EXPECT_DOUBLE_EQ(walked.tranches[1].lowest, 0.8);
  // Two day-end looks with units and one without; the final look too.
  ASSERT_EQ(walked.series.size(), 5u);
  EXPECT_EQ(walked.series[3].nav, 0);
  EXPECT_FALSE(walked.series[3].navpu);
}

TEST(UnitWalk, ATrancheWithoutLooksKeepsItsPurchaseValueAsLowest) {
  Account account;
  account.add({kT0, 0, 1}, CashFlow::Kind::deposit, 1'000);
  account.holds({kT0, 0, 1}, 1'000);
  account.holds({kT0 + 10, 1, 1}, 100);
  account.add({kT0 + 20, 2, 1}, CashFlow::Kind::withdrawal, 100);
  account.holds({kT0 + 20, 2, 1}, 0);
  const auto walked = account.run();
  EXPECT_EQ(walked.tranches[0].lowest, 1);
  EXPECT_EQ(walked.tranches[0].drawdown(), 0);
}

TEST(UnitWalk, HeldQuantitiesRefillAShortfallAndSkipUnknownTransactions) {
  const Network base = Network::base();
  RoundTrip trip;
  trip.asset = AssetID::token(base, "0x1234567890123456789012345678901234567890");
  trip.fills = {test::fill(base, "c", kT0 + 20, Fill::Side::buy, 3, 6),
                test::fill(base, "a", kT0, Fill::Side::buy, 5, 5),
                test::fill(base, "x", kT0 + 5, Fill::Side::buy, 100, 1),
                test::fill(base, "b", kT0 + 10, Fill::Side::sell, 10, 40)};
  const BalanceLines::TxPlaces seq = {{"base|a", 0}, {"base|b", 1}, {"base|c", 2}};
  const auto held = UnitWalk::heldOf(trip, seq);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->keys, (std::vector<Key>{{kT0, 0, 1}, {kT0 + 10, 1, 1}, {kT0 + 20, 2, 1}}));
  EXPECT_EQ(held->qty, (std::vector<double>{5, 0, 0}));
  EXPECT_EQ(held->price, (std::vector<double>{1, 4, 2}));
  EXPECT_FALSE(UnitWalk::heldOf(trip, {}));

  // Fills already in time order are read as they are, to the same held units.
  RoundTrip ordered = trip;
  ordered.fills = {trip.fills[1], trip.fills[2], trip.fills[3], trip.fills[0]};
  const auto same = UnitWalk::heldOf(ordered, seq);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->keys, held->keys);
  EXPECT_EQ(same->qty, held->qty);
  EXPECT_EQ(same->price, held->price);
}

TEST(UnitWalk, PositionsArePricedByPathMarkSnapshotThenLastFill) {
  const Network base = Network::base();
  const Date now = kT0 + 10 * test::kDay;
  PriceSnapshot snapshot;
  const std::unordered_map<AssetID, double> current;
  const std::unordered_map<AssetID, BalanceLines::Line> lines;
  Valuation::Context context{snapshot, now, current, {}};

  const auto tripOf = [&](const char* address) {
    RoundTrip trip;
    trip.asset = AssetID::token(base, address);
    return trip;
  };
  RoundTrip withPath = tripOf("0x1000000000000000000000000000000000000001");
  withPath.path = PricePath::fromSamples({{kT0, 2}, {kT0 + 100, 3}}, {0, 0.5});
  RoundTrip marked = tripOf("0x1000000000000000000000000000000000000002");
  marked.markPrice = 7;
  RoundTrip cached = tripOf("0x1000000000000000000000000000000000000003");
  test::cachePrice(snapshot, cached.asset, kT0 + 50, 11, 3'600);
  test::cachePrice(snapshot, cached.asset, now, 11, 3'600);
  RoundTrip bare = tripOf("0x1000000000000000000000000000000000000004");
  RoundTrip closed = tripOf("0x1000000000000000000000000000000000000005");
  closed.closedAt = kT0 + 48.5;

  std::vector<UnitWalk::Held> holdings;
  for (const RoundTrip* trip : {&withPath, &marked, &cached, &bare, &closed})
    holdings.push_back(UnitWalk::Held{trip, {{kT0 - 10, 0, 1}}, {10}, {0.5}});
  const UnitWalk::Inputs inputs{lines, holdings, context};

  double unpriced = 0;
  // At kT0 + 50: path 2, no mark (not near now), snapshot 11, last fill 0.5 twice (the
  // trip that closed 1.5 s earlier is out).
  EXPECT_DOUBLE_EQ(UnitWalk::valueOfHeld({kT0 + 50, 5, 1}, inputs, true, unpriced), 10 * (2 + 0.5 + 11 + 0.5));
  EXPECT_DOUBLE_EQ(unpriced, 10);
  // Closed less than a second before the key: still counted.
  EXPECT_DOUBLE_EQ(UnitWalk::valueOfHeld({kT0 + 49, 5, 1}, inputs, false, unpriced), 10 * (2 + 0.5 + 11 + 0.5 + 0.5));
  EXPECT_DOUBLE_EQ(unpriced, 10);  // not counted without the flag
  // Now: past the path's end, the mark price of the open trip.
  unpriced = 0;
  EXPECT_DOUBLE_EQ(UnitWalk::valueOfHeld({now, Key::kLast, 2}, inputs, true, unpriced), 10 * (0.5 + 7 + 11 + 0.5));
  EXPECT_DOUBLE_EQ(unpriced, 10);
  // Before the first counted fill nothing is held.
  EXPECT_EQ(UnitWalk::valueOfHeld({kT0 - 10, 0, 1}, inputs, false, unpriced), 0);
}

}  // namespace
}  // namespace qx
