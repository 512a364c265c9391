#include <gtest/gtest.h>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Trades/TradePeriod.h"
#include "TripSupport.h"

namespace qx {
namespace {

using testing_trips::trip;

const Calendar berlin("Europe/Berlin");
constexpr int kSunday = 1;
constexpr int kMonday = 2;

// Local times in Berlin around the spring change of 2024 (31 March, 02:00 → 03:00).
constexpr Date kFri29 = 1711666800;
constexpr Date kSat30 = 1711753200;
constexpr Date kSun24 = 1711234800;
constexpr Date kSun31 = 1711839600;
constexpr Date kSun31At15 = 1711890000;
constexpr Date kMon18 = 1710716400;
constexpr Date kMon25 = 1711321200;
constexpr Date kApr1 = 1711922400;
constexpr Date kApr1At10 = 1711958400;
constexpr Date kApr2 = 1712008800;

TEST(TradePeriods, RawValuesRoundTrip) {
  for (auto period : allTradePeriods()) EXPECT_EQ(tradePeriodFromRawValue(rawValue(period)), period);
  EXPECT_EQ(tradePeriodFromRawValue("Today"), std::nullopt);
  EXPECT_EQ(title(TradePeriod::last30Days), "Last 30 days");
  EXPECT_EQ(previousTitle(TradePeriod::thisWeek), "last week");
}

TEST(TradePeriods, TodayIsTheWholeCalendarDayAcrossTimeChanges) {
  // At the first instant of a day the day before is whole.
  EXPECT_EQ(windows(TradePeriod::today, kSun31, berlin), (PeriodWindows{{kSun31, kDistantFuture}, {kSat30, kSun31}}));
  // The day of the change has 23 hours; the day after it still finds it whole.
  EXPECT_EQ(windows(TradePeriod::today, kApr1At10, berlin), (PeriodWindows{{kApr1, kDistantFuture}, {kSun31, kApr1}}));
  EXPECT_EQ(kApr1 - kSun31, 23 * 3600);
  EXPECT_EQ(windows(TradePeriod::today, kSun31At15, berlin).previous, (DateWindow{kSat30, kSun31}));
  EXPECT_EQ(windows(TradePeriod::today, kSat30 + 54'000, berlin).previous, (DateWindow{kFri29, kSat30}));
}

TEST(TradePeriods, ThisWeekFollowsTheFirstWeekday) {
  // Sunday afternoon: with Monday first, the week began six days earlier.
  EXPECT_EQ(windows(TradePeriod::thisWeek, kSun31At15, berlin, kMonday),
            (PeriodWindows{{kMon25, kDistantFuture}, {kMon18, kMon25}}));
  // With Sunday first it began that morning, and the week before spans the change of clocks.
  EXPECT_EQ(windows(TradePeriod::thisWeek, kSun31At15, berlin, kSunday),
            (PeriodWindows{{kSun31, kDistantFuture}, {kSun24, kSun31}}));
  EXPECT_EQ(firstWeekday("en_US"), kSunday);
  EXPECT_EQ(firstWeekday("de_DE"), kMonday);
}

TEST(TradePeriods, RollingWindowsCountExactSeconds) {
  const Date now = kApr1At10;
  const auto week = windows(TradePeriod::last7Days, now, berlin);
  EXPECT_TRUE(week.current.contains(now - 604'800));
  EXPECT_TRUE(week.previous.contains(now - 604'801));
  EXPECT_TRUE(week.previous.contains(now - 1'209'600));
  EXPECT_FALSE(week.previous.contains(now - 1'209'601));
  EXPECT_FALSE(week.current.contains(now - 604'801));
  EXPECT_EQ(windows(TradePeriod::last90Days, now, berlin).current.lower, now - 90 * 86'400.0);
  // A trip closed after the moment of the call still falls into every current window.
  for (auto period : allTradePeriods()) EXPECT_TRUE(windows(period, now, berlin).current.contains(now + 3'600));
}

TEST(DayRanges, MadeInEitherOrderAndWindowed) {
  EXPECT_EQ(DayRange::make(kApr1At10, kSat30 + 100, berlin), DayRange::make(kSat30 + 100, kApr1At10, berlin));
  auto one = DayRange::make(kSat30 + 10, kSat30 + 20, berlin);
  EXPECT_EQ(one.first, one.last);

  // Yesterday, asked today.
  auto yesterday = DayRange::make(kSun31 + 60, kSun31 + 60, berlin);
  EXPECT_EQ(yesterday.count(berlin), 1);
  EXPECT_EQ(yesterday.windows(kApr1At10, berlin), (PeriodWindows{{kSun31, kApr1}, {kSat30, kSun31}}));
  EXPECT_EQ(yesterday.previousTitle(berlin), "the 1 day before");

  // A range that holds today runs to the far future.
  auto toToday = DayRange::make(kSun31, kApr1At10, berlin);
  EXPECT_EQ(toToday.windows(kApr1At10, berlin).current.upper, kDistantFuture);
  EXPECT_EQ(toToday.windows(kApr2, berlin).current.upper, kApr2);

  // Across the spring change: dates are counted, and windows start at local midnight.
  auto spring = DayRange::make(kSat30, kApr1At10, berlin);
  EXPECT_EQ(spring.count(berlin), 3);
  EXPECT_EQ(spring.windows(kApr2 + 86'400, berlin), (PeriodWindows{{kSat30, kApr2}, {1711494000, kSat30}}));
}

TEST(DayRanges, FiveDaysHaveFiveDaysBefore) {
  constexpr Date may5 = 1714860000, may10 = 1715292000, may14 = 1715637600, may15 = 1715724000, may20 = 1716199200;
  auto range = DayRange::make(may14 + 3600, may10, berlin);
  EXPECT_EQ(range.count(berlin), 5);
  EXPECT_EQ(range.windows(may20, berlin), (PeriodWindows{{may10, may15}, {may5, may10}}));
  EXPECT_EQ(TradeSpan(range).previousTitle(berlin), "the 5 days before");
  EXPECT_EQ(TradeSpan(TradePeriod::today).previousTitle(berlin), "yesterday");
  EXPECT_NE(TradeSpan(TradePeriod::today), TradeSpan(range));
  EXPECT_EQ(std::hash<TradeSpan>{}(TradeSpan(range)), std::hash<TradeSpan>{}(TradeSpan(DayRange::make(may10, may14, berlin))));
}

TEST(DayResults, EveryDayListedWithTheTripsClosedOnIt) {
  std::vector<RoundTrip> trips{
      trip("A", kSat30, kSun31 - 1, 50),  // 23:59:59 on Saturday
      trip("B", kSat30, kSun31, 50),      // midnight: Sunday
      trip("C", kSat30, kSun31 + 7200, -80),
      trip("OPEN", kSat30, std::nullopt, 1000),
  };
  auto days = DayPnL::days(trips, kSat30 + 5, kApr1At10, berlin);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0], (DayPnL::Day{kSat30, 50, 1}));
  EXPECT_EQ(days[1], (DayPnL::Day{kSun31, -30, 2}));
  EXPECT_EQ(days[2], (DayPnL::Day{kApr1, 0, 0}));

  EXPECT_EQ(DayPnL::days(trips, kSun31 + 1, kSun31 + 2, berlin).size(), 1u);
  EXPECT_TRUE(DayPnL::days(trips, kApr1, kSat30, berlin).empty());
  auto none = DayPnL::days({}, kSat30, kApr1, berlin);
  ASSERT_EQ(none.size(), 3u);
  for (const auto& day : none) EXPECT_EQ(day.trades, 0);
}

}  // namespace
}  // namespace qx
