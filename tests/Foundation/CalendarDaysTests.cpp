#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Calendar.h"

namespace qx {
namespace {

TEST(CalendarDays, PartsOfTheLocalDay) {
  const Date evening = 1'741'381'200;  // 2025-03-07 21:00 UTC
  EXPECT_EQ(Calendar::utc().dayParts(evening), (Calendar::DayParts{2025, 3, 7}));
  EXPECT_EQ(Calendar("Asia/Tokyo").dayParts(evening), (Calendar::DayParts{2025, 3, 8}));
  EXPECT_EQ(Calendar::utc().dayParts(evening - 0.0005), (Calendar::DayParts{2025, 3, 7}));
  EXPECT_FALSE(Calendar::utc().dayParts(std::numeric_limits<double>::quiet_NaN()));
}

TEST(CalendarDays, AddingDaysKeepsTheClockTimeAcrossATimeChange) {
  // Berlin moves its clocks forward on 2025-03-30: 12:00 on the 29th (11:00 UTC) is
  // followed 23 hours later by 12:00 on the 30th (10:00 UTC).
  const Calendar berlin("Europe/Berlin");
  const Date noon = 1'743'246'000;
  EXPECT_EQ(berlin.addingDays(noon, 1), noon + 23 * 3'600);
  EXPECT_EQ(berlin.addingDays(noon + 23 * 3'600, -1), noon);
  EXPECT_EQ(Calendar::utc().addingDays(noon + 0.25, -13), noon + 0.25 - 13 * 86'400);
  EXPECT_FALSE(berlin.addingDays(std::numeric_limits<double>::infinity(), 1));
}

TEST(CalendarDays, SettingATimeOfDayAcrossTimeChanges) {
  const Calendar berlin("Europe/Berlin");
  const Date springDay = 1'743'289'200;  // 2025-03-30 00:00 in Berlin; 02:00 to 03:00 is skipped
  const Date autumnDay = 1'761'429'600;  // 2025-10-26 00:00 in Berlin; 02:00 to 03:00 happens twice
  struct Case {
    Date day;
    int hour;
    int minute;
    Date expected;
  };
  const Case cases[] = {
      {springDay + 3'600, 1, 45, springDay + 6'300},    // an ordinary time, from any moment of the day
      {springDay, 2, 30, springDay + 7'200},            // skipped: the next time that exists, 03:00
      {springDay, 3, 0, springDay + 7'200},
      {autumnDay, 2, 30, autumnDay + 9'000},            // repeated: the first 02:30 (summer time)
      {autumnDay, 23, 59, autumnDay + 25 * 3'600 - 60},  // a 25-hour day
  };
  for (const auto& c : cases) {
    EXPECT_EQ(berlin.settingTime(c.day, c.hour, c.minute), c.expected) << c.hour << ":" << c.minute;
  }
  EXPECT_FALSE(berlin.settingTime(std::numeric_limits<double>::quiet_NaN(), 1, 0));
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {
namespace calendar_days_tests {

// UTC counts its days without a calendar; a zone that has kept UTC's offset since 1912 still
// asks the calendar. Both give the same days, hours and weekdays to the millisecond, around
// midnights, before 1970 and far from it.
TEST(CalendarDays, UTCDaysHoursAndWeekdaysAsTheCalendarCountsThem) {
  const Calendar utc = Calendar::utc();
  const Calendar same("Africa/Abidjan");
  std::vector<Date> moments = {0, -0.0, -0.0005, 0.0004, 86'399.9995, 86'400, -86'400, 1'750'064'400, 1'750'064'399.999,
                               -1'500'000'000.25, 4'102'444'800, 32'503'680'000.5};
  std::uint64_t state = 0x243f6a8885a308d3ULL;
  for (int i = 0; i < 2'000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double fraction = static_cast<double>(state >> 11) / 9007199254740992.0;
    moments.push_back(-1'500'000'000 + fraction * 6'000'000'000);
  }
  for (const Date moment : moments) {
    SCOPED_TRACE(moment);
    EXPECT_EQ(utc.startOfDay(moment), same.startOfDay(moment));
    EXPECT_EQ(utc.hour(moment), same.hour(moment));
    EXPECT_EQ(utc.weekday(moment), same.weekday(moment));
  }
  EXPECT_EQ(*utc.weekday(0), 5) << "1 January 1970 was a Thursday";
  EXPECT_TRUE(std::isnan(utc.startOfDay(std::nan(""))));
  EXPECT_EQ(utc.hour(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(CalendarDays, AKeptDayStartIsTheStartAFreshCalendarGives) {
  // Zones with a summer time, a skipped midnight (São Paulo, 4 November 2018), a repeated
  // midnight hour (Havana goes back at 01:00) and a half-hour offset; moments asked out of
  // order, so that a day's kept start is asked for again from another moment of it.
  for (const char* zone : {"Europe/Berlin", "America/Sao_Paulo", "America/Havana", "Australia/Lord_Howe",
                           "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    const Calendar kept(zone);
    std::vector<Date> moments;
    for (Date moment = 1'540'000'000; moment < 1'560'000'000; moment += 7'919) moments.push_back(moment);
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (std::size_t i = moments.size() - 1; i > 0; --i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      std::swap(moments[i], moments[(state >> 33) % (i + 1)]);
    }
    int wrong = 0;
    for (const Date moment : moments) {
      const Date start = kept.startOfDay(moment);
      if (start != Calendar(zone).startOfDay(moment) || start > moment || kept.startOfDay(start) != start) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace calendar_days_tests
}  // namespace
}  // namespace qx
