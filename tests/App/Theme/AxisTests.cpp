// The marks along the charts' axes: round values with money labels in one style, and day,
// month and hour marks that never repeat a day and say the year on a long span.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Fmt.h"
#include "Theme/Axis.h"

namespace qx::app {
namespace {
namespace axis_tests {  // the file's own names, apart from its folder's in the unity build

constexpr const char* kEn = "en_US";
const std::string kMinus = "\u2212";
const std::string kPlus = "+\u2060";

Date utcDay(int year, unsigned month, unsigned day, double hours = 0) {
  return static_cast<Date>(daysFromCivil(year, month, day)) * 86'400 + hours * 3'600;
}

std::vector<std::string> labels(const std::vector<Axis::DayMark>& marks) {
  std::vector<std::string> out;
  for (const auto& mark : marks) out.push_back(mark.label);
  return out;
}

TEST(Axis, TicksAreRoundAndInsideTheRange) {
  EXPECT_EQ(Axis::ticks(0, 4000, 4), (std::vector<double>{0, 1000, 2000, 3000, 4000}));
  EXPECT_EQ(Axis::ticks(-37, 112, 4), (std::vector<double>{0, 50, 100}));
  EXPECT_EQ(Axis::ticks(5, 5, 4), (std::vector<double>{5}));
  EXPECT_TRUE(Axis::ticks(std::numeric_limits<double>::quiet_NaN(), 5, 4).empty());
}

TEST(Axis, MoneyLabelsShareOneStyle) {
  // Whole ticks read in whole dollars, zero without cents or a sign: never "$0.00" beside "+$2,000".
  EXPECT_EQ(Axis::usdLabels({-2000, 0, 2000}, true, kEn),
            (std::vector<std::string>{kMinus + "$2,000", "$0", kPlus + "$2,000"}));
  EXPECT_EQ(Axis::usdLabels({0, 50, 100}, false, kEn), (std::vector<std::string>{"$0", "$50", "$100"}));
  // A step under a dollar keeps cents on every label.
  EXPECT_EQ(Axis::usdLabels({0, 0.5, 1}, true, kEn), (std::vector<std::string>{"$0.00", kPlus + "$0.50", kPlus + "$1.00"}));
}

TEST(Axis, DayMarksNeverRepeatADayAndSayTheYearWhenTheSpanNeedsIt) {
  const auto utc = Calendar::utc();
  // Thirty hours over two days: one mark a day, each day once.
  EXPECT_EQ(labels(Axis::dayMarks(utcDay(2026, 12, 29, 6), utcDay(2026, 12, 30, 12), utc, 4, kEn)),
            (std::vector<std::string>{"Dec 30"}));
  EXPECT_EQ(labels(Axis::dayMarks(utcDay(2026, 12, 28, 0), utcDay(2026, 12, 30, 12), utc, 4, kEn)),
            (std::vector<std::string>{"Dec 28", "Dec 29", "Dec 30"}));
  // Within one day and no midnight in it: one mark, at the span's start.
  const auto within = Axis::dayMarks(utcDay(2026, 12, 29, 9), utcDay(2026, 12, 29, 17), utc, 4, kEn);
  ASSERT_EQ(within.size(), 1u);
  EXPECT_EQ(within[0], (Axis::DayMark{utcDay(2026, 12, 29, 9), "Dec 29"}));
  // Ten weeks: a mark every four weeks, each at the start of its day.
  const auto weeks = Axis::dayMarks(utcDay(2026, 10, 3, 14), utcDay(2026, 12, 15, 20), utc, 4, kEn);
  ASSERT_GE(weeks.size(), 2u);
  EXPECT_EQ(weeks[0].at, utcDay(2026, 10, 4));
  EXPECT_EQ(weeks[1].at - weeks[0].at, 28 * 86'400.0);
  // Over new year the days say their year.
  EXPECT_EQ(labels(Axis::dayMarks(utcDay(2026, 12, 30), utcDay(2027, 1, 2), utc, 4, kEn)),
            (std::vector<std::string>{"Dec 30, 2026", "Dec 31, 2026", "Jan 1, 2027", "Jan 2, 2027"}));
  // Five years: marks at the start of whole years, each with its year.
  EXPECT_EQ(labels(Axis::dayMarks(utcDay(2021, 12, 29), utcDay(2026, 12, 16), utc, 4, kEn)),
            (std::vector<std::string>{"Jan 2022", "Jan 2024", "Jan 2026"}));
  // Eight months: every other month, counted from January; a year and a half: half years.
  EXPECT_EQ(labels(Axis::dayMarks(utcDay(2026, 2, 10), utcDay(2026, 10, 10), utc, 4, kEn)),
            (std::vector<std::string>{"Mar 2026", "May 2026", "Jul 2026", "Sep 2026"}));
  EXPECT_EQ(labels(Axis::dayMarks(utcDay(2025, 5, 10), utcDay(2026, 10, 10), utc, 4, kEn)),
            (std::vector<std::string>{"Jul 2025", "Jan 2026", "Jul 2026"}));
  EXPECT_TRUE(Axis::dayMarks(utcDay(2026, 2, 10), utcDay(2026, 1, 10), utc, 4, kEn).empty());
  EXPECT_TRUE(Axis::dayMarks(std::numeric_limits<double>::infinity(), 0, utc, 4, kEn).empty());
}

TEST(Axis, HourMarksFallOnWholeHoursCountedFromMidnight) {
  const auto utc = Calendar::utc();
  const auto marks = Axis::hourMarks(utcDay(2026, 12, 14, 15.2), utcDay(2026, 12, 14, 22.7), utc, 4, kEn);
  std::vector<Axis::DayMark> expected;
  for (const double hour : {16, 18, 20, 22})
    expected.push_back({utcDay(2026, 12, 14, hour), Fmt::time(utcDay(2026, 12, 14, hour), utc, kEn)});
  EXPECT_EQ(marks, expected);
  EXPECT_NE(marks.front().label.find("PM"), std::string::npos) << "the locale's hour cycle, as every time shown";
  // A mark exactly at the start counts; a span inside one hour has none.
  EXPECT_EQ(Axis::hourMarks(utcDay(2026, 12, 14, 9), utcDay(2026, 12, 14, 11), utc, 4, kEn).front().at, utcDay(2026, 12, 14, 9));
  EXPECT_TRUE(Axis::hourMarks(utcDay(2026, 12, 14, 9.1), utcDay(2026, 12, 14, 9.9), utc, 4, kEn).empty());
}

}  // namespace axis_tests
}  // namespace
}  // namespace qx::app
