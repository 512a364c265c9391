/*
 * Pins a schedule that tells which string keys are due for another look at a given moment. record
 * takes what a look found, or that it failed, stores the key's next time from its interval and
 * returns the keys whose id differs from the last one known; due then reads those stored times.
 * The caller passes the current time in seconds, so the tests choose it freely and wait on no
 * clock.
 */
#include "PreTrade/ProbeSchedule.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using Look = ProbeSchedule::Look;
constexpr Date kNow = 1'800'000'000;

TEST(ProbeSchedule, DueKeysWithinTheTolerance) {
  ProbeSchedule schedule;
  // A key with no stored time is due at once, and the answer keeps the caller's order and repeats.
  EXPECT_EQ(schedule.due({"b", "a", "b"}, kNow), (std::vector<std::string>{"b", "a", "b"}));

  // Interval 5 puts "edge" exactly 5 s ahead; 5.001 s puts "late" just past the tolerance.
  schedule.record({{"edge", Look::found("x")}, {"late", Look::found("x")}, {"past", Look::found("x")}},
                  {}, {{"edge", 5}, {"late", 5.001}, {"past", 60}}, kNow);
  EXPECT_EQ(schedule.due({"late", "edge", "past", "new"}, kNow), (std::vector<std::string>{"edge", "new"}));
  EXPECT_EQ(schedule.due({"late", "edge", "past"}, kNow + 61), (std::vector<std::string>{"late", "edge", "past"}));
}

TEST(ProbeSchedule, KeylessIntervals) {
  // The interval grows by 60 s a unit and is held at 60 s below one: 3 gives 180, while 0 and −2
  // give 60.
  for (const auto& [n, seconds] : std::vector<std::pair<long long, double>>{{0, 60}, {1, 60}, {-2, 60}, {3, 180}}) {
    EXPECT_EQ(ProbeSchedule::keyless(n), seconds) << n;
  }
}

TEST(ProbeSchedule, RecordMovesTheNextTimeAndReportsChangedIds) {
  struct Case {
    const char* name;
    Look look;
    std::map<std::string, std::optional<std::string>> last;
    std::map<std::string, double> every;
    Date next;
    bool changed;
  };
  // A failure waits at least 300 s, so an interval of 60 is raised to 300 while 600 stands. A
  // missing entry in last differs from an entry without an id: finding nothing is a change in the
  // first case and none in the second.
  const std::vector<Case> cases = {
      {"failed, short interval", Look::failed(), {}, {{"k", 60}}, kNow + 300, false},
      {"failed, long interval", Look::failed(), {}, {{"k", 600}}, kNow + 600, false},
      {"found, no last", Look::found("A"), {}, {}, kNow + 60, true},
      {"found, other last", Look::found("A"), {{"k", "B"}}, {}, kNow + 60, true},
      {"found, last without id", Look::found("A"), {{"k", std::nullopt}}, {}, kNow + 60, true},
      {"found, same id", Look::found("A"), {{"k", "A"}}, {}, kNow + 60, false},
      {"found nothing, no last", Look::found(std::nullopt), {}, {}, kNow + 60, true},
      {"found nothing, last without id", Look::found(std::nullopt), {{"k", std::nullopt}}, {}, kNow + 60, false},
      {"found, own interval", Look::found("A"), {{"k", "A"}}, {{"k", 180}}, kNow + 180, false},
  };
  for (const auto& c : cases) {
    ProbeSchedule schedule;
    const auto changed = schedule.record({{"k", c.look}}, c.last, c.every, kNow);
    EXPECT_EQ(changed, c.changed ? std::vector<std::string>{"k"} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(schedule.next().at("k"), c.next) << c.name;
  }
}

TEST(ProbeSchedule, ChangedKeysComeInAscendingOrderAndOthersKeepTheirTimes) {
  ProbeSchedule schedule;
  // A direct call to failed has the same floor: 30 s becomes 300.
  schedule.failed("solana|W", 30, kNow);
  EXPECT_EQ(schedule.next().at("solana|W"), kNow + 300);

  const auto changed = schedule.record({{"base|Z", Look::found("2")}, {"base|A", Look::found("1")}}, {}, {}, kNow + 10);
  EXPECT_EQ(changed, (std::vector<std::string>{"base|A", "base|Z"}));
  EXPECT_EQ(schedule.next().at("solana|W"), kNow + 300);
  EXPECT_EQ(schedule.next().size(), 3U);
}

TEST(ProbeSchedule, LookEquality) {
  EXPECT_EQ(Look::found(std::nullopt), Look::found(std::nullopt));
  EXPECT_EQ(Look::found("a"), Look::found("a"));
  EXPECT_NE(Look::found("a"), Look::found("b"));
  // Finding nothing is still an answer, so it must stay distinct from a failed look.
  EXPECT_NE(Look::found(std::nullopt), Look::failed());
  EXPECT_EQ(Look::failed(), Look::failed());
}

}  // namespace
}  // namespace qx
