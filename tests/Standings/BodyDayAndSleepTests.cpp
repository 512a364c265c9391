/*
 * Checks how raw body samples become a day's list of pulses, and how sleep intervals become the
 * hours slept in one night. The pulse tests hand literal samples to BodyPulses::make and compare
 * the kept pulses, so bucket time, mean and order are pinned together. The sleep tests take the
 * night from SleepNight::window first and then give that same interval to SleepNight::hours, which
 * cuts the sleep to it and merges overlaps. Times are seconds since 1970, and the tests share no
 * mutable state.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/BodyDay.h"
#include "Standings/BodyPulses.h"
#include "Standings/SleepNight.h"

namespace qx {
namespace {

using Kind = Pulse::Kind;

// A bucket boundary: 1,750,000,200 is a multiple of 300.
constexpr Date kBucket = 1'750'000'200;

TEST(BodyDayMake, HeartSamplesCountAtRestBelow20StepsInTheTenMinutesAround) {
  struct Case {
    const char* name;
    std::vector<BodyDay::StepSample> steps;
    bool kept;
  };
  const Date at = kBucket + 60;
  // An interval that only partly overlaps the ten minutes counts with its whole sum. In the second
  // case 8 steps run to at + 400, past the window's end at at + 300, and still 12 + 8 = 20 drops
  // the sample. The limit itself is excluded: 19.9 keeps it.
  const Case cases[] = {
      {"no step data", {}, true},
      {"steps summing exactly 20", {{at - 200, at - 100, 12}, {at + 100, at + 400, 8}}, false},
      {"steps summing 19.9", {{at - 200, at - 100, 11.9}, {at + 100, at + 400, 8}}, true},
      {"an interval ending exactly 300 s before", {{at - 900, at - 300, 500}}, true},
      {"an interval starting exactly 300 s after", {{at + 300, at + 900, 500}}, true},
      {"an interval ending just inside the window", {{at - 900, at - 299, 500}}, false},
  };
  for (const Case& c : cases) {
    const BodyDay day = BodyPulses::make({{at, 64}}, c.steps, {}, {});
    EXPECT_EQ(day.pulses.size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST(BodyDayMake, FiveMinuteBucketsHrvAndRestingPulsesInTimeOrder) {
  // Two samples 4 minutes apart in one bucket give one pulse at its middle with their mean.
  const BodyDay same = BodyPulses::make({{kBucket + 10, 60}, {kBucket + 250, 70}}, {}, {}, {});
  EXPECT_EQ(same.pulses, (std::vector<Pulse>{{kBucket + 150, Kind::heartRate, 65, std::nullopt}}));

  // The same spacing across a bucket boundary gives two.
  const BodyDay straddling = BodyPulses::make({{kBucket - 120, 60}, {kBucket + 120, 70}}, {}, {}, {});
  // The sample at kBucket − 120 belongs to the bucket that starts at kBucket − 300, whose middle
  // is kBucket − 150.
  EXPECT_EQ(straddling.pulses, (std::vector<Pulse>{{kBucket - 150, Kind::heartRate, 60, std::nullopt},
                                                   {kBucket + 150, Kind::heartRate, 70, std::nullopt}}));

  // HRV at a bucket's middle comes after the heart rate; resting heart rates are the
  // store's own samples, not the heart samples at rest.
  const BodyDay day = BodyPulses::make({{kBucket + 100, 58}, {kBucket + 700, 90}}, {{kBucket + 600, kBucket + 800, 300}},
                                    {{kBucket + 150, 48}, {kBucket - 3600, 51}}, {{kBucket - 7200, 54}});
  // The heart sample of 90 is missing because the 300 steps start 100 s before it. The sample at
  // kBucket + 100 stays, since its window ends at kBucket + 400, before those steps. HRV keeps its
  // own time: kBucket − 3600 is a bucket's start, not its middle.
  EXPECT_EQ(day.pulses, (std::vector<Pulse>{{kBucket - 7200, Kind::restingHeartRate, 54, std::nullopt},
                                            {kBucket - 3600, Kind::hrv, 51, std::nullopt},
                                            {kBucket + 150, Kind::heartRate, 58, std::nullopt},
                                            {kBucket + 150, Kind::hrv, 48, std::nullopt}}));
}

// Days before the 5th work through a negative offset, so day 3 is the base minus 172,800 s. Plain
// arithmetic is enough because UTC has no clock changes.
Date utcTime(int day, int hour, int minute = 0) {
  // 2025-03-05 00:00 UTC is 1,741,132,800.
  return 1'741'132'800.0 + (day - 5) * 86'400.0 + hour * 3'600.0 + minute * 60.0;
}

TEST(SleepNight, HoursInsideTheNightBeforeADay) {
  const Calendar utc = Calendar::utc();
  const DateInterval night = SleepNight::window(utcTime(5, 15), utc);
  EXPECT_EQ(night, (DateInterval{utcTime(4, 18), utcTime(5, 12)}));

  struct Case {
    const char* name;
    std::vector<DateInterval> intervals;
    std::optional<double> hours;
  };
  // Sleep that misses the window gives no value at all, not 0 hours, so a night without data can
  // be told from a short one. Merging does not depend on input order: 23:00 to 03:00 and 02:00 to
  // 06:00 make 7 hours either way, not 8.
  const Case cases[] = {
      {"no intervals", {}, std::nullopt},
      {"only outside the window", {{utcTime(5, 13), utcTime(5, 14)}, {utcTime(4, 10), utcTime(4, 11)}}, std::nullopt},
      {"ending exactly at 18:00 the evening before", {{utcTime(4, 15), utcTime(4, 18)}}, std::nullopt},
      {"22:00 to 06:30", {{utcTime(4, 22), utcTime(5, 6, 30)}}, 8.5},
      {"overlap counted once", {{utcTime(4, 23), utcTime(5, 3)}, {utcTime(5, 2), utcTime(5, 6)}}, 7},
      {"overlap in reverse order", {{utcTime(5, 2), utcTime(5, 6)}, {utcTime(4, 23), utcTime(5, 3)}}, 7},
      {"one inside another", {{utcTime(4, 23), utcTime(5, 6)}, {utcTime(5, 1), utcTime(5, 2)}}, 7},
      {"touching", {{utcTime(4, 23), utcTime(5, 1)}, {utcTime(5, 1), utcTime(5, 3)}}, 4},
      {"apart", {{utcTime(4, 23), utcTime(5, 1)}, {utcTime(5, 2), utcTime(5, 3)}}, 3},
      {"cut at noon", {{utcTime(5, 10), utcTime(5, 14)}}, 2},
      {"cut at 18:00 the evening before", {{utcTime(4, 15), utcTime(4, 19)}}, 1},
      {"containing the window", {{utcTime(3, 0), utcTime(6, 0)}}, 18},
  };
  for (const Case& c : cases) EXPECT_EQ(SleepNight::hours(c.intervals, night), c.hours) << c.name;
}

TEST(SleepNight, TheNightSpans18HoursOnTheDayClocksMoveForward) {
  // Berlin moves from 02:00 to 03:00 on 2025-03-30; its midnight is 2025-03-29 23:00 UTC.
  const Calendar berlin("Europe/Berlin");
  const Date midnight = 1'743'289'200;
  // The window is measured in elapsed time from local midnight. Twelve hours after it the Berlin
  // clock already shows 13:00; ending at noon on the clock would leave only 17 hours.
  const DateInterval night = SleepNight::window(midnight + 10 * 3'600, berlin);
  EXPECT_EQ(night, (DateInterval{midnight - 6 * 3'600, midnight + 12 * 3'600}));
  EXPECT_EQ(SleepNight::hours({{midnight - 86'400, midnight + 86'400}}, night), 18);
}

}  // namespace
}  // namespace qx
