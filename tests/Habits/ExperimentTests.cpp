// Random-day tests of an adopted rule: the schedule drawn from the rule and start day, the
// days it covers, and the judged difference of daily results with its range.

#include "Habits/Experiments.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/SplitMix64.h"
#include "Foundation/TextHash.h"
#include "Standings/TripFixtures.h"

namespace qx {
namespace {
namespace experiment_tests {  // the file's own names, apart from its folder's in the unity build

constexpr Date kMonday = 1'699'833'600.0;  // 2023-11-13 00:00 UTC
constexpr double kDay = 86400;

TEST(Experiment, SeedAndGeneratorKnownAnswers) {
  EXPECT_EQ(fnv1aHash("a"), 0xaf63dc4c8601ec8cULL);
  SplitMix64 generator(0);
  EXPECT_EQ(generator.next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(generator.next(), 0x6e789e6aa1b965f4ULL);
}

TEST(Experiment, PlanIsStableAndEachWeekdayHalfOn) {
  const Calendar berlin("Europe/Berlin");
  const auto plan = Experiments::plan(2, "base.pricestop", kMonday + 15 * 3600, berlin);
  EXPECT_EQ(plan.start, kMonday - 3600) << "the start of the local day";
  // The key's date is the UTC date of that instant: the day before for a trader east of UTC.
  EXPECT_EQ(plan.seed, fnv1aHash("base.pricestop|2023-11-12"));
  ASSERT_EQ(plan.on.size(), 14u);
  for (std::size_t day = 0; day < 7; ++day) EXPECT_NE(plan.on[day], plan.on[day + 7]) << day;
  EXPECT_EQ(plan, Experiments::plan(2, "base.pricestop", kMonday + 20 * 3600, berlin));
  EXPECT_NE(plan.seed, Experiments::plan(2, "base.timestop", kMonday, berlin).seed);
  EXPECT_NE(plan.seed, Experiments::plan(2, "base.pricestop", kMonday + kDay, berlin).seed);
  EXPECT_EQ(Experiment::lengths, (std::array<int, 4>{2, 4, 6, 8}));

  // Odd counts per weekday: the extra week falls to on or off, never more.
  for (std::size_t day = 0; day < 7; ++day) {
    auto three = Experiments::schedule(21, 42);
    int on = three[day] + three[day + 7] + three[day + 14];
    EXPECT_TRUE(on == 1 || on == 2) << day;
  }
}

TEST(Experiment, DaysOfTheScheduleAndItsEndAcrossATimeChange) {
  const Calendar berlin("Europe/Berlin");
  const Date beforeChange = 1'711'062'000.0;  // 2024-03-22 00:00 in Berlin; clocks go forward on the 31st
  const auto plan = Experiments::plan(2, "r", beforeChange + 3600, berlin);
  EXPECT_EQ(plan.end() - plan.start, 14 * 86400.0);
  EXPECT_EQ(plan.dayNumber(plan.start - 1, berlin), std::nullopt);
  EXPECT_TRUE(plan.isOn(plan.start - 1, berlin));
  EXPECT_FALSE(plan.isOffDay(plan.start - 1, berlin));
  // The last local day begins 13 calendar days in, an hour short of 13 × 86,400 seconds.
  const Date lastDay = plan.start + 13 * kDay - 3600;
  EXPECT_EQ(plan.dayNumber(lastDay, berlin), 13u);
  EXPECT_EQ(plan.dayNumber(lastDay + kDay, berlin), std::nullopt);
  EXPECT_EQ(plan.isOffDay(lastDay, berlin), !plan.on[13]);
}

AdoptedRule testedRule(std::vector<bool> on) {
  auto rule = AdoptedRule::make("r", RuleSpec::PriceStop{0.1}, std::nullopt, "Price stop", {}, kMonday);
  rule.experiment = Experiment{kMonday, std::move(on), 7};
  return rule;
}

RoundTrip trip(Date open, double result) {
  static int serial = 0;
  return test::closedTrip(open, result, 3600, "0x" + std::to_string(++serial));
}

TEST(Experiment, AMoveToAnotherZoneMovesNoDayOfTheTest) {
  const Calendar berlin("Europe/Berlin");
  const Calendar newYork("America/New_York");
  // Planned on a Monday in Berlin: its first day began at 23:00 UTC, Sunday 18:00 in New York.
  const auto plan = Experiments::plan(2, "r", kMonday + 15 * 3600, berlin);
  ASSERT_EQ(plan.start, kMonday - 3600);
  // Read once in Berlin, then again after the trader moved to New York: every moment of
  // the test, and the hours around it, falls on the same day of the test as before.
  for (Date at = plan.start - 6 * 3600; at < plan.end() + 6 * 3600; at += 1800) {
    ASSERT_EQ(plan.dayNumber(at, newYork), plan.dayNumber(at, berlin)) << at;
    ASSERT_EQ(plan.isOffDay(at, newYork), plan.isOffDay(at, berlin)) << at;
  }
  // So the judged days and the trades on them stand as they were.
  auto rule = AdoptedRule::make("r", RuleSpec::PriceStop{0.1}, std::nullopt, "Price stop", {}, kMonday);
  rule.experiment = plan;
  std::vector<RoundTrip> trips;
  for (int day = 0; day < 10; ++day) trips.push_back(trip(plan.start + day * kDay + 3600, plan.on[day] ? 10 : -5));
  const Date now = plan.start + 10 * kDay + 7200;
  ASSERT_TRUE(Experiments::result(rule, trips, berlin, now));
  EXPECT_EQ(Experiments::result(rule, trips, newYork, now), Experiments::result(rule, trips, berlin, now));

  // The zone travels with the test; a test stored before it did keeps counting in the
  // calendar it is read with, as it always has, and so does one of a zone unknown here.
  nlohmann::json stored = plan;
  EXPECT_EQ(stored["timeZone"], "Europe/Berlin");
  EXPECT_EQ(stored.get<Experiment>(), plan);
  stored.erase("timeZone");
  const auto older = stored.get<Experiment>();
  EXPECT_EQ(older.timeZone, std::nullopt);
  const Date tuesdayMorningInNewYork = kMonday + kDay + 15 * 3600;  // 10:00 there, 16:00 in Berlin
  EXPECT_EQ(older.dayNumber(tuesdayMorningInNewYork, berlin), 1u);
  EXPECT_EQ(older.dayNumber(tuesdayMorningInNewYork, newYork), 2u);
  Experiment unknown = plan;
  unknown.timeZone = "Mars/Olympus_Mons";
  EXPECT_EQ(unknown.dayNumber(tuesdayMorningInNewYork, newYork), 2u);
  EXPECT_EQ(plan.dayNumber(tuesdayMorningInNewYork, newYork), 1u);
}

TEST(Experiments, ResultNeedsCompletedOnAndOffDays) {
  const Calendar utc = Calendar::utc();
  auto rule = testedRule({true, false, true, false});
  EXPECT_FALSE(Experiments::result(rule, {}, utc, kMonday + 3600)) << "first day: nothing completed";
  EXPECT_FALSE(Experiments::result(rule, {}, utc, kMonday + kDay + 3600)) << "only an on day completed";
  EXPECT_FALSE(Experiments::result(AdoptedRule{}, {}, utc, kMonday));

  std::vector<RoundTrip> trips{trip(kMonday + 3600, 10), trip(kMonday + kDay + 3600, -30),
                               trip(kMonday + 2 * kDay + 3600, -40)};  // -40 is on a day not yet completed
  auto result = Experiments::result(rule, trips, utc, kMonday + 2 * kDay + 7200);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->daysOn, 1);
  EXPECT_EQ(result->daysOff, 1);
  EXPECT_EQ(result->difference, 40);
  EXPECT_LE(result->low, 40);
  EXPECT_GE(result->high, 40);
  EXPECT_EQ(result->followed, 0.5) << "today's trade counts here; the -40 broke the stop";
  EXPECT_FALSE(result->done);
  EXPECT_TRUE(Experiments::result(rule, trips, utc, kMonday + 4 * kDay)->done) << "exactly at the end";

  // Equal day results: the width is 4, so both bounds stay within 4 of the difference.
  auto flat = Experiments::result(testedRule({true, false, true, false, true, false, true}), {}, utc, kMonday + 8 * kDay);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->difference, 0);
  EXPECT_GE(flat->low, -4);
  EXPECT_LE(flat->high, 4);
  EXPECT_FALSE(flat->followed);
  EXPECT_FALSE((ExperimentResult{1, 1, 0, -3, 5, std::nullopt, false}).excludesZero());
  EXPECT_TRUE((ExperimentResult{1, 1, 0, 0.5, 9, std::nullopt, false}).excludesZero());
}

}  // namespace experiment_tests
}  // namespace
}  // namespace qx
