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
  EXPECT_EQ(parseIso8601("2023-11-14T23:13:20+01:00"), 1700000000.0);
  EXPECT_EQ(parseIso8601("2023-11-14T22:13:20.5Z"), 1700000000.5);
  for (const char* bad : {"", "2023-11-14", "2023-11-14 22:13:20Z", "2023-13-14T22:13:20Z", "2023-11-14T22:13:20",
                          "2023-11-14T22:13:20Zjunk", "2023-11-14T22:13:20.Z"})
    EXPECT_FALSE(parseIso8601(bad).has_value()) << bad;
}

TEST(DateTests, ReferenceEpochConversion) {
  EXPECT_EQ(dateFromReferenceSeconds(0), 978307200.0);
  EXPECT_EQ(referenceSecondsFromDate(1700000000.0), 1700000000.0 - 978307200.0);
}

}  // namespace
}  // namespace qx
