#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "RuleBooks/ReplayResults.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

class DayAndSessionChecks : public ::testing::Test {
 protected:
  LocaleScope english_;
};

/// Trades on day `day` (from kMonday) from 9:00, each held 10 minutes and opened 20
/// minutes after the one before.
std::vector<RoundTrip> onDay(int day, const std::vector<double>& results, double hour = 9) {
  std::vector<RoundTrip> trips;
  Date open = kMonday + day * kDay + hour * kHour;
  for (const double result : results) {
    trips.push_back(closedTrip("0xd" + std::to_string(day) + "." + std::to_string(trips.size()), open, 10 * kMinute, result));
    open += 30 * kMinute;
  }
  return trips;
}

TEST_F(DayAndSessionChecks, DailyStopNeedsDaysAndLosingDaysThenStopsAtTheMedianLoss) {
  const auto four = contextOf(onDay(0, {-5}) + onDay(1, {-5}) + onDay(2, {-5}) + onDay(3, {5}));
  EXPECT_TRUE(Checks::dailyStop(four).empty());
  EXPECT_EQ(four.log->unmet, (Checks::Shortfall{5, 4, Examined::Unit::days}));
  const auto twoLosing = contextOf(onDay(0, {-5}) + onDay(1, {-5}) + onDay(2, {5}) + onDay(3, {5}) + onDay(4, {5}) + onDay(5, {5}));
  EXPECT_TRUE(Checks::dailyStop(twoLosing).empty());
  EXPECT_EQ(twoLosing.log->unmet, (Checks::Shortfall{3, 2, Examined::Unit::losingDays}));

  // Losing days of −100, −250 and −900: the median loss of 250 is the limit; on the worst
  // day three trades came after the first reached it.
  const std::vector<RoundTrip> trips = onDay(0, {-100}) + onDay(1, {-250}) + onDay(2, {-300, -200, -200, -200}) +
                                       onDay(3, {50}) + onDay(4, {50}) + onDay(5, {50});
  const auto found = Checks::dailyStop(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "You keep trading after being down $250 on the day");
  EXPECT_EQ(found[0].detail, "On 2 days, you were down $250 or more. After that point, you opened 3 trades: 0–3 for −$600.");
  EXPECT_EQ(found[0].advice->measure,
            "No trading after you hit −$250 on the day, and no day worse than −$900 (your worst day so far).");
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::DailyStop{250}}));
  EXPECT_EQ(found[0].impactUSD, -600);
  EXPECT_TRUE(found[0].replay.has_value());
}

TEST_F(DayAndSessionChecks, ProfitLockKeepsTheSmallerAmountOnEqualTotals) {
  // Three days of +40 each followed by losers, two quiet winning days: every amount up to
  // the running +40 flags the same three trades a day.
  std::vector<RoundTrip> trips;
  for (int day = 0; day < 3; ++day) trips = trips + onDay(day, {40, -2, -2, -2});
  trips = trips + onDay(3, {34}) + onDay(4, {34});
  const auto found = Checks::profitLock(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  // Winning days total 34; the amounts 17, 26, 34, 51 and 68: 17 comes first of the ties.
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::ProfitLock{17}}));
  EXPECT_EQ(found[0].detail, "On 5 days, you were up $17.00 or more. After that point, you opened 9 trades: 0–9 for −$18.00.");

  // Only two days win and reach an amount: nothing, however many trades follow.
  std::vector<RoundTrip> two;
  for (int day = 0; day < 2; ++day) two = two + onDay(day, {40, -2, -2, -2});
  two = two + onDay(2, {-1}) + onDay(3, {-1}) + onDay(4, {-1});
  EXPECT_TRUE(Checks::profitLock(contextOf(two)).empty());
}

TEST_F(DayAndSessionChecks, HoursFindTheWorstFourHourBlock) {
  struct Case {
    double hour;
    std::string label;
  };
  for (const Case& c : {Case{21, "20:00–00:00"}, Case{1, "00:00–04:00"}}) {
    std::vector<RoundTrip> trips;
    for (int day = 0; day < 20; ++day) trips = trips + onDay(day, {2}, 9);
    for (int day = 0; day < 10; ++day) trips = trips + onDay(day, {-5}, c.hour);
    const auto found = Checks::hours(contextOf(trips));
    ASSERT_EQ(found.size(), 1u) << c.label;
    EXPECT_EQ(found[0].title, "You open trades between " + c.label);
    EXPECT_EQ(found[0].detail, "10 trades opened between " + c.label + " (your time): 0–10 for −$50.00. All other trades: 20–0 for $40.00.");
    EXPECT_EQ(found[0].advice->measure, "No entries between " + c.label + ".");
  }
  // All trades in one block: there is no second block to compare with.
  std::vector<RoundTrip> one;
  for (int day = 0; day < 30; ++day) one = one + onDay(day, {day % 2 ? 2.0 : -5.0}, 9);
  EXPECT_TRUE(Checks::hours(contextOf(one)).empty());
  const auto few = contextOf(std::vector<RoundTrip>(one.begin(), one.begin() + 29));
  EXPECT_TRUE(Checks::hours(few).empty());
  EXPECT_EQ(few.log->unmet, (Checks::Shortfall{30, 29, Examined::Unit::trades}));
}

TEST_F(DayAndSessionChecks, WeekdayNeedsFortyTradesAndAConcentratedLoss) {
  // Ten weeks: Mondays lose 10, Tuesdays and Wednesdays win 3, Thursdays lose 1.
  std::vector<RoundTrip> trips;
  for (int week = 0; week < 10; ++week) {
    trips = trips + onDay(7 * week, {-10}) + onDay(7 * week + 1, {3}) + onDay(7 * week + 2, {3}) + onDay(7 * week + 3, {-1});
  }
  const auto found = Checks::weekday(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].title, "You trade on Mondays");
  EXPECT_EQ(found[0].detail, "10 trades opened on Mondays (your time): 0–10 for −$100. All other trades: 20–10 for $50.00.");
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::Weekday{2}}));

  trips.pop_back();
  const auto few = contextOf(trips);
  EXPECT_TRUE(Checks::weekday(few).empty());
  EXPECT_EQ(few.log->unmet, (Checks::Shortfall{40, 39, Examined::Unit::trades}));
}

TEST_F(DayAndSessionChecks, OpenLimitComparesFlaggedTotalsOnly) {
  // Twenty single trades a day apart, and five days on which three positions overlap: the
  // third of each day opened while two were open, and loses.
  std::vector<RoundTrip> trips;
  for (int day = 0; day < 20; ++day) trips = trips + onDay(day, {2});
  for (int day = 30; day < 35; ++day) {
    const Date open = kMonday + day * kDay;
    trips.push_back(closedTrip("0xa" + std::to_string(day), open, 3 * kHour, 1));
    trips.push_back(closedTrip("0xb" + std::to_string(day), open + kHour, 3 * kHour, 1));
    trips.push_back(closedTrip("0xc" + std::to_string(day), open + 2 * kHour, 3 * kHour, -8));
  }
  const auto found = Checks::openLimit(contextOf(trips));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::OpenLimit{2}}));
  EXPECT_EQ(found[0].impactUSD, -40);
  EXPECT_EQ(found[0].advice->rule, "Open limit: don't open a new position while 2 are already open.");
}

/// `sessions` bursts a day apart of trades held five minutes and opened 30 minutes apart,
/// with these results in each burst.
std::vector<RoundTrip> bursts(int sessions, const std::vector<double>& results) {
  std::vector<RoundTrip> trips;
  for (int s = 0; s < sessions; ++s) {
    Date open = kMonday + s * kDay + 9 * kHour;
    for (const double result : results) {
      trips.push_back(closedTrip("0xs" + std::to_string(trips.size()), open, 5 * kMinute, result));
      open += 30 * kMinute;
    }
  }
  return trips;
}

TEST_F(DayAndSessionChecks, SessionsAreCutAtAnHourAtLeastAndNeedFortyTradesInTen) {
  const auto few = contextOf(bursts(13, {1, 1, 1}));
  EXPECT_TRUE(Checks::session(few).empty());
  EXPECT_EQ(few.log->unmet, (Checks::Shortfall{40, 39, Examined::Unit::trades}));

  // Five-minute holds give a window of 900 seconds, but the gap is an hour: trades 25
  // minutes apart stay in one session, so 45 trades make only 9.
  const auto nine = contextOf(bursts(9, {1, 1, 1, 1, 1}));
  EXPECT_EQ(nine.window, 900);
  EXPECT_TRUE(Checks::session(nine).empty());
  EXPECT_EQ(nine.log->unmet, (Checks::Shortfall{10, 9, Examined::Unit::sessions}));
}

TEST_F(DayAndSessionChecks, TheCountCaseWinsWhenBothRulesSaveAlike) {
  // Ten sessions of three winners and two losers: more than 3 trades flags the losers, and
  // so does opening more than an hour after the first trade.
  const auto found = Checks::session(contextOf(bursts(10, {5, 5, 5, -10, -10})));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "sessiontrades");
  EXPECT_EQ(found[0].title, "You take more than 3 trades per session");
  EXPECT_EQ(found[0].detail,
            "In 10 of your 10 sessions, you made more than 3 trades. The 20 trades after the 3rd: 0–20 for −$200. The "
            "first 3 trades of each session: 30–0 for $150.");
  EXPECT_EQ(found[0].advice->rule,
            "Trade limit: stop after 3 trades in a session. A session ends after 1 hour with no trades opened or closed.");
  RuleSpec::SessionTrades rule;
  rule.max = 3;
  rule.gap = 3600;
  EXPECT_EQ(found[0].spec, (RuleSpec{rule}));
  EXPECT_EQ(found[0].impactUSD, -200);
}

TEST_F(DayAndSessionChecks, TheLengthCaseWinsWhenItsRuleSavesMore) {
  // The third trade of each session, an hour in, loses a little too: stopping half an hour
  // after the first trade keeps $210, stopping after three trades $200.
  const auto context = contextOf(bursts(10, {5, 5, -1, -10, -10}));
  const auto found = Checks::session(context);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "sessionlength");
  EXPECT_EQ(found[0].title, "You open trades more than 30 minutes after a session starts");
  EXPECT_EQ(found[0].detail,
            "In 10 of your 10 sessions, you opened trades more than 30 minutes after the first trade. Those 30 trades: "
            "0–30 for −$210. All other trades: 20–0 for $100.");
  EXPECT_EQ(found[0].advice->rule,
            "Session length: don't open trades more than 30 minutes after your first trade of the session. A session "
            "ends after 1 hour with no trades opened or closed.");
  EXPECT_EQ(found[0].spec, (RuleSpec{RuleSpec::SessionLength{1800, 3600}}));
  ASSERT_TRUE(found[0].replay.has_value());
  EXPECT_NEAR(ReplayResults::delta({*found[0].replay}, context.trips), 210, 1e-9);

  // The record of what was examined still names the trade limit's key, with a cost.
  std::vector<Examined> examined;
  Checks::runList({{"session", Checks::session}}, context, std::nullopt, examined);
  ASSERT_EQ(examined.size(), 1u);
  EXPECT_EQ(examined[0].check, "session");
  EXPECT_TRUE(std::holds_alternative<Examined::Cost>(examined[0].result));
}

}  // namespace
}  // namespace qx
