// Whole local months (their starts, lengths and steps across years and time changes), the
// narrow weekday symbols, and the money texts of a typed account size.
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "Foundation/CalendarMonths.h"
#include "Foundation/Fmt.h"

namespace qx {
namespace {
namespace calendar_months_tests {  // the file's own names, apart from its folder's in the unity build

// Seconds since 1970 for a UTC civil date. Hours may be fractional: 15.5 adds 55,800 seconds,
// which is 15:30.
Date utcDay(int year, unsigned month, unsigned day, double hours = 0) {
  return static_cast<Date>(daysFromCivil(year, month, day)) * 86'400 + hours * 3'600;
}

TEST(CalendarMonths, StartLengthAndSteps) {
  const auto utc = Calendar::utc();
  EXPECT_EQ(Months::start(utcDay(2026, 3, 19, 15.5), utc), utcDay(2026, 3, 1));
  // A month's first moment belongs to that month, so taking the start of a start changes nothing.
  EXPECT_EQ(Months::start(utcDay(2026, 3, 1), utc), utcDay(2026, 3, 1));
  // Tokyo's 1 March begins at 15:00 UTC on the last day of February.
  EXPECT_EQ(Months::start(utcDay(2026, 3, 5), Calendar("Asia/Tokyo")), utcDay(2026, 2, 28, 15));
  EXPECT_FALSE(Months::start(std::numeric_limits<double>::quiet_NaN(), utc).has_value());

  struct Length {
    Date date;
    int days;
  };
  // The February cases cover the century rule: 2100 divides by 100 but not by 400 and has 28 days,
  // while 2000 divides by 400 and has 29.
  for (const auto& c : std::vector<Length>{{utcDay(2026, 2, 10), 28},
                                           {utcDay(2024, 2, 29), 29},
                                           {utcDay(2100, 2, 1), 28},
                                           {utcDay(2000, 2, 1), 29},
                                           {utcDay(2026, 4, 30), 30},
                                           {utcDay(2026, 12, 31), 31}}) {
    EXPECT_EQ(Months::dayCount(c.date, utc), c.days) << c.date;
  }

  // A step lands on the first of the target month and drops the day, so 31 January plus one month
  // cannot spill over into March.
  EXPECT_EQ(Months::adding(utcDay(2026, 1, 31), 1, utc), utcDay(2026, 2, 1));
  EXPECT_EQ(Months::adding(utcDay(2026, 12, 15), 1, utc), utcDay(2027, 1, 1));
  EXPECT_EQ(Months::adding(utcDay(2026, 1, 15), -1, utc), utcDay(2025, 12, 1));
  // Counting months as year * 12 + zero-based month, March 2026 is 24,314; less 27 it is 24,287,
  // which is 2023 * 12 + 11, December 2023.
  EXPECT_EQ(Months::adding(utcDay(2026, 3, 15), -27, utc), utcDay(2023, 12, 1));
  EXPECT_EQ(Months::adding(utcDay(2026, 3, 15), 0, utc), utcDay(2026, 3, 1));
  // Berlin: the month after March begins at local midnight in summer time, 22:00 UTC.
  const Calendar berlin("Europe/Berlin");
  // Berlin's March begins at 23:00 UTC on 28 February and ends at 22:00 UTC on 31 March, so it
  // lasts 31 days less an hour. Adding 31 * 86,400 seconds would miss April's start by that hour.
  EXPECT_EQ(Months::adding(*Months::start(utcDay(2026, 3, 10), berlin), 1, berlin), utcDay(2026, 3, 31, 22));
  EXPECT_FALSE(Months::adding(std::numeric_limits<double>::infinity(), 1, utc).has_value());
}

TEST(CalendarMonths, NarrowWeekdaysFromSunday) {
  EXPECT_EQ(Months::narrowWeekdays("en_US"), (std::array<std::string, 7>{"S", "M", "T", "W", "T", "F", "S"}));
  // Index 0 is Sunday whatever day the locale's week begins on, so index 1 is Monday.
  EXPECT_EQ(Months::narrowWeekdays("de_DE")[1], "M");
}

TEST(CalendarMonths, MonthAndDayTexts) {
  const auto utc = Calendar::utc();
  EXPECT_EQ(Fmt::monthYear(utcDay(2026, 3, 19), utc, "en_US"), "March 2026");
  EXPECT_EQ(Fmt::shortMonthYear(utcDay(2026, 3, 19), utc, "en_US"), "Mar 2026");
  EXPECT_EQ(Fmt::longWeekdayDay(utcDay(2026, 3, 4), utc, "en_US"), "Wednesday, March 4");
}

TEST(CalendarMonths, TypedDollars) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  // The currency mark, grouping and outer spaces are optional, and a minus, ASCII or U+2212, may
  // stand on either side of the dollar sign. Text that is not wholly one amount gives no value,
  // never a partial one: "12k" is not 12.
  for (const auto& c : std::vector<Case>{{"12000", 12'000},
                                         {"12,000", 12'000},
                                         {"$12,000", 12'000},
                                         {"US$ 12,000", 12'000},
                                         {" $ 12,500.75 ", 12'500.75},
                                         {"-40", -40},
                                         {"\u2212$40", -40},
                                         {"$-40", -40},
                                         {"", std::nullopt},
                                         {"$", std::nullopt},
                                         {".5", std::nullopt},
                                         {"12k", std::nullopt},
                                         {"1 2", std::nullopt},
                                         {"12,000.5.5", std::nullopt},
                                         {"1e400", std::nullopt},
                                         {"ten", std::nullopt}}) {
    EXPECT_EQ(Fmt::parseUSD(c.text, "en_US"), c.value) << c.text;
  }
  // The locale's own separators: a German amount groups with full stops.
  EXPECT_EQ(Fmt::parseUSD("12.000,50", "de_DE"), 12'000.5);
  EXPECT_EQ(Fmt::wholeUSD(12'000.4, "en_US"), "$12,000");
  EXPECT_EQ(Fmt::wholeUSD(-40, "en_US"), "\u2212$40");
  // The amount rounds to zero, and the minus sign must go with it, or the text would read as a
  // negative zero.
  EXPECT_EQ(Fmt::wholeUSD(-0.4, "en_US"), "$0");
}

}  // namespace calendar_months_tests
}  // namespace
}  // namespace qx
