// Where local hours end, in zones whose offsets are not whole hours and across time changes.

#include <gtest/gtest.h>

#include <limits>

#include "Foundation/Calendar.h"

namespace qx {
namespace {

constexpr Date kMay1 = 1'714'521'600;  // 2024-05-01 00:00 UTC
constexpr Date kOct27 = 1'729'987'200;  // 2024-10-27 00:00 UTC; Berlin turns 03:00 CEST back to 02:00 CET at 01:00 UTC

TEST(CalendarHours, EndOfTheLocalHour) {
  const struct {
    const char* zone;
    Date date;
    Date end;
  } cases[] = {
      {"UTC", kMay1 + 10 * 3'600 + 20 * 60 + 30.5, kMay1 + 11 * 3'600},
      {"UTC", kMay1 + 11 * 3'600, kMay1 + 12 * 3'600},  // at the turn: the next one
      {"Asia/Kolkata", kMay1 + 4 * 3'600 + 45 * 60, kMay1 + 5 * 3'600 + 30 * 60},  // 10:15 local, +05:30
      {"Asia/Kathmandu", kMay1, kMay1 + 15 * 60},  // 05:45 local, +05:45
      // The hour from 02:00 happens twice in Berlin that night; each ends an hour after it began.
      {"Europe/Berlin", kOct27 + 30 * 60, kOct27 + 3'600},
      {"Europe/Berlin", kOct27 + 3'600 + 30 * 60, kOct27 + 2 * 3'600},
  };
  for (const auto& c : cases) EXPECT_EQ(Calendar(c.zone).endOfHour(c.date), c.end) << c.zone << " " << c.date;
  EXPECT_EQ(Calendar::utc().endOfHour(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(Calendar::utc().endOfHour(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

}  // namespace
}  // namespace qx
