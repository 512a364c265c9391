#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Http.h"
#include "Foundation/SharedText.h"
#include "Foundation/SplitMix64.h"
#include "Reports/HoldBook.h"
#include "Reports/HoldMap.h"
#include "Reports/HoldTrips.h"

namespace qx {
namespace {

using namespace holdtest;
using Case = HoldReport::Verdict::Case;

std::vector<const RoundTrip*> pointers(const std::vector<RoundTrip>& trips) {
  std::vector<const RoundTrip*> all;
  for (const RoundTrip& trip : trips) all.push_back(&trip);
  return all;
}

const HoldReport::Tick& firstTick(const HoldReport& report, const RoundTrip& trip) {
  return report.byTrip.at(trip.id()).front();
}

TEST(HoldReport, OnlyScoredTokenTradesWithAPathTakePartAndNoneGivesNoReport) {
  const RoundTrip good = simple(1, kStart, 1.1, 1.2);
  struct Variant {
    const char* what;
    RoundTrip trip;
  };
  std::vector<Variant> variants;
  {
    RoundTrip t = good;
    t.path.reset();
    variants.push_back({"no path", t});
  }
  {
    RoundTrip t = good;
    t.basisFromTransfer = true;
    variants.push_back({"basis from a transfer", t});
  }
  {
    RoundTrip t = good;
    t.asset = AssetID::native(Network::base());
    variants.push_back({"the network's coin", t});
  }
  {
    RoundTrip t = good;
    t.asset = AssetID{Network::base(), *Network::base().stablecoins().begin()};
    variants.push_back({"a stablecoin", t});
  }
  {
    RoundTrip t = good;
    t.closedAt = t.openedAt;
    variants.push_back({"no time held", t});
  }
  {
    RoundTrip t = good;
    t.closedAt.reset();
    variants.push_back({"still open", t});
  }
  {
    RoundTrip t = good;
    t.unmatchedQty = 0.2;  // more than 5 % of the peak sold without a buy: not scored
    variants.push_back({"not scored", t});
  }
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.what);
    EXPECT_FALSE(HoldMap::make({variant.trip}));
    const auto report = HoldMap::make({variant.trip, good});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->of, 1);
    EXPECT_EQ(report->byTrip.size(), 1u);
    EXPECT_TRUE(report->byTrip.contains(good.id()));
  }
}

TEST(HoldReport, AMomentNeedsFiveEarlierClosesAndTwentyLookAlikes) {
  // Twenty-five trips whose middle moments look exactly alike and went on to +50 %.
  const std::vector<RoundTrip> trips = series(25, kStart, 0, 1, 1.5);
  const auto report = HoldMap::make(trips);
  ASSERT_TRUE(report);
  for (int k = 0; k < 25; ++k) {
    SCOPED_TRACE(k);
    const HoldReport::Tick& tick = firstTick(*report, trips[k]);
    if (k < 5) {
      EXPECT_EQ(tick.verdict, HoldReport::Verdict::notEnough(0));  // no usual hold yet
    } else if (k < 20) {
      EXPECT_EQ(tick.verdict, HoldReport::Verdict::notEnough(k));  // 19 gives notEnough(found: 19)
    } else {
      ASSERT_EQ(tick.verdict.kind, Case::hold);
      EXPECT_EQ(tick.verdict.value.neighbours, k);
      EXPECT_EQ(tick.verdict.value.better, k);
      EXPECT_EQ(tick.verdict.value.worse, 0);
      EXPECT_DOUBLE_EQ(tick.verdict.value.median, 0.5);
      EXPECT_DOUBLE_EQ(tick.verdict.value.edge, 0.5);  // $1 position expected to bring $1.50
    }
  }
  EXPECT_EQ(report->graded, 5);
  EXPECT_EQ(report->of, 25);
}

TEST(HoldReport, LookAlikesComeOnlyFromOtherTokensClosedBeforeTheMoment) {
  struct Row {
    int others;
    int sameToken;
    std::optional<std::int64_t> found;  // none: graded with `others` look-alikes
  };
  for (const Row& row : {Row{19, 5, 19}, Row{20, 5, std::nullopt}}) {
    SCOPED_TRACE(row.others);
    std::vector<RoundTrip> trips = series(row.others, kStart, 100, 1, 1.5);
    const Date later = kStart + row.others * kSpacing;
    for (int i = 0; i < row.sameToken; ++i) trips.push_back(simple(7, later + i * kSpacing, 1, 1.5));
    const Date probeOpen = later + row.sameToken * kSpacing;
    const RoundTrip probe = simple(7, probeOpen, 1, 1.5);
    // Two trips of other tokens that were still open at the probe's moment: one closes at
    // that very instant, one after it.
    const Date moment = probeOpen + kHour / 2;
    trips.push_back(trip(200, moment - kHour, {fill(Fill::Side::buy, moment - kHour, 1, 1), fill(Fill::Side::sell, moment, 1, 1.5)},
                         {{0, 1}, {kHour / 2, 1}, {kHour, 1.5}}));
    trips.push_back(trip(201, moment - kHour / 2,
                         {fill(Fill::Side::buy, moment - kHour / 2, 1, 1), fill(Fill::Side::sell, moment + kHour, 1, 1.5)},
                         {{0, 1}, {kHour / 4, 1}, {1.5 * kHour, 1.5}}));
    trips.push_back(probe);
    const auto report = HoldMap::make(trips);
    ASSERT_TRUE(report);
    const HoldReport::Verdict& verdict = firstTick(*report, probe).verdict;
    if (row.found) {
      EXPECT_EQ(verdict, HoldReport::Verdict::notEnough(*row.found));
    } else {
      ASSERT_EQ(verdict.kind, Case::hold);
      EXPECT_EQ(verdict.value.neighbours, row.others);
    }
  }
}

TEST(HoldReport, AtMostFiftyNearestLookAlikesTiesGoingToTheEarlierClosedTrip) {
  // Eighty earlier trips that look exactly alike and lost half from the middle on.
  std::vector<RoundTrip> trips = series(80, kStart, 0, 1, 0.5);
  const RoundTrip probe = simple(500, kStart + 80 * kSpacing, 1, 0.5);
  trips.push_back(probe);
  const auto report = HoldMap::make(trips);
  ASSERT_TRUE(report);
  const auto moment = std::find_if(report->moments.begin(), report->moments.end(),
                                   [&](const HoldReport::Moment& m) { return m.id.trip == probe.id(); });
  ASSERT_NE(moment, report->moments.end());
  EXPECT_EQ(moment->id.tick, 0);
  EXPECT_EQ(moment->kind, HoldReport::Moment::Kind::held);
  EXPECT_EQ(moment->read.neighbours, 50);
  std::vector<SharedText> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(trips[i].id());
  EXPECT_EQ(moment->trades, expected);

  // Nearness comes before the order of closing: the earliest trip, now a little unlike the
  // probe, drops behind the fifty that match it exactly.
  trips[0] = simple(0, kStart, 1.05, 0.5);
  const auto unlike = HoldMap::make(trips);
  ASSERT_TRUE(unlike);
  const auto again = std::find_if(unlike->moments.begin(), unlike->moments.end(),
                                  [&](const HoldReport::Moment& m) { return m.id.trip == probe.id(); });
  ASSERT_NE(again, unlike->moments.end());
  expected.erase(expected.begin());
  expected.push_back(trips[50].id());
  EXPECT_EQ(again->trades, expected);
}

TEST(HoldReport, OnlyTheFourHundredLatestClosesOfANetworkGetTicks) {
  std::vector<RoundTrip> trips = series(401, kStart, 0, 1, 1.1);
  const std::vector<RoundTrip> solana = series(3, kStart, 0, 1, 1.1, Network::solana());
  trips.insert(trips.end(), solana.begin(), solana.end());
  const auto report = HoldMap::make(trips);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->of, 404);
  EXPECT_EQ(report->byTrip.size(), 403u);
  EXPECT_FALSE(report->byTrip.contains(trips[0].id()));  // the earliest close
  EXPECT_TRUE(report->byTrip.contains(trips[1].id()));
  EXPECT_TRUE(report->byTrip.contains(solana[0].id()));
}

TEST(HoldReport, AtMostFortySampleMomentsPerTripBesideEverySale) {
  for (int inside : {12, 40, 41, 60}) {
    SCOPED_TRACE(inside);
    std::vector<std::pair<double, double>> path = {{0, 1}};
    for (int j = 1; j <= inside; ++j) path.emplace_back(j * kHour / (inside + 1), 1 + 0.01 * j);
    path.emplace_back(kHour, 1.5);
    path.emplace_back(2 * kHour, 1.6);  // after the close: never a moment
    const RoundTrip t = trip(1, kStart,
                             {fill(Fill::Side::buy, kStart, 2, 2), fill(Fill::Side::sell, kStart + 0.3 * kHour, 1, 1.2),
                              fill(Fill::Side::sell, kStart + kHour, 1, 1.5)},
                             path);
    const auto report = HoldMap::make({t});
    ASSERT_TRUE(report);
    const std::vector<HoldReport::Tick>& ticks = report->byTrip.at(t.id());
    const auto sales = std::count_if(ticks.begin(), ticks.end(), [](const HoldReport::Tick& k) { return k.sale.has_value(); });
    EXPECT_EQ(sales, 2);
    EXPECT_EQ(static_cast<int>(ticks.size()) - sales, std::min(inside, 40));
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end(),
                               [](const HoldReport::Tick& a, const HoldReport::Tick& b) { return a.at < b.at; }));
    EXPECT_EQ(ticks.back().sale, (HoldReport::Sale{1, 1.5}));
    EXPECT_DOUBLE_EQ(ticks.back().held, 1);  // the sale itself not yet counted
  }
}

/// Twenty earlier trips whose middle moments are down half and went on to lose half again,
/// and twenty whose middle moments are up 100 % and went on to gain half again.
std::vector<RoundTrip> twoKindsOfMoments() {
  std::vector<RoundTrip> trips = series(20, kStart, 0, 0.5, 0.25);
  const std::vector<RoundTrip> up = series(20, kStart + 20 * kSpacing, 100, 2, 3);
  trips.insert(trips.end(), up.begin(), up.end());
  return trips;
}

TEST(HoldReport, ARunOfSellTicksIsOneMomentAndOnlyATripsFirstIsCounted) {
  std::vector<RoundTrip> trips = twoKindsOfMoments();
  const Date open = kStart + 40 * kSpacing;
  // Down, down, down, up (a new peak), then a second buy at $3 brings the average to $2,
  // so the price of $1 is down half from both the average and the peak again.
  const RoundTrip probe = trip(
      900, open,
      {fill(Fill::Side::buy, open, 1, 1), fill(Fill::Side::buy, open + 0.575 * kHour, 1, 3),
       fill(Fill::Side::sell, open + kHour, 2, 2)},
      {{0, 1}, {0.40 * kHour, 0.5}, {0.45 * kHour, 0.5}, {0.50 * kHour, 0.5}, {0.55 * kHour, 2}, {0.60 * kHour, 1},
       {0.65 * kHour, 1}, {kHour, 1}});
  trips.push_back(probe);
  const auto report = HoldMap::make(trips);
  ASSERT_TRUE(report);

  const std::vector<HoldReport::Tick>& ticks = report->byTrip.at(probe.id());
  ASSERT_EQ(ticks.size(), 7u);
  const std::vector<Case> verdicts = {Case::sell, Case::sell, Case::sell, Case::hold, Case::sell, Case::sell};
  for (std::size_t n = 0; n < verdicts.size(); ++n) EXPECT_EQ(ticks[n].verdict.kind, verdicts[n]) << n;
  EXPECT_EQ(report->graded, 1);  // the earlier trips never had twenty look-alikes

  ASSERT_EQ(report->moments.size(), 2u);
  const HoldReport::Moment& first = report->moments[0];
  EXPECT_EQ(first.id, (HoldReport::Moment::ID{probe.id(), 0}));
  EXPECT_EQ(first.kind, HoldReport::Moment::Kind::held);
  EXPECT_TRUE(first.counted);
  EXPECT_DOUBLE_EQ(first.cost, 0.25);  // $0.50 now, expected $0.25
  EXPECT_EQ(first.trades.size(), 20u);
  EXPECT_EQ(first.trades.front(), trips[0].id());
  const HoldReport::Moment& second = report->moments[1];
  EXPECT_EQ(second.id, (HoldReport::Moment::ID{probe.id(), 4}));
  EXPECT_FALSE(second.counted);
  EXPECT_DOUBLE_EQ(second.cost, 1);
  EXPECT_DOUBLE_EQ(report->holdCost, 0.25);
  EXPECT_DOUBLE_EQ(report->earlySaleCost, 0);

  // The hold map: all 25 cells, fall bin major; the counted moment in fall bin 4 (−50 %)
  // and time bin 1 (0.4 of the usual hold).
  ASSERT_EQ(report->cells.size(), 25u);
  for (std::size_t i = 0; i < 25; ++i) EXPECT_EQ(report->cells[i].id(), static_cast<std::int64_t>(i / 5 * 10 + i % 5));
  const auto cell = [&](int fall, int time) { return report->cells[static_cast<std::size_t>(fall * 5 + time)]; };
  EXPECT_EQ(cell(4, 1).ticks, 2);
  EXPECT_DOUBLE_EQ(*cell(4, 1).edgePer100, -50);
  EXPECT_DOUBLE_EQ(cell(4, 1).cost, 0.25);
  EXPECT_EQ(cell(4, 1).trades, std::vector<std::string>{probe.id()});
  EXPECT_EQ(cell(4, 2).ticks, 3);
  EXPECT_DOUBLE_EQ(cell(4, 2).cost, 0);  // the moment that is not counted
  EXPECT_TRUE(cell(4, 2).trades.empty());
  EXPECT_EQ(cell(0, 2).ticks, 1);  // the hold tick, at its peak
  EXPECT_DOUBLE_EQ(*cell(0, 2).edgePer100, 50);
  EXPECT_EQ(cell(4, 3).ticks, 1);  // the sale at the close
  EXPECT_EQ(cell(2, 2).ticks, 0);
  EXPECT_FALSE(cell(2, 2).edgePer100);
  EXPECT_DOUBLE_EQ(cell(2, 2).cost, 0);
}

TEST(HoldReport, ASaleAgainstAClearHoldCostsWhatHoldingWasExpectedToAddOverItsNet) {
  struct Row {
    double net;
    std::optional<double> cost;
  };
  for (const Row& row : {Row{1.0, 0.5}, Row{1.5, std::nullopt}}) {
    SCOPED_TRACE(row.net);
    std::vector<RoundTrip> trips = series(20, kStart, 100, 2, 3);
    const Date open = kStart + 20 * kSpacing;
    const RoundTrip probe = trip(900, open,
                                 {fill(Fill::Side::buy, open, 1, 1), fill(Fill::Side::sell, open + kHour / 2, 0.5, row.net),
                                  fill(Fill::Side::sell, open + kHour, 0.5, 1.5)},
                                 {{0, 1}, {kHour / 2, 2}, {kHour, 3}});  // the close is unlike any moment
    trips.push_back(probe);
    const auto report = HoldMap::make(trips);
    ASSERT_TRUE(report);
    const std::vector<HoldReport::Tick>& ticks = report->byTrip.at(probe.id());
    ASSERT_GE(ticks.size(), 2u);
    // The sample and the sale at the same instant: the sample first.
    EXPECT_FALSE(ticks[0].sale);
    ASSERT_TRUE(ticks[1].sale);
    EXPECT_EQ(ticks[0].at, ticks[1].at);
    EXPECT_EQ(ticks[1].verdict.kind, Case::hold);
    if (row.cost) {
      ASSERT_EQ(report->moments.size(), 1u);
      EXPECT_EQ(report->moments[0].kind, HoldReport::Moment::Kind::earlySale);
      EXPECT_EQ(report->moments[0].id.tick, 1);
      EXPECT_TRUE(report->moments[0].counted);
      EXPECT_DOUBLE_EQ(report->moments[0].cost, *row.cost);  // 1.5 × $2 × 0.5 − net
      EXPECT_DOUBLE_EQ(report->earlySaleCost, *row.cost);
    } else {
      EXPECT_TRUE(report->moments.empty());
      EXPECT_DOUBLE_EQ(report->earlySaleCost, 0);
    }
  }
}

TEST(HoldReport, ThePoolsOwnReservesMarkTheTradeAndPriceTheSale) {
  for (PoolTape::Kind kind : {PoolTape::Kind::v2, PoolTape::Kind::v3}) {
    SCOPED_TRACE(std::string(rawValue(kind)));
    // The trader buys 10 tokens for 1 ETH ($2,000): $200 a token, $2,000 per unit of cash.
    RoundTrip t = trip(1, kStart,
                       {fill(Fill::Side::buy, kStart, 10, 2000, "0xbuy"), fill(Fill::Side::sell, kStart + kHour, 10, 2400, "0xsell")},
                       {{0, 100}, {kHour / 2, 150}, {kHour, 120}});
    t.fills.edit()[0].feeUSD = 5;
    PoolTape tape;
    tape.kind = kind;
    tape.complete = true;
    const auto swap = [](Date time, std::string tx, double tokenIn, double cashIn, double token, double cash) {
      PoolSwap s;
      s.time = time;
      s.txID = std::move(tx);
      s.tokenIn = tokenIn;
      s.cashIn = cashIn;
      s.token = token;
      s.cash = cash;
      return s;
    };
    tape.swaps = {swap(kStart - 60, "0xa", 5, -0.5, 1000, 100), swap(kStart, "0xbuy", -10, 1, 990, 101),
                  swap(kStart + 600, "0xb", -90, 11, 900, 112), swap(kStart + kHour, "0xsell", 10, -1.2, 910, 110.8)};
    t.tape = tape;

    const auto pool = hold::Pool::reading(t);
    ASSERT_TRUE(pool);
    EXPECT_DOUBLE_EQ(pool->dollars, 2000);
    EXPECT_DOUBLE_EQ(pool->entryCash, 101);
    EXPECT_EQ(pool->exact, kind == PoolTape::Kind::v2);
    EXPECT_EQ(pool->swapBeforeSale(t.fills[1]), 2u);  // the state just before the sale's own swap
    // A sale whose transaction is unknown is not the swap of another unknown transaction:
    // it takes the last swap at or before its time.
    EXPECT_TRUE(pool->tape.sharesWith(t.tape));  // read in place, not copied
    hold::Pool unnamed = *pool;
    PoolTape renamed = *unnamed.tape;
    renamed.swaps[0].txID = {};
    unnamed.tape = std::move(renamed);
    Fill unknownSale = t.fills[1];
    unknownSale.txID.clear();
    EXPECT_EQ(unnamed.swapBeforeSale(unknownSale), 3u);

    const std::vector<hold::State> states = hold::states(t, hold::Usual::make({}), hold::Timeline::make({t}));
    ASSERT_EQ(states.size(), 2u);
    const hold::State& middle = states[0];
    EXPECT_DOUBLE_EQ(middle.mark, 112.0 / 900 * 2000);  // the reserves, not the path's 150
    const double afterFee = 10 * (1 - 0.003);
    EXPECT_DOUBLE_EQ(middle.sellNow, afterFee * 112 / (900 + afterFee) * 2000 - 5);
    EXPECT_EQ(middle.exact, kind == PoolTape::Kind::v2);
    EXPECT_FLOAT_EQ(middle.x[3], static_cast<float>(std::log(112.0 / 101)));
    EXPECT_TRUE(std::isnan(middle.x[2]));  // no usual hold
    const hold::State& sale = states[1];
    EXPECT_DOUBLE_EQ(sale.mark, 112.0 / 900 * 2000);
    EXPECT_EQ(sale.sale, (HoldReport::Sale{10, 2400}));
    EXPECT_DOUBLE_EQ(*sale.forward, 2400.0 / 10 / sale.mark - 1);
  }
}

TEST(HoldReport, UsualHoldIsARunningMedianAndUsualImpactTheUpperMiddle) {
  std::vector<RoundTrip> history;
  const std::vector<double> holds = {10, 50, 20, 40, 30, 60};
  for (std::size_t i = 0; i < holds.size(); ++i) {
    const Date open = kStart + static_cast<double>(i) * 1000;
    RoundTrip t = trip(static_cast<int>(i), open,
                       {fill(Fill::Side::buy, open, 1, 100), fill(Fill::Side::sell, open + holds[i], 1, 100)}, {});
    history.push_back(t);
  }
  // Impact shares of the sells: a toll's share, a bill's impact over the value, a negative
  // share floored at 0; a sell without either, or with no value, is left out.
  Toll toll;
  toll.impactShare = 0.02;
  history[0].fills.edit()[1].toll = toll;
  history[1].fills.edit()[1].bill = Bill{};
  history[1].fills.edit()[1].bill->impact = 1;  // $1 on $100
  history[2].fills.edit()[1].bill = Bill{};
  history[2].fills.edit()[1].bill->impact = -3;
  history[3].fills.edit()[1].bill = Bill{};
  history[3].fills.edit()[1].bill->impact = 1;
  history[3].fills.edit()[1].usd = 0;

  const hold::Usual usual = hold::Usual::make(pointers(history));
  const Date after5 = history[4].closedAt.value() + 1;
  EXPECT_FALSE(usual.hold(history[4].closedAt.value()));  // four closed strictly before
  EXPECT_DOUBLE_EQ(*usual.hold(after5), 30);               // median of 10, 50, 20, 40, 30
  EXPECT_DOUBLE_EQ(*usual.hold(kStart + 1e6), 35);          // (30 + 40) ÷ 2

  EXPECT_FALSE(usual.impact(history[0].closedAt.value()));
  EXPECT_DOUBLE_EQ(*usual.impact(history[0].closedAt.value() + 1), 0.02);
  EXPECT_DOUBLE_EQ(*usual.impact(history[1].closedAt.value() + 1), 0.02);  // upper of 0.01, 0.02
  EXPECT_DOUBLE_EQ(*usual.impact(kStart + 1e6), 0.01);                     // middle of 0, 0.01, 0.02
}

TEST(HoldReport, ReadersInTimeOrderAnswerAsTheWholeListDoes) {
  // Lists with repeated times (a close and an open at one instant, sells at one instant),
  // and runs of times asked that go forward by nothing, by one entry and by a long way, then
  // back in time, before and past both ends, at ±∞ and at no number.
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  hold::Timeline timeline;
  timeline.opens = {10, 20, 20, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130};
  timeline.closes = {20, 25, 25, 35, 60, 60, 60, 61, 200};
  timeline.sells = {5, 20, 20, 21, 22, 23, 24, 25, 60, 60, 61, 500};
  hold::Usual usual;
  usual.closeTimes = {20, 25, 25, 35, 60, 60, 60, 61, 200};
  usual.holds = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 5.0, 6.0, 7.0, 8.0, 9.0};
  usual.sellTimes = {20, 20, 21, 60};
  usual.impacts = {std::nullopt, 0.1, 0.2, 0.3, 0.4};
  const std::vector<std::vector<double>> runs = {
      {0, 10, 10, 19.5, 20, 20, 20.5, 25, 60, 60, 61, 130, 130.5, 1000},
      {20, 20, 60, 19.5, 20, 24.5, 25, 25.5, 100, 10, 10.5, 11},
      {-inf, 5, 5, 4, inf, inf, 0, 500, 501},
      {nan, 20, nan, nan, 25, 24, 60},
      {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 61, 62, 199.5, 200, 200.5},
  };
  const auto same = [](const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  };
  for (const std::vector<double>& run : runs) {
    hold::Timeline::Reader timelineThen(timeline);
    hold::Usual::Reader usualThen(usual);
    for (const double t : run) {
      SCOPED_TRACE(::testing::Message() << "run from " << run.front() << ", at " << t);
      EXPECT_EQ(timelineThen.openCount(t), timeline.openCount(t));
      EXPECT_TRUE(same(timelineThen.lastSellBefore(t), timeline.lastSellBefore(t)));
      EXPECT_TRUE(same(usualThen.hold(t), usual.hold(t)));
      EXPECT_TRUE(same(usualThen.impact(t), usual.impact(t)));
    }
  }
  // An empty history has nothing before any time.
  const hold::Timeline none;
  hold::Timeline::Reader nothing(none);
  for (const double t : {0.0, 5.0, inf, 1.0}) {
    EXPECT_EQ(nothing.openCount(t), 0);
    EXPECT_FALSE(nothing.lastSellBefore(t));
  }
}

TEST(HoldReport, VerdictsNeedAOnePercentCoinTailAndAnEdgeOnTheSameSide) {
  struct Row {
    std::vector<double> forwards;
    double value;
    double sellNow;
    Case kind;
    std::int64_t worse;
    std::int64_t better;
  };
  const std::vector<Row> rows = {
      {std::vector<double>(7, -0.2), 100, 100, Case::sell, 7, 0},     // 1/128 ≤ 1 %
      {std::vector<double>(6, -0.2), 100, 100, Case::even, 6, 0},     // 1/64 is not
      {std::vector<double>(7, 0.2), 100, 100, Case::hold, 0, 7},
      {std::vector<double>(7, 0.2), 100, 130, Case::sell, 7, 0},      // selling now beats them all
      {{0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, -0.9}, 100, 100, Case::even, 1, 10},  // one big loss
      {{-0.1, 0, 0, 0.1}, 100, 100, Case::even, 1, 1},               // equal to selling counts for neither
  };
  for (const Row& row : rows) {
    const HoldReport::Verdict v = hold::verdict(row.forwards, row.value, row.sellNow);
    EXPECT_EQ(v.kind, row.kind);
    EXPECT_EQ(v.value.worse, row.worse);
    EXPECT_EQ(v.value.better, row.better);
  }
  const HoldReport::Verdict v = hold::verdict({0.4, -0.2, 0.1, 0.3}, 200, 150);
  EXPECT_DOUBLE_EQ(v.value.median, 0.2);  // the mean of the two middle values
  EXPECT_DOUBLE_EQ(v.value.mean, 0.15);
  EXPECT_DOUBLE_EQ(v.value.edge, 200 * 1.15 - 150);
  EXPECT_EQ(hold::verdict({}, 100, 100), HoldReport::Verdict::notEnough(0));
  EXPECT_EQ(hold::verdict({0.1}, 0, 100), HoldReport::Verdict::notEnough(0));
}

/// Trips of a few tokens on two networks with wandering prices, partial sells and
/// overlapping holds, from a fixed seed.
std::vector<RoundTrip> wanderingTrips(int count) {
  SplitMix64 random(0x5eed);
  const auto uniform = [&random] { return static_cast<double>(random.next() >> 11) / 9007199254740992.0; };
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) {
    const Network network = i % 4 == 3 ? Network::solana() : Network::base();
    const Date open = kStart + i * 1800.0 + uniform() * 900;
    const double hold = 1200 + uniform() * 7200;
    std::vector<std::pair<double, double>> path;
    double price = 1;
    const int samples = 8 + static_cast<int>(uniform() * 16);
    for (int s = 0; s <= samples; ++s) {
      path.emplace_back(hold * s / samples, price);
      price *= std::exp((uniform() - 0.5) * 0.3);
    }
    path.emplace_back(hold * 1.2, price);
    const double half = path[static_cast<std::size_t>(samples / 2)].second;
    const double last = path[static_cast<std::size_t>(samples)].second;
    trips.push_back(trip(i % 23, open,
                         {fill(Fill::Side::buy, open, 2, 2), fill(Fill::Side::sell, open + hold / 2, 1, half),
                          fill(Fill::Side::sell, open + hold, 1, last)},
                         path, network));
  }
  return trips;
}

TEST(HoldReport, ManyWorkersGiveExactlyTheReportOfOne) {
  const std::vector<RoundTrip> trips = wanderingTrips(120);
  const auto serial = HoldMap::make(trips, 1);
  ASSERT_TRUE(serial);
  EXPECT_GT(serial->graded, 20);  // the reads have something to find
  EXPECT_FALSE(serial->moments.empty());
  for (std::size_t workers : {3u, 0u}) {
    SCOPED_TRACE(workers);
    const auto parallel = HoldMap::make(trips, workers);
    ASSERT_TRUE(parallel);
    EXPECT_TRUE(*parallel == *serial);
  }
}

// What one report keeps for the next serves only reads whose inputs are unchanged: a changed
// price path changes the key of its trip and of every trip that sees its moments, leaves those
// closed before it alone, and the report made over the kept reads is the one made afresh.
TEST(HoldReport, KeptReadsServeOnlyReadsWhoseInputsAreUnchanged) {
  const std::vector<RoundTrip> trips = wanderingTrips(120);
  std::vector<RoundTrip> changed = trips;
  std::vector<RoundTrip> window;
  for (const RoundTrip& trip : trips) {
    if (trip.asset.network == Network::base()) window.push_back(trip);
  }
  std::stable_sort(window.begin(), window.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return *a.closedAt < *b.closedAt; });
  const std::size_t middle = window.size() / 2;
  const auto moved = [](RoundTrip& trip) {
    PricePath path = *trip.path;
    path.samples[path.samples.size() / 2].price *= 1.5;
    trip.path = std::move(path);
  };
  for (RoundTrip& trip : changed) {
    if (sameID(trip, window[middle])) moved(trip);
  }
  std::vector<RoundTrip> changedWindow = window;
  moved(changedWindow[middle]);

  const hold::Usual usual = hold::Usual::make(pointers(window));
  const hold::Timeline timeline = hold::Timeline::make(trips);
  const hold::Book book = hold::Book::make(pointers(window), usual, timeline);
  const hold::Book changedBook = hold::Book::make(pointers(changedWindow), usual, timeline);
  ASSERT_EQ(book.readKeys.size(), window.size());
  ASSERT_EQ(book.trips[middle], &window[middle]);  // no close is shared
  for (std::size_t i = 0; i < middle; ++i) EXPECT_EQ(book.readKeys[i], changedBook.readKeys[i]) << i;
  EXPECT_NE(book.readKeys[middle], changedBook.readKeys[middle]);
  EXPECT_NE(book.readKeys.back(), changedBook.readKeys.back());

  HoldMap::KeptReads kept;
  const auto first = HoldMap::make(trips, 1, {}, &kept);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, *HoldMap::make(trips, 1));
  EXPECT_EQ(kept.size(), first->byTrip.size());
  EXPECT_EQ(*HoldMap::make(trips, 3, {}, &kept), *first);

  const auto afterChange = HoldMap::make(changed, 3, {}, &kept);
  ASSERT_TRUE(afterChange);
  EXPECT_EQ(*afterChange, *HoldMap::make(changed, 1));
  EXPECT_NE(afterChange->byTrip, first->byTrip);  // the change reached the reads
  EXPECT_EQ(kept.size(), afterChange->byTrip.size());
}

// The kept reads let go of the look-alikes that no moment names: a report served wholly from
// them names each moment's look-alikes as one made afresh does. Within a report, every id of
// one trip, a moment's own or a look-alike's, shares that trip's one text.
TEST(HoldReport, AReportOverKeptReadsNamesTheLookAlikesOfOneMadeAfresh) {
  const std::vector<RoundTrip> trips = wanderingTrips(120);
  HoldMap::KeptReads kept;
  ASSERT_TRUE(HoldMap::make(trips, 1, {}, &kept));
  const auto fromKept = HoldMap::make(trips, 1, {}, &kept);
  const auto fresh = HoldMap::make(trips, 1);
  ASSERT_TRUE(fromKept && fresh);
  ASSERT_EQ(fromKept->moments.size(), fresh->moments.size());
  std::size_t named = 0;
  for (std::size_t i = 0; i < fresh->moments.size(); ++i) {
    EXPECT_EQ(fromKept->moments[i].trades, fresh->moments[i].trades) << i;
    named += fresh->moments[i].trades.size();
  }
  EXPECT_GT(named, 0u);

  std::map<std::string, const SharedText*> firstCopy;
  std::size_t tripsNamed = 0;
  for (const HoldReport::Moment& moment : fresh->moments) {
    std::vector<const SharedText*> ids{&moment.id.trip};
    for (const SharedText& trade : moment.trades) ids.push_back(&trade);
    for (const SharedText* id : ids) {
      const auto [first, added] = firstCopy.try_emplace(id->str(), id);
      tripsNamed += added ? 1 : 0;
      EXPECT_TRUE(first->second->sharesWith(*id)) << id->str();
    }
  }
  EXPECT_GT(tripsNamed, 8u);  // more trips than the texts a thread shares on its own
}

TEST(HoldReport, AReadKeyFollowsTheFeaturesOfTheEarlierMomentsItSees) {
  // A position on another network, open across the mid moment of the second trip only,
  // changes that moment's count of open positions and nothing else: not its forward, not
  // the states of the trips a week before or after. The later trips' reads look at that
  // moment, so their keys change with it; the first trip's does not.
  const std::vector<RoundTrip> window = series(6, 1'700'000'000, 1, 1.2, 1.1);
  std::vector<RoundTrip> withOther = window;
  withOther.push_back(simple(99, window[1].openedAt + 600, 1, 1, Network::ethereum()));

  const hold::Usual usual = hold::Usual::make(pointers(window));
  const hold::Book alone = hold::Book::make(pointers(window), usual, hold::Timeline::make(window));
  const hold::Book beside = hold::Book::make(pointers(window), usual, hold::Timeline::make(withOther));
  ASSERT_EQ(alone.readKeys.size(), window.size());
  ASSERT_EQ(alone.forwards, beside.forwards);
  EXPECT_EQ(alone.readKeys[0], beside.readKeys[0]);
  for (std::size_t i = 1; i < window.size(); ++i) EXPECT_NE(alone.readKeys[i], beside.readKeys[i]) << i;
  for (std::size_t i = 2; i < window.size(); ++i) {
    ASSERT_EQ(alone.states[i].size(), beside.states[i].size()) << i;
    // Bit for bit: the features not known are NaN on both sides.
    for (std::size_t n = 0; n < alone.states[i].size(); ++n)
      EXPECT_EQ(std::memcmp(&alone.states[i][n].x, &beside.states[i][n].x, sizeof(hold::Features)), 0) << i;
  }
}

// A stopped review does not wait for the reads of every trip: a stop ends them with the
// cancellation, on one worker or many, and no worker is left running.
TEST(HoldReport, AStopEndsTheReadsWithTheCancellation) {
  const std::vector<RoundTrip> trips = wanderingTrips(120);
  for (std::size_t workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    std::stop_source stop;
    stop.request_stop();
    try {
      (void)HoldMap::make(trips, workers, stop.get_token());
      ADD_FAILURE() << "a stopped report was made";
    } catch (const TransportError& error) {
      EXPECT_EQ(error.failure(), TransportFailure::cancelled);
    }
  }
}

}  // namespace
}  // namespace qx
