#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "RuleBooks/Adoption.h"
#include "Trades/DayMark.h"
#include "TripSupport.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using testing_trips::trip;

constexpr double kHour = 3600;

// New York, around the spring clock change: 2024-03-10 is 23 hours long.
const Calendar kNewYork("America/New_York");
constexpr Date kYesterday = 1'710'046'800;  // 2024-03-10 00:00 EST
constexpr Date kNow = 1'710'131'400;        // 2024-03-11 00:30 EDT, 23.5 hours later

CheckIn checkIn(std::string name, const std::vector<const RoundTrip*>& judged,
                const std::vector<const RoundTrip*>& breaks = {}) {
  CheckIn result;
  result.rule.name = std::move(name);
  for (const RoundTrip* trip : judged) result.judged.insert(trip->id());
  for (const RoundTrip* trip : breaks) result.breaks.push_back({*trip, std::nullopt});
  return result;
}

class DayMarks : public ::testing::Test {
 protected:
  test::LocaleScope english_;

  // Closed yesterday (b just before the short day's end), still open, opened yesterday and
  // closed today, closed yesterday but never judged, closed the day before yesterday.
  const RoundTrip a = trip("A", kYesterday + 1 * kHour, kYesterday + 2 * kHour, 5);
  const RoundTrip b = trip("B", kYesterday + 3 * kHour, kYesterday + 22.8 * kHour, -5);
  const RoundTrip c = trip("C", kYesterday + 4 * kHour, kYesterday + 5 * kHour, 1);
  const RoundTrip open = trip("O", kYesterday + 1 * kHour, std::nullopt, 0);
  const RoundTrip overnight = trip("N", kYesterday + 22 * kHour, kNow - 20 * 60, -1);
  const RoundTrip unjudged = trip("U", kYesterday + 6 * kHour, kYesterday + 7 * kHour, -9);
  const RoundTrip older = trip("P", kYesterday - 30 * kHour, kYesterday - 20 * kHour, -3);
  const std::vector<RoundTrip> trips{a, b, c, open, overnight, unjudged, older};
};

TEST_F(DayMarks, YesterdayCountsTheJudgedTripsThatClosedThenAndTheRulesTheyBroke) {
  const std::vector<CheckIn> checkIns{
      checkIn("No chasing", {&a, &b, &c, &open, &overnight, &older}, {&a, &open, &overnight, &older}),
      checkIn("Quiet hours", {&c}),             // judged, kept: adds no name
      checkIn("Cap size", {&a, &b}, {&a}),      // a broke a second rule
      checkIn("Late stop", {&b}, {&older}),     // a break from another day adds nothing
      checkIn("Unused", {&unjudged}, {}),
  };
  const std::vector<CheckIn> withoutUnused(checkIns.begin(), checkIns.end() - 1);
  const auto mark = DayMark::yesterday(withoutUnused, trips, kNewYork, kNow);
  ASSERT_TRUE(mark);
  // The calendar start of yesterday, not the day that holds 24 hours ago (2024-03-09).
  EXPECT_EQ(mark->day, kYesterday);
  EXPECT_EQ(mark->tripIDs, (std::set<std::string>{a.id(), b.id(), c.id()}));
  EXPECT_EQ(mark->trades, 3);
  EXPECT_EQ(mark->broke, std::set<std::string>{a.id()});
  EXPECT_EQ(mark->rules, (std::vector<std::string>{"No chasing", "Cap size"}));
  EXPECT_FALSE(mark->kept());
  EXPECT_EQ(mark->line(), "Yesterday: 1 of your 3 trades broke No chasing and Cap size.");

  // Same answer whatever the order of the trips; the unjudged trip counts once judged.
  std::vector<RoundTrip> reversed(trips.rbegin(), trips.rend());
  EXPECT_EQ(DayMark::yesterday(withoutUnused, reversed, kNewYork, kNow), mark);
  EXPECT_EQ(DayMark::yesterday(checkIns, trips, kNewYork, kNow)->trades, 4);
}

TEST_F(DayMarks, NoMarkWithoutAJudgedTripClosedYesterday) {
  struct Row {
    const char* name;
    std::vector<CheckIn> checkIns;
  };
  const std::vector<Row> rows{
      {"no follow-ups", {}},
      {"trades closed but none judged", {checkIn("No chasing", {&older})}},
      {"only open and overnight trips judged", {checkIn("No chasing", {&open, &overnight}, {&open, &overnight})}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(DayMark::yesterday(row.checkIns, trips, kNewYork, kNow));
  }
  // The trip opened yesterday and closed today belongs to today's mark.
  const auto today = DayMark::yesterday({checkIn("No chasing", {&overnight})}, trips, kNewYork, kNow + 24 * kHour);
  ASSERT_TRUE(today);
  EXPECT_EQ(today->tripIDs, std::set<std::string>{overnight.id()});
}

TEST_F(DayMarks, YesterdayStartsAtItsFirstMomentWhereMidnightIsSkipped) {
  // Santiago skips from 00:00 to 01:00 on 2024-09-08, so that day starts at 01:00; the day
  // before it still starts at midnight.
  const Calendar santiago("America/Santiago");
  const Date noonSkippedDay = 1'725'811'200;  // 2024-09-08 12:00 −03
  const Date sept7Start = 1'725'681'600;      // 2024-09-07 00:00 −04
  const RoundTrip t = trip("S", sept7Start + 2 * kHour, sept7Start + 16 * kHour, 1);
  const auto mark = DayMark::yesterday({checkIn("No chasing", {&t})}, {t}, santiago, noonSkippedDay);
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->day, sept7Start);
  EXPECT_TRUE(mark->kept());
}

TEST_F(DayMarks, ByCloseDayIsFalseForADayWithABreakWhateverTheOrder) {
  const RoundTrip k1 = trip("K1", kYesterday + 1 * kHour, kYesterday + 8 * kHour, 1);
  const RoundTrip k2 = trip("K2", kYesterday + 2 * kHour, kYesterday + 9 * kHour, 1);
  const RoundTrip x = trip("X", kYesterday + 3 * kHour, kYesterday + 10 * kHour, -1);
  const RoundTrip early = trip("E", kYesterday - 30 * kHour, kYesterday - 20 * kHour, 1);
  const std::vector<CheckIn> checkIns{
      checkIn("No chasing", {&k1, &x, &early, &open, &overnight}, {&open}),
      checkIn("Cap size", {&k2, &x}, {&x}),
  };
  // Every order of the first four, the rest after them.
  std::vector<RoundTrip> dayTrips{early, k1, k2, x, open, overnight, unjudged};
  const auto bySymbol = [](const RoundTrip& l, const RoundTrip& r) { return l.symbol < r.symbol; };
  const std::map<Date, bool> expected{
      {kYesterday - 24 * kHour, true},    // the day before: its one judged trip kept
      {kYesterday, false},                // k1, k2 kept, x broke
      {kNewYork.startOfDay(kNow), true},  // the overnight trip, judged and kept
  };
  do {
    EXPECT_EQ(DayMark::byCloseDay(checkIns, dayTrips, kNewYork), expected);
  } while (std::next_permutation(dayTrips.begin(), dayTrips.begin() + 4, bySymbol));
  EXPECT_TRUE(DayMark::byCloseDay({}, dayTrips, kNewYork).empty());
}

TEST_F(DayMarks, LineSaysHowTheTradesKeptTheRules) {
  struct Row {
    std::int64_t trades;
    std::set<std::string> broke;
    std::vector<std::string> rules;
    const char* text;
  };
  const std::vector<Row> rows{
      {1, {}, {}, "Yesterday: your trade followed your rules."},
      {2, {}, {}, "Yesterday: all 2 of your trades followed your rules."},
      {1, {"t1"}, {"No chasing"}, "Yesterday: your trade broke No chasing."},
      {3, {"t1"}, {"A", "B"}, "Yesterday: 1 of your 3 trades broke A and B."},
      {2, {"t1", "t2"}, {"A", "B", "C"}, "Yesterday: 2 of your 2 trades broke A, B, and C."},
      // A rule name is inserted as written, never read as markup or a format.
      {2, {"t1"}, {"^[%lld trade](inflect: true) %@"}, "Yesterday: 1 of your 2 trades broke ^[%lld trade](inflect: true) %@."},
  };
  for (const Row& row : rows) {
    DayMark mark;
    mark.day = kYesterday;
    mark.trades = row.trades;
    for (std::int64_t n = 1; n <= row.trades; ++n) mark.tripIDs.insert("t" + std::to_string(n));
    mark.broke = row.broke;
    mark.rules = row.rules;
    EXPECT_EQ(mark.line(), row.text);
  }
}

}  // namespace
}  // namespace qx
