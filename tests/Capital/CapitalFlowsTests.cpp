#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Records/CapitalFlows.h"
#include "Records/RoundTrip.h"
#include "Rules/BadDays.h"

namespace qx {
namespace {
namespace capital_flows_tests {  // the file's own names, apart from its folder's in the unity build

// 2023-11-14 22:13:20 UTC.
constexpr Date kStart = 1'700'000'000.0;
constexpr double kDay = 86400;

RoundTrip closedWith(double result, Date closedAt) {
  RoundTrip t;
  t.asset = AssetID{Network::base(), "0xabc"};
  t.openedAt = closedAt - 600;
  t.closedAt = closedAt;
  t.costOfSold = 100;
  t.proceeds = 100 + result;
  return t;
}

TEST(TypicalBadDay, MedianLossOfTheLosingDaysToTwoSignificantDigits) {
  const Calendar utc = Calendar::utc();
  std::vector<RoundTrip> trips = {closedWith(-1234, kStart), closedWith(-5678, kStart + kDay)};
  EXPECT_FALSE(typicalBadDay(trips, utc));  // two bad days are not enough
  trips.push_back(closedWith(500, kStart + 2 * kDay));     // a good day is no bad day
  EXPECT_FALSE(typicalBadDay(trips, utc));
  trips.push_back(closedWith(-2345, kStart + 3 * kDay));
  EXPECT_EQ(typicalBadDay(trips, utc), 2300.0);
  // A day's trips are summed before it is judged: −300 and +100 make a day of −200.
  trips.push_back(closedWith(-300, kStart + 4 * kDay));
  trips.push_back(closedWith(100, kStart + 4 * kDay + 60));
  EXPECT_EQ(typicalBadDay(trips, utc), 1800.0);  // median of 200, 1234, 2345, 5678 is 1789.5
  const auto cents = typicalBadDay(
      {closedWith(-0.25, kStart), closedWith(-0.35, kStart + kDay), closedWith(-0.45, kStart + 2 * kDay)}, utc);
  ASSERT_TRUE(cents);
  EXPECT_DOUBLE_EQ(*cents, 0.35);
}

TEST(TypicalBadDay, DaysAreCutByTheCallersCalendar) {
  // 14:13 and 15:13 UTC fall on one day in UTC; in Tokyo (UTC+9) they are 23:13 and 00:13.
  const std::vector<RoundTrip> trips = {closedWith(-100, kStart - 8 * 3600), closedWith(-100, kStart - 7 * 3600),
                                        closedWith(-100, kStart + 2 * kDay)};
  EXPECT_FALSE(typicalBadDay(trips, Calendar::utc()));
  EXPECT_EQ(typicalBadDay(trips, Calendar("Asia/Tokyo")), 100.0);
}

}  // namespace capital_flows_tests
}  // namespace
}  // namespace qx
