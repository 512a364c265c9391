#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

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

  /// At each look, the account's value worked out afresh (what the walk's series must
  /// hold) and how much of it is the positions'.
  struct Fresh {
    double nav = 0;
    double held = 0;
  };
  std::vector<Fresh> freshAt(const std::vector<Key>& looks) const {
    const Valuation::Context context{snapshot, now, current, {}};
    const UnitWalk::Inputs inputs{lines, holdings, context};
    std::vector<Fresh> out;
    for (const Key& key : looks) {
      double unpriced = 0;
      const double held = UnitWalk::valueOfHeld(key, inputs, false, unpriced);
      out.push_back({Valuation::finiteOrZero(UnitWalk::valueOfLines(key, inputs) + held), held});
    }
    return out;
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

// The walk values only the positions open at each key and reads each asset's snapshot prices
// under its key found once; valued afresh at every key they must come to the same sums, bit
// for bit. The positions overlap,
// sit on several networks, sell out and buy back, and are priced by paths that stop short
// or carry a price that is no number, by the hour's snapshot price with hours missing, by a
// stablecoin's 1, or by nothing but their last fill; one has fills of one instant out of
// their transaction order and one a path out of time order, as damaged records hold them.
TEST(UnitWalk, TheWalkValuesPositionsAsAFreshValuationAtEachKey) {
  constexpr double kHour = 3'600;
  Account account;
  account.now = kT0 + 10 * test::kDay;
  account.current[account.usdc] = 1;
  const Network eth = Network::ethereum();
  const Network arb = Network::arbitrum();

  const auto tripOf = [&](const Network& network, const char* address) {
    auto trip = std::make_unique<RoundTrip>();
    trip->asset = AssetID::token(network, address);
    return trip;
  };
  std::vector<std::unique_ptr<RoundTrip>> trips;
  // On base, open and marked near now: a path sampled every 5 hours over the first six
  // days, one sample not a number; bought, partly sold, sold out, bought back.
  trips.push_back(tripOf(account.base, "0x2000000000000000000000000000000000000001"));
  {
    std::vector<PricePath::Sample> samples;
    for (int k = 0; k <= 28; ++k) samples.push_back({kT0 + k * 5 * kHour, 2 + 0.1 * k});
    samples[9].price = std::nan("");
    trips.back()->path = PricePath::fromSamples(samples, std::vector<double>(samples.size(), 0));
    trips.back()->markPrice = 9;
  }
  // On ethereum, closed on day 5, no path: the snapshot's hour prices, every third hour
  // missing, then its last fill.
  trips.push_back(tripOf(eth, "0x2000000000000000000000000000000000000002"));
  trips.back()->closedAt = kT0 + 5 * test::kDay;
  for (int h = 0; h < 200; ++h) {
    if (h % 3 != 2) test::cachePrice(account.snapshot, trips.back()->asset, kT0 + h * kHour, 30 + h, kHour);
  }
  // On arbitrum, a stablecoin of its own: always 1.
  trips.push_back(std::make_unique<RoundTrip>());
  trips.back()->asset = AssetID::token(arb, *arb.stablecoins().begin());
  ASSERT_TRUE(trips.back()->asset.isStable());
  // On base, a path out of time order and fills of one instant out of transaction order.
  trips.push_back(tripOf(account.base, "0x2000000000000000000000000000000000000004"));
  trips.back()->path = PricePath::fromSamples({{kT0 + 20 * kHour, 5}, {kT0 + 10 * kHour, 6}, {kT0 + 90 * kHour, 7}},
                                             {0, 0, 0});
  // On ethereum, starting on day 3, its path over two days only; nothing priced after.
  trips.push_back(tripOf(eth, "0x2000000000000000000000000000000000000005"));
  trips.back()->path =
      PricePath::fromSamples({{kT0 + 3 * test::kDay, 0.5}, {kT0 + 4 * test::kDay, 0.7}, {kT0 + 5 * test::kDay, 0.6}},
                             {0, 0, 0});

  const auto keyAt = [](Date time, std::int64_t seq) { return Key{time, seq, 1}; };
  std::vector<UnitWalk::Held>& holdings = account.holdings;
  holdings.push_back({trips[0].get(),
                      {keyAt(kT0, 1), keyAt(kT0 + 30 * kHour, 20), keyAt(kT0 + 2 * test::kDay, 30),
                       keyAt(kT0 + 4 * test::kDay, 40), keyAt(kT0 + 7 * test::kDay, 70)},
                      {10, 4, 0, 6, 6},
                      {2, 3, 3, 2.5, 2.5}});
  holdings.push_back({trips[1].get(), {keyAt(kT0 + 3 * kHour, 2), keyAt(kT0 + 50 * kHour, 25)}, {100, 40}, {31, 55}});
  holdings.push_back({trips[2].get(), {keyAt(kT0 + kHour, 2), keyAt(kT0 + 9 * test::kDay, 90)}, {500, 200}, {1, 1}});
  holdings.push_back({trips[3].get(),
                      {keyAt(kT0 + 12 * kHour, 9), keyAt(kT0 + 12 * kHour, 8), keyAt(kT0 + 60 * kHour, 26)},
                      {3, 5, 2},
                      {4, 4.5, 4.5}});
  holdings.push_back({trips[4].get(), {keyAt(kT0 + 3 * test::kDay, 35)}, {1'000}, {0.4}});

  // Looks every 90 minutes, at the path samples' own instants, twice at one instant, at a
  // fill's own key, and a few flows among them.
  std::vector<Key> looks;
  for (Date t = kT0 - kHour; t < account.now; t += 1.5 * kHour) looks.push_back({t, Key::kLast, 0});
  looks.push_back({kT0 + 25 * kHour, Key::kLast, 0});
  // Over the first two days, three looks an hour as well: a position is valued at several
  // keys of one hour, and the snapshot's hour price is the same at each.
  for (Date t = kT0 + 7 * 60; t < kT0 + 2 * test::kDay; t += kHour / 3) looks.push_back({t, Key::kLast, 0});
  looks.push_back({kT0 + 4 * test::kDay, 41, 0});
  looks.push_back({kT0 + 4 * test::kDay, 41, 0});
  looks.push_back(keyAt(kT0 + 30 * kHour, 20));  // a sale's own key: valued before it
  for (const Key& key : looks) account.steps.emplace_back(key, Look{});
  account.add(keyAt(kT0, 0), CashFlow::Kind::deposit, 1'000);
  account.holds(keyAt(kT0, 0), 1'000);
  account.add(keyAt(kT0 + 2 * test::kDay, 31), CashFlow::Kind::withdrawal, 50);
  account.holds(keyAt(kT0 + 2 * test::kDay, 31), 950);
  const auto walked = account.run();

  looks.push_back({account.now, Key::kLast, 1});
  std::stable_sort(looks.begin(), looks.end());
  ASSERT_EQ(walked.series.size(), looks.size());
  const Valuation::Context context{account.snapshot, account.now, account.current, {}};
  const UnitWalk::Inputs inputs{account.lines, account.holdings, context};
  std::size_t heldSome = 0;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    double unpriced = 0;
    const double held = UnitWalk::valueOfHeld(looks[i], inputs, false, unpriced);
    const double value = Valuation::finiteOrZero(UnitWalk::valueOfLines(looks[i], inputs) + held);
    EXPECT_EQ(walked.series[i].nav, value) << "look " << i << " at " << looks[i].time - kT0;
    heldSome += held > 0;
  }
  EXPECT_GT(heldSome, looks.size() / 2);
}

TEST(UnitWalk, ManyPositionsOpenAndCloseInAnyOrderAndStillSumAsAFreshValuation) {
  // More positions than one word of the walk's live set holds, opened in one order and sold
  // in another (some never): each look's value is summed in the order of the holdings, as a
  // fresh valuation sums it, bit for bit.
  constexpr double kHour = 3'600;
  constexpr int kPositions = 150;
  Account account;
  account.now = kT0 + 12 * test::kDay;
  account.current[account.usdc] = 1;
  std::vector<std::unique_ptr<RoundTrip>> trips;
  for (int p = 0; p < kPositions; ++p) {
    auto trip = std::make_unique<RoundTrip>();
    trip->asset = AssetID::token(Network::ethereum(), "0x30000000000000000000000000000000000" + std::to_string(10'000 + p));
    // Bought in an order of their own; the later ones sold first, every seventh never.
    const Date bought = kT0 + ((p * 37) % kPositions) * kHour;
    if (p % 7 != 0) trip->closedAt = kT0 + (8 * test::kDay) - p * kHour;
    for (int h = 0; h < 12 * 24; h += 1 + p % 3) {
      test::cachePrice(account.snapshot, trip->asset, kT0 + h * kHour, 0.1 + 0.37 * p + 0.013 * h, kHour);
    }
    account.holdings.push_back({trip.get(), {Key{bought, p, 1}}, {1.0 + p * 0.7}, {0.5 + p}});
    trips.push_back(std::move(trip));
  }
  std::vector<Key> looks;
  for (Date t = kT0 - kHour; t < account.now; t += 2.5 * kHour) looks.push_back({t, Key::kLast, 0});
  for (const Key& key : looks) account.steps.emplace_back(key, Look{});
  account.add(Key{kT0 - 2 * kHour, 0, 1}, CashFlow::Kind::deposit, 1'000);
  account.holds(Key{kT0 - 2 * kHour, 0, 1}, 1'000);
  const auto walked = account.run();

  looks.push_back({account.now, Key::kLast, 1});
  ASSERT_EQ(walked.series.size(), looks.size());
  const auto fresh = account.freshAt(looks);
  std::size_t mismatches = 0;
  std::size_t heldMany = 0;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    if (walked.series[i].nav != fresh[i].nav) ++mismatches;
    heldMany += fresh[i].held > 1'000;
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(heldMany, looks.size() / 2);
}

TEST(UnitWalk, APositionCountsFromJustAfterItsFirstFillUntilASecondAfterItsSale) {
  // Looks at the edges of each position's time: its first fill's own key (valued before
  // it), the key just after, its sale, and half a second to two seconds after it; the
  // positions overlap, so every look sums several in the order of the holdings.
  constexpr double kHour = 3'600;
  Account account;
  account.now = kT0 + 3 * test::kDay;
  account.current[account.usdc] = 1;
  std::vector<std::unique_ptr<RoundTrip>> trips;
  std::vector<Key> looks;
  for (int p = 0; p < 6; ++p) {
    auto trip = std::make_unique<RoundTrip>();
    trip->asset = AssetID::token(Network::ethereum(), "0x40000000000000000000000000000000000" + std::to_string(10'000 + p));
    const Date bought = kT0 + p * kHour;
    const Date sold = bought + (4 + p) * kHour;
    trip->closedAt = sold;
    for (int h = 0; h < 24; ++h) test::cachePrice(account.snapshot, trip->asset, kT0 + h * kHour, 1.5 + 0.1 * p + 0.01 * h, kHour);
    const Key first{bought, 10 * p, 1};
    account.holdings.push_back({trip.get(), {first}, {3.0 + p}, {1.0 + p}});
    looks.push_back(first);
    looks.push_back(Key{bought, 10 * p, 2});
    for (const double after : {0.0, 0.5, 1.0, 1.5, 2.0}) looks.push_back(Key{sold + after, Key::kLast, 0});
    trips.push_back(std::move(trip));
  }
  std::stable_sort(looks.begin(), looks.end());
  for (const Key& key : looks) account.steps.emplace_back(key, Look{});
  account.add(Key{kT0 - kHour, 0, 1}, CashFlow::Kind::deposit, 100);
  account.holds(Key{kT0 - kHour, 0, 1}, 100);
  const auto walked = account.run();

  looks.push_back({account.now, Key::kLast, 1});
  ASSERT_EQ(walked.series.size(), looks.size());
  const auto fresh = account.freshAt(looks);
  std::size_t held = 0;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    EXPECT_EQ(walked.series[i].nav, fresh[i].nav) << "look " << i << " at " << looks[i].time - kT0 << " s";
    held += fresh[i].held > 0;
  }
  EXPECT_GT(held, looks.size() / 2);
}

}  // namespace
}  // namespace qx
