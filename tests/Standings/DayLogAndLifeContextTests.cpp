/*
 * Checks how a calendar day becomes a log key, how scored trades and sleep or mood logs are joined
 * on that key, and how the result reads as a note. Most cases go one way: tradesOn or closedTrip
 * builds trips, key() files a log under the same text that DayLog::key makes, and
 * LifeContext::report groups the days into buckets. The note test skips the report and starts from
 * a context written by hand, so its wording doesn't depend on the grouping.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Calendar.h"
#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"
#include "Records/DayLog.h"
#include "Standings/LifeContext.h"
#include "TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using test::closedTrip;

// 2025-03-03 00:00 UTC, a Monday.
constexpr Date kMonday = 1'740'960'000;
constexpr double kDay = 86'400;

// Goes through DayLog::key itself, in UTC, so the logs are filed under the keys that a report in
// UTC looks up.
std::string key(int day) { return DayLog::key(kMonday + day * kDay, Calendar::utc()); }

// One instant can fall on two days: 21:00 UTC is still 7 March in New York but already 8 March in
// Tokyo. The last two rows are one second apart and cross from year 1000 to 999, which must keep
// its leading zero.
TEST(DayLogKey, TheDayInTheCalendarsZoneWithPaddedFields) {
  struct Case {
    Date at;
    const char* zone;
    const char* key;
  };
  const Case cases[] = {
      {1'741'381'200, "UTC", "2025-03-07"},         // 2025-03-07 21:00 UTC
      {1'741'381'200, "Asia/Tokyo", "2025-03-08"},  // already 06:00 the next morning there
      {1'741'381'200, "America/New_York", "2025-03-07"},
      {1'746'057'600, "UTC", "2025-05-01"},
      // Before 1582 the calendar's days are Julian ones; the year still has four digits.
      {-30'609'792'000, "UTC", "1000-01-01"},
      {-30'609'792'001, "UTC", "0999-12-31"},
  };
  for (const Case& c : cases) EXPECT_EQ(DayLog::key(c.at, Calendar(c.zone)), c.key) << c.zone << " " << c.at;
}

/// One scored trade on each of the given days, opened at noon.
std::vector<RoundTrip> tradesOn(const std::vector<std::pair<int, double>>& days) {
  std::vector<RoundTrip> trips;
  for (const auto& [day, pnl] : days) trips.push_back(closedTrip(kMonday + day * kDay + 43'200, pnl));
  return trips;
}

// The first group holds five days worth 10 + 20 - 5 + 40 + 15 = 80, so its average is 16. The
// second has only four days and must not appear at all.
TEST(LifeContext, AGroupNeedsFiveDaysAndItsRangeIsSeededByItsLabel) {
  // Days 0 to 4 slept 6.5 hours; days 5 to 8 (four) slept 7.5; no mood logged.
  const auto trips = tradesOn({{0, 10}, {1, 20}, {2, -5}, {3, 40}, {4, 15}, {5, 1}, {6, 2}, {7, 3}, {8, 4}});
  std::map<std::string, DayLog> logs;
  for (int day = 0; day < 9; ++day) logs[key(day)] = DayLog{day < 5 ? 6.5 : 7.5, std::nullopt};

  const auto context = LifeContext::report(trips, logs, Calendar::utc());
  ASSERT_TRUE(context);
  EXPECT_TRUE(context->mood.empty());
  ASSERT_EQ(context->sleep.size(), 1u);
  const auto& bucket = context->sleep[0];
  EXPECT_EQ(bucket.label, "6 to 7 hours");
  EXPECT_EQ(bucket.days, 5);
  EXPECT_DOUBLE_EQ(bucket.average, 16);

  // The totals of 1,000 draws of the days in key order, at 90 %, per day.
  const std::vector<std::vector<double>> days{{10, 20, -5, 40, 15}};
  // One series goes in, so the first range is the one wanted. It describes totals of five days,
  // hence the division by 5 below. Another seed, day order or draw count would give other bounds
  // than the report's.
  const auto range = Stats::bootstrapDraws(days, 1000, fnv1aHash("life|6 to 7 hours"), 0.9).front();
  EXPECT_DOUBLE_EQ(bucket.low, range.low / 5);
  EXPECT_DOUBLE_EQ(bucket.high, range.high / 5);
  EXPECT_LT(bucket.low, bucket.average);
  EXPECT_GT(bucket.high, bucket.average);
  // The seed comes from the label and not from a clock or shared generator, so a second report
  // must be equal, ranges included.
  EXPECT_EQ(LifeContext::report(trips, logs, Calendar::utc()), context);

  // A fifth day makes the second group a bucket too.
  auto more = trips;
  more.push_back(closedTrip(kMonday + 9 * kDay, 5));
  logs[key(9)] = DayLog{7.5, std::nullopt};
  const auto grown = LifeContext::report(more, logs, Calendar::utc());
  ASSERT_TRUE(grown);
  ASSERT_EQ(grown->sleep.size(), 2u);
  EXPECT_EQ(grown->sleep[1].label, "7 to 8 hours");
  // (1 + 2 + 3 + 4 + 5) / 5 = 3.
  EXPECT_DOUBLE_EQ(grown->sleep[1].average, 3);
}

// The lower edge of a sleep group belongs to it: 5.99 is below 6 hours, while 6 is already in "6
// to 7 hours". Mood 3 alone is average, with 0 and 2 below it and 4 and 5 above.
TEST(LifeContext, GroupBoundaries) {
  struct Case {
    DayLog log;
    const char* label;
  };
  const Case cases[] = {
      {{5.99, std::nullopt}, "less than 6 hours"}, {{6, std::nullopt}, "6 to 7 hours"},
      {{7, std::nullopt}, "7 to 8 hours"},          {{8, std::nullopt}, "8 hours or more"},
      {{std::nullopt, 0}, "bad"},                   {{std::nullopt, 2}, "bad"},
      {{std::nullopt, 3}, "average"},               {{std::nullopt, 4}, "good"},
      {{std::nullopt, 5}, "good"},
  };
  const auto trips = tradesOn({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
  for (const Case& c : cases) {
    std::map<std::string, DayLog> logs;
    // The same log on five days is just enough for one bucket, so the label depends on the log
    // alone.
    for (int day = 0; day < 5; ++day) logs[key(day)] = c.log;
    const auto context = LifeContext::report(trips, logs, Calendar::utc());
    ASSERT_TRUE(context) << c.label;
    const auto& buckets = c.log.sleep ? context->sleep : context->mood;
    ASSERT_EQ(buckets.size(), 1u) << c.label;
    EXPECT_EQ(buckets[0].label, c.label);
    EXPECT_TRUE((c.log.sleep ? context->mood : context->sleep).empty()) << c.label;
  }
}

// Counted are 0, 10, 20, 30 and 40, which average 20. A transferred or unmatched trade let in
// would add 1,000 to its day. Filing by the closing day would leave day 0 without a trade, and
// four logged days make no bucket.
TEST(LifeContext, OnlyScoredTradesCountAndOnTheDayTheyWereOpened) {
  std::vector<RoundTrip> trips;
  std::map<std::string, DayLog> logs;
  for (int day = 0; day < 5; ++day) {
    const Date late = kMonday + day * kDay + 82'800;  // 23:00, sold at 01:00 the next day
    trips.push_back(closedTrip(late, 10.0 * day, 7'200));
    RoundTrip transferred = closedTrip(late + 1, 1'000);
    transferred.endedByTransfer = true;
    RoundTrip unmatched = closedTrip(late + 2, 1'000);
    unmatched.unmatchedQty = 0.06;
    trips.push_back(transferred);
    trips.push_back(unmatched);
    trips.push_back(test::openTrip(late + 3));
    logs[key(day)] = DayLog{std::nullopt, 3};
  }
  const auto context = LifeContext::report(trips, logs, Calendar::utc());
  ASSERT_TRUE(context);
  ASSERT_EQ(context->mood.size(), 1u);
  EXPECT_EQ(context->mood[0].days, 5);
  EXPECT_DOUBLE_EQ(context->mood[0].average, 20);

  // Logs only of days without trades give no context at all.
  std::map<std::string, DayLog> idle;
  // Ten days would be plenty for a bucket, so the missing context comes from the missing trades
  // alone.
  for (int day = 10; day < 20; ++day) idle[key(day)] = DayLog{8, 4};
  EXPECT_FALSE(LifeContext::report(trips, idle, Calendar::utc()));
}

// The numbers in a bucket are days, average, low and high. Zero and 0.004 print without a sign,
// 0.005 gets a plus, and 250 drops its cents while 88 keeps them. Losses use the minus sign
// U+2212, not a hyphen.
TEST(LifeContext, TheNoteSaysEachBucketInSignedMoney) {
  test::LocaleScope english;
  // From half a cent up an amount gets its "+", even where it shows as $0.00.
  const LifeContext context{{{"7 to 8 hours", 12, 41.2, 3.1, 88}},
                            {{"bad", 5, -12.5, -30, 0.004}, {"good", 6, 0.005, 0, 250}}};
  const Insight note = context.insight();
  EXPECT_EQ(note.id, "life");
  EXPECT_EQ(note.kind, Insight::Kind::note);
  EXPECT_EQ(note.title, "Your days by sleep and mood");
  EXPECT_EQ(note.detail,
            "After 7 to 8 hours of sleep (12 days): +$41.20 per day on average, ranging from +$3.10 to +$88.00. "
            "On bad mood days (5 days): \u2212$12.50 per day on average, ranging from \u2212$30.00 to $0.00. "
            "On good mood days (6 days): +$0.00 per day on average, ranging from $0.00 to +$250. "
            "This is a fact about your days, not a rule.");
  EXPECT_FALSE(note.impactUSD || note.advice || note.network || note.replay || note.spec);
}

}  // namespace
}  // namespace qx
