/*
 * Checks the conversion between a Date, counted in seconds from 1970-01-01T00:00:00Z, and its ISO
 * 8601 text, in both directions. A time that can't be written comes back as an empty string and a
 * refused text as an empty optional, so failure is tested through those two results. The last test
 * moves between that epoch and the one at 2001-01-01.
 */
#include <gtest/gtest.h>

#include "Foundation/Date.h"

namespace qx {
namespace {

TEST(DateTests, IsoTextRoundTripsWholeSeconds) {
  struct Row {
    Date date;
    const char* text;
  };
  const Row rows[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1700000000, "2023-11-14T22:13:20Z"},
      {kReferenceDateOffset, "2001-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(iso8601(row.date), row.text);
    EXPECT_EQ(parseIso8601(row.text), row.date) << row.text;
  }
  // Fractions are cut towards the past.
  EXPECT_EQ(iso8601(1700000000.999), "2023-11-14T22:13:20Z");
}

TEST(DateTests, ParsesOffsetsAndFractionsAndRefusesJunk) {
  // 23:13:20 one hour ahead of UTC is 22:13:20Z, so the offset is subtracted to reach 1700000000.
  EXPECT_EQ(parseIso8601("2023-11-14T23:13:20+01:00"), 1700000000.0);
  EXPECT_EQ(parseIso8601("2023-11-14T22:13:20.5Z"), 1700000000.5);
  for (const char* bad : {"", "2023-11-14", "2023-11-14 22:13:20Z", "2023-13-14T22:13:20Z", "2023-11-14T22:13:20",
                          "2023-11-14T22:13:20Zjunk", "2023-11-14T22:13:20.Z"})
    EXPECT_FALSE(parseIso8601(bad).has_value()) << bad;
}

TEST(DateTests, DaysThatDoNotExistAreNotDates) {
  // 1900 divides by 100 but not by 400, so it has no February 29, while 2000 below has one.
  for (const char* bad : {"2023-02-30T00:00:00Z", "2023-02-29T00:00:00Z", "1900-02-29T12:00:00Z",
                          "2023-04-31T00:00:00Z", "2023-11-31T23:59:59+01:00"})
    EXPECT_FALSE(parseIso8601(bad).has_value()) << bad;
  // The last day of each month, leap days included, still reads.
  EXPECT_EQ(parseIso8601("2024-02-29T00:00:00Z"), 1709164800.0);
  EXPECT_EQ(parseIso8601("2000-02-29T00:00:00Z"), 951782400.0);
  EXPECT_EQ(parseIso8601("2023-12-31T00:00:00Z"), 1703980800.0);
}

// The limits are exact to the second: 253402300799 is the last second of year 9999 and one more
// has no text. 9.3e18 lies just over 2^63, about 9.22e18, past a signed 64-bit integer.
TEST(DateTests, TimesOutsideTheFourDigitYearsHaveNoText) {
  // Written texts must read back, and a float that no integer holds is never converted.
  for (double far : {1e300, -1e300, 253402300800.0, -62167219201.0, 9.3e18})
    EXPECT_EQ(iso8601(far), "") << far;
  EXPECT_EQ(iso8601(253402300799.0), "9999-12-31T23:59:59Z");
  EXPECT_EQ(iso8601(-62167219200.0), "0000-01-01T00:00:00Z");
  EXPECT_EQ(parseIso8601("9999-12-31T23:59:59Z"), 253402300799.0);
  EXPECT_EQ(parseIso8601("0000-01-01T00:00:00Z"), -62167219200.0);
}

TEST(DateTests, ReferenceEpochConversion) {
  EXPECT_EQ(dateFromReferenceSeconds(0), 978307200.0);
  EXPECT_EQ(referenceSecondsFromDate(1700000000.0), 1700000000.0 - 978307200.0);
}

}  // namespace
}  // namespace qx
