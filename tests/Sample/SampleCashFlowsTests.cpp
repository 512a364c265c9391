#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Base58.h"
#include "Foundation/Calendar.h"
#include "Foundation/ProgramAddress.h"
#include "Sample/Sample.h"

namespace qx {
namespace {
namespace sample_cash_flows_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kToday = 1'750'032'000;  // 2025-06-16 00:00 UTC
constexpr double kDay = 86'400;

Sample::Trade closedTrade(Date open, double hold, double usd, double ret, const Network& network = Network::solana()) {
  Sample::Trade trade;
  trade.network = network;
  trade.open = open;
  trade.hold = hold;
  trade.usd = usd;
  trade.ret = ret;
  return trade;
}

Movement coinMovement(const Network& network, Date time, double native, double fee = 0) {
  Movement movement;
  movement.network = network;
  movement.txID = "t" + std::to_string(static_cast<long long>(time));
  movement.time = time;
  movement.wallet = std::string(Sample::walletAddress(network));
  movement.fee = fee;
  movement.deltas = {{"native", native}};
  return movement;
}

TEST(SampleCashFlows, WithoutALosingDayTheFirstCloseAtOrBelowZeroStops) {
  const Date day1 = kToday - 40 * kDay;
  const Date day2 = kToday - 30 * kDay;
  const std::vector<Sample::Trade> trades = {
      closedTrade(day1 + 3'600, 600, 100, 0.10),   // +10
      closedTrade(day1 + 7'200, 600, 100, -0.10),  // back to 0: the stop
      closedTrade(day1 + 9'000, 600, 100, 0.30),
      closedTrade(day2 + 3'600, 600, 100, 0.05),  // this day never comes back to 0
  };
  const auto plan = Sample::cashPlan(trades, kToday, Calendar::utc());
  EXPECT_EQ(plan.typicalBadDay, 0);
  EXPECT_EQ(plan.stops, std::vector<Date>{day1 + 7'800});
}

TEST(SampleCashFlows, DepositsFollowTheStopsWhoseWeekKeptLosing) {
  // Day results (a +5 win, then the loss): sorted losses 10, 20, 50, 60, 300, so the
  // typical bad day is 50 and the days 50, 44 and 38 days ago reach it.
  struct Day {
    int daysAgo;
    double result;
  };
  const Day days[] = {{50, -50}, {47, -10}, {44, -60}, {41, -20}, {38, -300}};
  std::vector<Sample::Trade> trades;
  for (const auto& day : days) {
    const Date start = kToday - day.daysAgo * kDay;
    trades.push_back(closedTrade(start + 3'600, 600, 100, 0.05));
    trades.push_back(closedTrade(start + 7'200, 600, 100, day.result / 100 - 0.05));
  }
  const auto plan = Sample::cashPlan(trades, kToday, Calendar::utc());
  EXPECT_DOUBLE_EQ(plan.typicalBadDay, 50);
  auto stopOn = [](int daysAgo) { return kToday - daysAgo * kDay + 7'800; };
  EXPECT_EQ(plan.stops, (std::vector<Date>{stopOn(50), stopOn(44), stopOn(38)}));
  // The weeks after them: −70, −320 and nothing (which did not lose); the worst first.
  EXPECT_EQ(plan.badDays, (std::vector<Date>{stopOn(44), stopOn(50)}));
}

TEST(SampleCashFlows, CalmTimesKeepClearOfStops) {
  // Calm times run from the earliest buy + 3 days in half-day steps; a stop bars the next
  // 288,000 s. The stop sits 288,000 s (or a second less) before the second calm time.
  const Date earliest = kToday - 60 * kDay;
  const Date secondCalm = earliest + 259'200 + 43'200;
  for (const double before : {288'000.0, 287'999.0}) {
    SCOPED_TRACE(before);
    const Date stop = secondCalm - before;
    const std::vector<Sample::Trade> trades = {closedTrade(earliest, stop - earliest, 100, -0.2)};
    const auto plan = Sample::cashPlan(trades, kToday, Calendar::utc());
    ASSERT_EQ(plan.stops, std::vector<Date>{stop});
    ASSERT_FALSE(plan.calm.empty());
    EXPECT_EQ(plan.calm.front(), before == 288'000 ? secondCalm : secondCalm + 43'200);
    EXPECT_LT(plan.calm.back(), kToday - 691'200);
    EXPECT_GE(plan.calm.back(), kToday - 691'200 - 43'200);
  }
}

TEST(SampleCashFlows, CalmPicksTheBestWeeksThreeDaysApart) {
  // One win that sells 20 days after the earliest buy: the calm times of the week before
  // it share the best week, in time order; then the rest, all at 0.
  const Date earliest = kToday - 60 * kDay;
  const std::vector<Sample::Trade> trades = {closedTrade(earliest, 20 * kDay, 100, 0.2)};
  const auto plan = Sample::cashPlan(trades, kToday, Calendar::utc());
  EXPECT_TRUE(plan.stops.empty());
  std::vector<double> picked;
  for (Date c : plan.picked) picked.push_back((c - earliest) / kDay);
  // From 13 days on, a calm time's week (after it, up to and including 7 days on) holds
  // the sale; 13 and 16 are exactly 259,200 s apart and both taken.
  EXPECT_EQ(picked, (std::vector<double>{13, 16, 19, 3, 6, 9, 22}));
}

TEST(SampleCashFlows, MovementsAndFundingsAboveTheLowestBalance) {
  const Network solana = Network::solana();
  const Network base = Network::base();
  const Date first = kToday - 50 * kDay;
  const std::vector<Sample::Trade> trades = {closedTrade(first, 3'600, 100, -0.3),
                                             closedTrade(first + 20 * kDay, 3'600, 100, 0.2)};
  // Plenty of coin from the start (never below zero), or the same after a dip of 2 SOL.
  const std::vector<Movement> rich = {coinMovement(solana, first, 100), coinMovement(base, first + 60, 1)};
  const std::vector<Movement> dipping = {coinMovement(solana, first, -1.5, 0.5), coinMovement(solana, first + 60, 102),
                                         coinMovement(base, first + 60, 1)};
  const auto calendar = Calendar::utc();
  const auto flows = Sample::cashFlows(trades, rich, kToday, calendar);
  const auto dipped = Sample::cashFlows(trades, dipping, kToday, calendar);
  ASSERT_EQ(flows.size(), dipped.size());
  ASSERT_GE(flows.size(), 4u);

  const std::size_t n = flows.size();
  const Movement& solanaFunding = flows[n - 2];
  const Movement& baseFunding = flows[n - 1];
  auto usd = [](const Movement& m) { return m.deltas.at("native") * Sample::nativeQuote(m.network, m.time).price; };
  EXPECT_EQ(solanaFunding.network, solana);
  EXPECT_EQ(baseFunding.network, base);
  for (const Movement* funding : {&solanaFunding, &baseFunding}) {
    EXPECT_GE(first - funding->time, 40 * 60);
    EXPECT_LE(first - funding->time, 90 * 60);
    EXPECT_GE(usd(*funding), 250);  // the cushion alone
    EXPECT_LE(usd(*funding), 400);
  }
  EXPECT_NEAR(usd(dipped[n - 2]) - usd(solanaFunding), 2 * Sample::nativeQuote(solana, first).price, 1e-9);
  EXPECT_EQ(dipped[n - 1], baseFunding);

  // Withdrawals to an ordinary wallet, deposits from the exchange.
  const Movement& out1 = flows[n - 4];
  const Movement& out2 = flows[n - 3];
  EXPECT_EQ(out1.time, kToday - 33.4 * kDay);
  EXPECT_EQ(out2.time, kToday - 19.6 * kDay);
  for (const Movement* out : {&out1, &out2}) {
    EXPECT_TRUE(out->initiated);
    EXPECT_EQ(out->fee, 0.000005);
    EXPECT_GE(-usd(*out), 150);
    EXPECT_LE(-usd(*out), 260);
    ASSERT_TRUE(out->sentTo);
    const auto key = base58Decode(out->sentTo->at("native"));
    ASSERT_TRUE(key);
    EXPECT_TRUE(isOnCurve(*key));
    EXPECT_EQ(out->peersRead, true);
  }
  EXPECT_EQ(out1.sentTo, out2.sentTo);
  for (std::size_t i = 0; i < n; ++i) {
    if (i == n - 4 || i == n - 3) continue;
    const Movement& in = flows[i];
    EXPECT_FALSE(in.initiated);
    EXPECT_EQ(in.fee, 0);
    EXPECT_GT(in.deltas.at("native"), 0);
    EXPECT_EQ(in.wallet, Sample::walletAddress(in.network));
    ASSERT_TRUE(in.receivedFrom);
    EXPECT_EQ(in.receivedFrom->at("native"), in.network == solana ? "H8sMJSCQxfKiFTCfDR3DUMLPwcRbM61LGFJ8N4dK3WjS"
                                                                  : "0xb5d85cbf7cb3ee0d56b3bb207d5fc4b82f43f511");
  }
  // The week after the one stop holds no sale, so every deposit is a calm one.
  EXPECT_GE(n - 4, 1u);
  EXPECT_LE(n - 4, 7u);
}

}  // namespace sample_cash_flows_tests
}  // namespace
}  // namespace qx
