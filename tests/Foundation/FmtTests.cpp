/*
 * Pins the exact text that the Fmt functions give for money, numbers, durations, days and lists,
 * and the values its rounding helpers pick. Most tests build rows of formatted and expected text
 * and hand them to one helper that compares them. The locale is passed explicitly in those rows,
 * so they don't depend on the process-wide current locale; the tests that do change that locale
 * save it first and put it back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"

namespace qx {
namespace {

constexpr const char* kEn = "en_US";

// The expected text is only a pointer, so it must outlive the expectRows call. A literal does, and
// so does c_str() of a temporary made in the argument list, which lives until the call's full
// expression ends.
struct TextRow {
  std::string actual;
  const char* expected;
};

// A failure is reported at this one line for every row, so the two printed texts are what identify
// the row. The check isn't fatal, and later rows still run.
void expectRows(std::initializer_list<TextRow> rows) {
  for (const auto& row : rows) EXPECT_EQ(row.actual, row.expected);
}

TEST(FmtTests, Money) {
  expectRows({
      {Fmt::usd(99.994, kEn), "$99.99"},
      {Fmt::usd(100, kEn), "$100"},
      {Fmt::usd(1234.56, kEn), "$1,235"},
      {Fmt::usd(0, kEn), "$0.00"},
      {Fmt::usd(-0.004, kEn), "$0.00"},  // rounds to no cents: no sign
      {Fmt::usd(-12.5, kEn), "\u2212$12.50"},
      {Fmt::usd(-250, kEn), "\u2212$250"},
      {Fmt::zeroUSD(kEn), "$0"},
  });
  // The amount that gets a sign is never "−$0.00": its half cent rounds up to a cent.
  EXPECT_EQ(Fmt::usd(-0.005, kEn), "\u2212$0.01");
  // Every other amount keeps the currency's own rounding, halves to even.
  expectRows({
      {Fmt::usd(0.125, kEn), "$0.12"},
      {Fmt::usd(2.345, kEn), "$2.34"},
      {Fmt::usd(-2.345, kEn), "\u2212$2.34"},
      {Fmt::usd(0.005, kEn), "$0.00"},
      {Fmt::usd(250.5, kEn), "$250"},
      {Fmt::price(0.12345, kEn), "$0.1234"},
  });
  // The locale decides separators and placement.
  EXPECT_EQ(Fmt::usd(1234.56, "de_DE"), "1.235\u00a0$");
  // A signed amount carries "+" from half a cent up; its digits are usd's.
  expectRows({
      {Fmt::signedUSD(0.005, kEn), "+$0.00"},
      {Fmt::signedUSD(0.004, kEn), "$0.00"},
      {Fmt::signedUSD(-0.005, kEn), "\u2212$0.01"},
      {Fmt::signedUSD(2.345, kEn), "+$2.34"},
      {Fmt::signedUSD(150, kEn), "+$150"},
  });
}

// The second argument counts decimals for fixed but significant digits for significant, whose flag
// turns on the compact form: 1234567 at four digits is 1.235M. Rounding can lengthen a number, as
// 999999 becomes 1,000,000.
TEST(FmtTests, FixedAndSignificantNumbers) {
  expectRows({
      {Fmt::fixed(1234.5, 1, kEn), "1,234.5"},
      {Fmt::fixed(-2.25, 1, kEn), "\u22122.2"},  // halves to even, with the minus sign
      {Fmt::fixed(59.6, 0, kEn), "60"},
      {Fmt::fixed(1234.5, 1, "de_DE"), "1.234,5"},
      {Fmt::significant(999999, 4, false, kEn), "1,000,000"},
      {Fmt::significant(1234567, 4, true, kEn), "1.235M"},
      {Fmt::significant(0.0123456, 4, false, kEn), "0.01235"},
      {Fmt::significant(1234567, 4, true, "de_DE"), "1,235\u00a0Mio."},
  });
}

// Coins keep three significant digits, so 1234.5 shows as 1,230. Percentages take a fraction and
// show at most one decimal, dropped once the rounded value reaches 10: 0.0998 is 9.98% and shows
// as 10%. The flag asks for a sign; without it coin still shows a minus, but pct drops it.
TEST(FmtTests, CoinsAndPercentages) {
  expectRows({
      {Fmt::coin(0, true, kEn), "0"},
      {Fmt::coin(-2.5, false, kEn), "\u22122.5"},
      {Fmt::coin(3, true, kEn), "+3"},
      {Fmt::coin(1234.5, false, kEn), "1,230"},
      {Fmt::coin(0.0012345, false, kEn), "0.00123"},
      {Fmt::pct(-0.05, false, kEn), "5%"},
      {Fmt::pct(-0.05, true, kEn), "\u22125%"},
      {Fmt::pct(0.0002, true, kEn), "0%"},
      {Fmt::pct(-0.0002, true, kEn), "0%"},
      {Fmt::pct(0.099, false, kEn), "9.9%"},
      {Fmt::pct(0.0998, false, kEn), "10%"},
      {Fmt::pct(0.045, true, kEn), "+4.5%"},
      {Fmt::pct(0.0402, false, kEn), "4%"},
      {Fmt::pct(0.097, false, kEn), "9.7%"},
      {Fmt::pct(0.256, false, kEn), "26%"},
      {Fmt::pct(0.0006, false, kEn), "0.1%"},
  });
}

// A cap is compact with two significant digits. A price under a dollar in size shows up to four
// significant digits, so tiny prices stay readable; zero and prices from $1 up read as usd writes
// them.
TEST(FmtTests, CapsAndPrices) {
  expectRows({
      {Fmt::cap(1234567, kEn), "$1.2M"},
      {Fmt::cap(45000, kEn), "$45K"},
      {Fmt::cap(2.5e9, kEn), "$2.5B"},
      {Fmt::cap(950, kEn), "$950"},
      {Fmt::price(0.5, kEn), "$0.5"},
      {Fmt::price(0.0000123456, kEn), "$0.00001235"},
      {Fmt::price(1, kEn), Fmt::usd(1, kEn).c_str()},
      {Fmt::price(0, kEn), "$0.00"},
      {Fmt::price(250, kEn), "$250"},
      {Fmt::price(-0.5, kEn), "\u2212$0.5"},
  });
}

// The unit is chosen before rounding: 3599 seconds is still under an hour, so 59.98 minutes reads
// "60 minutes" and not "1 hour". Hours and days keep one decimal, and 1.25 days goes up to 1.3,
// unlike the halves to even of fixed.
TEST(FmtTests, Durations) {
  expectRows({
      {Fmt::duration(45, kEn), "45 seconds"},
      {Fmt::duration(1, kEn), "1 second"},
      {Fmt::duration(59.6, kEn), "60 seconds"},
      {Fmt::duration(720, kEn), "12 minutes"},
      {Fmt::duration(3599, kEn), "60 minutes"},
      {Fmt::duration(5400, kEn), "1.5 hours"},
      {Fmt::duration(7200, kEn), "2 hours"},
      {Fmt::duration(86400, kEn), "1 day"},
      {Fmt::duration(3 * 86400, kEn), "3 days"},
      {Fmt::duration(1.25 * 86400, kEn), "1.3 days"},
  });
}

TEST(FmtTests, DaysInTheCalendarsZone) {
  EXPECT_EQ(Fmt::day(1709640000, Calendar::utc(), kEn), "Mar 5");  // 2024-03-05 12:00 UTC
  // 23:30 UTC on the 5th is already the 6th in Berlin.
  EXPECT_EQ(Fmt::day(1709681400, Calendar::utc(), kEn), "Mar 5");
  // Berlin is one hour ahead in early March, so 23:30 UTC is 00:30 on the next day there.
  EXPECT_EQ(Fmt::day(1709681400, Calendar("Europe/Berlin"), kEn), "Mar 6");
}

TEST(FmtTests, CurrentLocaleIsUsedWhenNoneIsGiven) {
  // The current locale is shared by the whole process. Without the restore below, later tests that
  // pass no locale would format in the one left here.
  const std::string saved = Fmt::currentLocale();
  Fmt::setCurrentLocale("de_DE");
  EXPECT_EQ(Fmt::usd(1234.56), "1.235\u00a0$");
  Fmt::setCurrentLocale(kEn);
  EXPECT_EQ(Fmt::usd(1234.56), "$1,235");
  Fmt::setCurrentLocale(saved);
}

TEST(FmtTests, AndLists) {
  expectRows({
      {Fmt::conjunction({}, kEn), ""},
      {Fmt::conjunction({"No chasing"}, kEn), "No chasing"},
      {Fmt::conjunction({"No chasing", "Cap size"}, kEn), "No chasing and Cap size"},
      {Fmt::conjunction({"A", "B", "C"}, kEn), "A, B, and C"},
      {Fmt::conjunction({"A", "B", "C", "D"}, kEn), "A, B, C, and D"},
      // A name that repeats stays twice; names are never read as patterns.
      {Fmt::conjunction({"{0}", "{0}"}, kEn), "{0} and {0}"},
  });
  // Another locale's own word, and the current locale when none is given.
  EXPECT_EQ(Fmt::conjunction({"A", "B", "C"}, "de_DE"), "A, B und C");
  const std::string saved = Fmt::currentLocale();
  Fmt::setCurrentLocale(kEn);
  EXPECT_EQ(Fmt::conjunction({"A", "B"}), "A and B");
  Fmt::setCurrentLocale(saved);
}

TEST(FmtTests, NiceSteps) {
  EXPECT_EQ(Fmt::niceUSD(0), 0);
  EXPECT_EQ(Fmt::niceUSD(-3), 0);
  EXPECT_EQ(Fmt::niceUSD(std::numeric_limits<double>::quiet_NaN()), 0);
  // Amounts round to two significant digits: 1234 is 12.34 hundreds and gives 1200. The comparison
  // allows a few units in the last place.
  EXPECT_DOUBLE_EQ(Fmt::niceUSD(1234), 1200);
  EXPECT_DOUBLE_EQ(Fmt::niceUSD(0.0567), 0.057);
  EXPECT_DOUBLE_EQ(Fmt::niceUSD(95), 95);
  EXPECT_DOUBLE_EQ(Fmt::niceUSD(1250), 1300);  // halves away from zero

  // Durations go up to the next step, never below 30 seconds; 1e8 exceeds the top step and is held
  // at 31536000, which is 365 days.
  EXPECT_EQ(Fmt::niceDuration(30), 30);
  EXPECT_EQ(Fmt::niceDuration(30.01), 60);
  EXPECT_EQ(Fmt::niceDuration(0), 30);
  EXPECT_EQ(Fmt::niceDuration(15552000), 15552000);
  EXPECT_EQ(Fmt::niceDuration(1e8), 31536000);

  EXPECT_EQ(Fmt::nicePct(0.6), 0.6);
  EXPECT_EQ(Fmt::nicePct(0.61), 0.75);
  EXPECT_EQ(Fmt::nicePct(0.06), 0.075);
  // A hair of floating-point error above a step must not push the value on to the next one.
  EXPECT_EQ(Fmt::nicePct(0.1 + 1e-12), 0.1);
}

}  // namespace
}  // namespace qx
