// The day's standing summary and the frame of one rule's standing, the manual stop, the
// session status and what the live watch has to read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/JsonCoding.h"
#include "Records/AdoptedRule.h"
#include "Records/ManualStop.h"
#include "Records/RuleProgram.h"
#include "Standings/Session.h"
#include "Standings/Standing.h"
#include "TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace standings_core_tests {

using test::closedTrip;
using test::openTrip;

// 2024-11-18 00:00 UTC.
constexpr Date kDay = 1'731'888'000;
// Dates count in seconds, so hours, minutes and whole days are added to them as plain numbers
// throughout.
constexpr Date kHour = 3'600;

// Builds a rule around any kind of spec. Only the first text of the advice is filled, because the
// reminder lines are taken from it, and kDay is passed as the rule's date.
AdoptedRule rule(std::string id, RuleSpec spec, std::string advice = "Rule: keep to it.") {
  return AdoptedRule::make(std::move(id), std::move(spec), std::nullopt, "", Advice{std::move(advice), "", ""}, kDay);
}

// Pairs a hand-written state with a rule that is a ten-minute cooldown whatever the state says.
// Nothing is evaluated here, so the summary tests depend on the given state, id and trips alone,
// with an empty line and no gauge.
Standing standingOf(std::string id, Standing::State state, std::vector<RoundTrip> trips = {}) {
  return Standing{rule(std::move(id), RuleSpec::Cooldown{600}), state, "", std::move(trips), std::nullopt};
}

// Reads the ids in the order the summary left them, which lets a test check the ranking in one
// comparison.
std::vector<std::string> ids(const StandingSummary& summary) {
  std::vector<std::string> result;
  for (const auto& standing : summary.each) result.push_back(standing.id());
  return result;
}

class StandingsSummaryTest : public ::testing::Test {
 protected:
  // Noon UTC on kDay. Stops and waits in these tests count as running or ended by comparison with
  // this moment.
  const Date now = kDay + 12 * kHour;
};

// The kind of state decides before its end time does: the stop until 18:00 sets the overall state
// although the wait runs on to 20:00.
TEST_F(StandingsSummaryTest, StopBeatsALaterWaitAndTheManualStopJoinsTheStops) {
  auto summary = Standings::summary({standingOf("wait", Standing::Wait{kDay + 20 * kHour}),
                                     standingOf("stop", Standing::Stop{kDay + 18 * kHour})},
                                    kDay, now, std::nullopt);
  EXPECT_EQ(summary.overall, StandingSummary::Overall{StandingSummary::Stop{kDay + 18 * kHour}});
  EXPECT_EQ(ids(summary), (std::vector<std::string>{"stop", "wait"}));
  EXPECT_EQ(summary.asOf, kDay);
  EXPECT_FALSE(summary.manual);

  // Set at 11:00 and ending at 23:00, this stop holds at noon. Among stops the latest end wins, so
  // 18:00, 21:00 and 23:00 give 23:00.
  const ManualStop manual{kDay + 11 * kHour, kDay + 23 * kHour};
  summary = Standings::summary({standingOf("a", Standing::Stop{kDay + 18 * kHour}),
                                standingOf("b", Standing::Stop{kDay + 21 * kHour})},
                               kDay, now, manual);
  EXPECT_EQ(summary.overall, StandingSummary::Overall{StandingSummary::Stop{kDay + 23 * kHour}});
  // The summary also hands back the manual stop that holds, apart from the merged overall state,
  // and it adds no entry of its own to the standings.
  EXPECT_EQ(summary.manual, manual);

  // No rules at all: the manual stop alone decides.
  EXPECT_EQ(Standings::summary({}, kDay, now, manual).overall,
            StandingSummary::Overall{StandingSummary::Stop{kDay + 23 * kHour}});
  // With neither rules nor a manual stop the result is clear, so an empty list is valid input.
  EXPECT_EQ(Standings::summary({}, kDay, now, std::nullopt).overall, StandingSummary::Overall{StandingSummary::Clear{}});
}

TEST_F(StandingsSummaryTest, ThroughTheRulesAStopBeatsALaterWait) {
  // A $300 loss closed at 10:00: the daily stop holds until tomorrow, the two-day cooldown
  // waits longer, and the reminder stays last.
  const std::vector<RoundTrip> trips{closedTrip(kDay + 9 * kHour, -300, kHour)};
  // The rules are handed over in the reverse of the expected ranking, so the order checked below
  // can only come from sorting.
  const std::vector<AdoptedRule> rules{rule("fees", RuleSpec::FeeCap{5}), rule("cool", RuleSpec::Cooldown{2 * 86'400}),
                                       rule("day", RuleSpec::DailyStop{200})};
  // This stop ends at 23:00, an hour before the daily stop does at midnight, so it must not
  // shorten the overall stop.
  const ManualStop manual{kDay + 11 * kHour, kDay + 23 * kHour};
  // The reading time of the trades, 11:00, is passed apart from the current time, 12:00. The first
  // comes back as asOf, while the second decides what still holds.
  auto summary = Standings::now(rules, trips, kDay + 11 * kHour, Calendar::utc(), now, manual);
  EXPECT_EQ(summary.overall, StandingSummary::Overall{StandingSummary::Stop{kDay + 86'400}});
  EXPECT_EQ(ids(summary), (std::vector<std::string>{"day", "cool", "fees"}));
  // The cooldown counts from the close at 10:00 and not from the opening at 09:00, so two days
  // later it ends at 10:00 as well.
  EXPECT_EQ(summary.each[1].state, Standing::State{Standing::Wait{kDay + 10 * kHour + 2 * 86'400}});
  EXPECT_EQ(summary.asOf, kDay + 11 * kHour);
  EXPECT_EQ(summary.manual, manual);
}

TEST_F(StandingsSummaryTest, AManualStopThatDoesNotHoldAddsNothing) {
  // The first stop begins one second after now and the second ends exactly at now. The end is
  // exclusive, so neither holds, and the wait until 20:00 stays the overall state.
  for (const auto& manual : {ManualStop{now + 1, kDay + 23 * kHour}, ManualStop{kDay, now}}) {
    auto summary = Standings::summary({standingOf("wait", Standing::Wait{kDay + 20 * kHour})}, kDay, now, manual);
    EXPECT_FALSE(summary.manual) << manual.setAt;
    EXPECT_EQ(summary.overall, StandingSummary::Overall{StandingSummary::Wait{kDay + 20 * kHour}}) << manual.setAt;
  }
}

TEST_F(StandingsSummaryTest, WaitsAndStopsThatHaveEndedHoldNothingBack) {
  // A kind may hand back a wait whose end has already come; it has no time left to wait.
  auto summary = Standings::summary({standingOf("stop", Standing::Stop{now}), standingOf("wait", Standing::Wait{now - 60}),
                                     standingOf("act", Standing::Act{}, {openTrip(kDay)})},
                                    kDay, now, std::nullopt);
  // The stop ending exactly at now counts as over, like the wait that ended a minute ago. The next
  // state in rank, the act on one open trip, therefore becomes the overall one.
  EXPECT_EQ(summary.overall, StandingSummary::Overall{StandingSummary::Act{1}});
  // An ended wait must not hide a running one of the same rank, even when it comes first in the
  // list.
  summary = Standings::summary({standingOf("old", Standing::Wait{now - 60}), standingOf("new", Standing::Wait{now + 60})},
                               kDay, now, std::nullopt);
  EXPECT_EQ(summary.overall, StandingSummary::Overall{StandingSummary::Wait{now + 60}});
}

TEST_F(StandingsSummaryTest, ActCountsDistinctTripsAndSettlingClearsIt) {
  const auto shared = openTrip(kDay + kHour);
  const auto other = openTrip(kDay + 2 * kHour);
  // Two rules name the same trip and a third names none. Counting by trip id gives 1, where adding
  // up the lists would give 2 and counting rules 3.
  auto summary = Standings::summary({standingOf("time", Standing::Act{}, {shared}), standingOf("price", Standing::Act{}, {shared}),
                                     standingOf("empty", Standing::Act{})},
                                    kDay, now, std::nullopt);
  EXPECT_EQ(summary.overall, StandingSummary::Overall{StandingSummary::Act{1}});

  // Settling takes the given trip ids out of the count and returns a new summary. One trip minus
  // one leaves nothing to act on, so the overall state falls to clear, while the standings and
  // asOf stay as they were.
  auto settled = summary.settling({shared.id()});
  EXPECT_EQ(settled.overall, StandingSummary::Overall{StandingSummary::Clear{}});
  EXPECT_EQ(settled.each, summary.each);
  EXPECT_EQ(settled.asOf, summary.asOf);

  summary = Standings::summary({standingOf("time", Standing::Act{}, {shared, other})}, kDay, now, std::nullopt);
  // Two trips minus one settled leave 1. An id that matches no trip is ignored, so the count stays
  // at 2.
  EXPECT_EQ(summary.settling({shared.id()}).overall, StandingSummary::Overall{StandingSummary::Act{1}});
  EXPECT_EQ(summary.settling({"unknown"}).overall, StandingSummary::Overall{StandingSummary::Act{2}});

  // Only an act overall is counted again.
  auto stopped = Standings::summary({standingOf("stop", Standing::Stop{now + 60}), standingOf("time", Standing::Act{}, {shared})},
                                    kDay, now, std::nullopt);
  // The stop sets the overall state here, so settling the trip under the lower-ranked act returns
  // an equal summary.
  EXPECT_EQ(stopped.settling({shared.id()}), stopped);
}

TEST_F(StandingsSummaryTest, RankOrderKeepsTheRulesOrderWithinARank) {
  // The list is mixed so that each rank has to move. The two clear standings must keep their given
  // order, which takes a stable sort, and reminders come after clear although both leave the day
  // free.
  auto summary = Standings::summary(
      {standingOf("note", Standing::Reminder{}), standingOf("clear1", Standing::Clear{}),
       standingOf("caution", Standing::Caution{}), standingOf("act", Standing::Act{}),
       standingOf("wait", Standing::Wait{now + 60}), standingOf("clear2", Standing::Clear{}),
       standingOf("stop", Standing::Stop{now + 60})},
      kDay, now, std::nullopt);
  EXPECT_EQ(ids(summary), (std::vector<std::string>{"stop", "wait", "act", "caution", "clear1", "clear2", "note"}));

  // Caution and reminders never change the overall state.
  summary = Standings::summary({standingOf("caution", Standing::Caution{}), standingOf("note", Standing::Reminder{})}, kDay,
                               now, std::nullopt);
  EXPECT_EQ(summary.overall, StandingSummary::Overall{StandingSummary::Clear{}});
}

TEST(StandingFrame, KindsWithoutALiveMeasureGiveTheirAdvicesFirstSentence) {
  // The label up to the colon is dropped, the next letter is capitalised and the text ends with
  // its first sentence. The trade that lost $10 leaves no mark: the state is a plain reminder
  // without trips or gauge.
  auto standing = Standings::standing(rule("fees", RuleSpec::FeeCap{5}, "Fee cap: skip trades whose fees pass $5. It adds up."),
                                      {closedTrip(kDay, -10)}, Calendar::utc(), kDay + kHour, std::nullopt);
  EXPECT_EQ(standing.state, Standing::State{Standing::Reminder{}});
  EXPECT_EQ(standing.line, "Skip trades whose fees pass $5.");
  EXPECT_TRUE(standing.trips.empty());
  EXPECT_FALSE(standing.gauge);
  EXPECT_EQ(standing.rule.id, "fees");
}

TEST(StandingFrame, AnOffDayOfATestRestsARuleThatWatchesNoPositions) {
  const auto calendar = Calendar::utc();
  auto session = rule("session", RuleSpec::SessionTrades{3, 1'800});
  // The schedule starts the day before kDay, and its entries stand for consecutive days: the day
  // before is on, kDay is off and the day after is on.
  session.experiment = Experiment{kDay - 86'400, {true, false, true}, 7};
  const std::vector<RoundTrip> trips{openTrip(kDay + kHour)};

  // This rule is judged by the day of the reading: on the off day it is clear and names no trips,
  // although one is open.
  auto offDay = Standings::standing(session, trips, calendar, kDay + 2 * kHour, std::nullopt);
  EXPECT_EQ(offDay.state, Standing::State{Standing::Clear{}});
  EXPECT_EQ(offDay.line, "Today is an off day of your test.");
  EXPECT_TRUE(offDay.trips.empty());

  // On days and days outside the schedule the rule is evaluated as usual.
  for (Date now : {kDay + 86'400 + kHour, kDay + 5 * 86'400}) {
    // Only the line is compared, because the state on these days depends on the rule's own
    // measure. The first moment is 01:00 on the next on day, the second lies after the three
    // scheduled days.
    EXPECT_NE(Standings::standing(session, trips, calendar, now, std::nullopt).line, offDay.line) << now;
  }
}

// Unlike the session rule, this one does not rest on an off day. Each position is judged by the
// day it was opened, so the exclusion stays with the trip on later days too.
TEST(StandingFrame, ARuleThatWatchesPositionsLeavesOutThoseOpenedOnAnOffDay) {
  const auto calendar = Calendar::utc();
  auto timeStop = rule("time", RuleSpec::TimeStop{3'600});
  timeStop.experiment = Experiment{kDay - 86'400, {true, false, true}, 7};
  const auto onDay = openTrip(kDay - 86'400 + kHour);
  const auto offDay = openTrip(kDay + kHour);
  // Opened four days before the schedule begins, so the test has no say over it and it counts.
  const auto before = openTrip(kDay - 5 * 86'400);
  const std::vector<RoundTrip> trips{onDay, offDay, before};

  // On the off day itself, on the next on day and after the schedule alike.
  for (Date now : {kDay + 12 * kHour, kDay + 86'400 + 12 * kHour, kDay + 4 * 86'400}) {
    auto standing = Standings::standing(timeStop, trips, calendar, now, std::nullopt);
    EXPECT_EQ(standing.state, Standing::State{Standing::Act{}}) << now;
    std::vector<std::string> named;
    for (const auto& trip : standing.trips) named.push_back(trip.id());
    // Both lists are sorted before comparing, so the check is on which trips are named and not on
    // their order.
    std::sort(named.begin(), named.end());
    std::vector<std::string> expected{onDay.id(), before.id()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(named, expected) << now;
  }
  // Without a test every position counts.
  timeStop.experiment.reset();
  // With the schedule gone, the trip opened on the off day is named again, which shows that
  // nothing else had excluded it.
  EXPECT_EQ(Standings::standing(timeStop, trips, calendar, kDay + 12 * kHour, std::nullopt).trips.size(), 3u);
}

TEST(StandingFrame, ABreakEvenTradeIsALossAndTheLatestLossCounts) {
  const auto cooldown = rule("cool", RuleSpec::Cooldown{kHour});
  const Date now = kDay + 12 * kHour;
  // Returns the state alone, so that each case below differs only in its trades.
  auto standingAfter = [&](std::vector<RoundTrip> trips) {
    return Standings::standing(cooldown, trips, Calendar::utc(), now, std::nullopt).state;
  };
  // Opened at 11:00 and closed at 11:30 with a result of zero, the trade starts a one-hour
  // cooldown that ends at 12:30, thirty minutes from now. One cent of gain starts none.
  EXPECT_EQ(standingAfter({closedTrip(now - kHour, 0, 30 * 60)}), Standing::State{Standing::Wait{now + 30 * 60}});
  EXPECT_FALSE(std::holds_alternative<Standing::Wait>(standingAfter({closedTrip(now - kHour, 0.01, 30 * 60)})));
  // Two losses: the one closed last sets the wait, whatever the order of opening.
  EXPECT_EQ(standingAfter({closedTrip(now - 3 * kHour, -5, 2 * kHour + 50 * 60), closedTrip(now - 2 * kHour, -5, kHour)}),
            Standing::State{Standing::Wait{now + 50 * 60}});
  // A trade closed after `now` is not yet known.
  EXPECT_FALSE(std::holds_alternative<Standing::Wait>(standingAfter({closedTrip(now - 60, -5, 120)})));
}

TEST(StandingsWording, MomentNamesAndReminders) {
  // The expected texts are English, so the locale has to be set before the first time is formatted
  // and stay in force until the test ends.
  test::LocaleScope english;
  const auto calendar = Calendar::utc();
  const Date now = kDay + 9 * kHour;
  const Date at = 15 * kHour + 12 * 60;
  const auto time = Standings::timeOfDay(kDay + at, calendar);
  // Only the digits of 15:12 on a twelve-hour clock are checked. The cases below build on the
  // formatted text itself, whatever surrounds those digits.
  EXPECT_NE(time.find("3:12"), std::string::npos) << time;
  EXPECT_EQ(Standings::moment(kDay + at, now, calendar), time);
  // The next calendar day gets a word, while later days and also yesterday get a date. The moment
  // on kDay is already more than six hours ahead of now, yet it stays a bare time because the day
  // is the same.
  EXPECT_EQ(Standings::moment(kDay + 86'400 + at, now, calendar), time + " tomorrow");
  EXPECT_EQ(Standings::moment(kDay + 2 * 86'400 + at, now, calendar), time + " on Nov 20");
  EXPECT_EQ(Standings::moment(kDay - 86'400 + at, now, calendar), time + " on Nov 17");

  EXPECT_EQ(Standings::names({}), "");
  EXPECT_EQ(Standings::names({"WIF"}), "WIF");
  EXPECT_EQ(Standings::names({"WIF", "BONK"}), "WIF and BONK");
  // Commas separate the names except before the last, which is joined with "and" and no comma.
  EXPECT_EQ(Standings::names({"WIF", "BONK", "PEPE"}), "WIF, BONK and PEPE");

  EXPECT_EQ(Standings::reminder("Daily stop: stop for the day after a $200 loss. It protects the week."),
            "Stop for the day after a $200 loss.");
  // The colon comes after 53 characters, too far in to close a label, so the text before it is
  // kept and only the second sentence is cut.
  const std::string longLabel = "A label that runs on far longer than forty characters: keep it. Then more.";
  EXPECT_EQ(Standings::reminder(longLabel), "A label that runs on far longer than forty characters: keep it.");
  // Without a full stop the whole text after the label is the sentence, and no punctuation is
  // added.
  EXPECT_EQ(Standings::reminder("Cooldown: wait after a loss"), "Wait after a loss");
  // Nine of the twelve bytes are kept. A sentence can thus end without an ASCII full stop, and the
  // cut falls between multi-byte characters.
  EXPECT_EQ(Standings::reminder("\xE5\x86\xB7\xE9\x9D\x99\xE3\x80\x82\xE5\x86\x8D"), "\xE5\x86\xB7\xE9\x9D\x99\xE3\x80\x82");

  // A limit of zero gives a share of 0 instead of a division by zero. Above the limit the share is
  // not capped: 5 of 4 is 1.25.
  EXPECT_EQ((Gauge{5, 0, Gauge::Unit::trades, true}.share()), 0);
  EXPECT_EQ((Gauge{5, 4, Gauge::Unit::trades, true}.share()), 1.25);
}

class ManualStopTest : public ::testing::Test {
 protected:
  // Berlin is off UTC and changes its clocks, so a day boundary worked out in UTC or from a fixed
  // day length would show up as a wrong end.
  const Calendar berlin{"Europe/Berlin"};
};

TEST_F(ManualStopTest, HoldsFromItsStartUntilItsEnd) {
  // The start is included and the end is not. A stop whose end equals its start therefore holds at
  // no moment, not even at its start.
  const ManualStop stop{kDay, kDay + kHour};
  EXPECT_TRUE(stop.holds(kDay));
  EXPECT_TRUE(stop.holds(kDay + kHour - 1));
  EXPECT_FALSE(stop.holds(kDay + kHour));
  EXPECT_FALSE(stop.holds(kDay - 1));
  EXPECT_FALSE((ManualStop{kDay, kDay}.holds(kDay)));

  // Ending a stop can only bring its end forward. Two hours in, the stop is already over and comes
  // back equal; one minute in, its end moves to that minute and the start stays.
  EXPECT_EQ(stop.ended(kDay + 2 * kHour), stop);
  const auto ended = stop.ended(kDay + 60);
  EXPECT_EQ(ended, (ManualStop{kDay, kDay + 60}));
  EXPECT_TRUE(ended.holds(kDay + 59));
  EXPECT_FALSE(ended.holds(kDay + 60));
}

TEST_F(ManualStopTest, TodayRunsToTheNextLocalMidnight) {
  // 2024-11-18 23:59:30 in Berlin (UTC+1).
  const Date lateEvening = kDay + 23 * kHour - kHour + 59 * 60 + 30;
  EXPECT_EQ(ManualStop::today(lateEvening, berlin), (ManualStop{lateEvening, lateEvening + 30}));

  struct Case {
    Date localMidnight;  // the start of a day on which the clocks change
    double dayLength;
  };
  // One day has 23 hours and the other 25. Adding a fixed 86,400 seconds to local midnight would
  // put the end an hour off in either case.
  for (const auto& day : {Case{1'711'839'600, 23 * kHour}, Case{1'729'980'000, 25 * kHour}}) {
    const auto stop = ManualStop::today(day.localMidnight + 10 * kHour, berlin);
    EXPECT_EQ(stop.until, day.localMidnight + day.dayLength) << day.localMidnight;
    EXPECT_EQ(stop.setAt, day.localMidnight + 10 * kHour);
  }
}

TEST_F(ManualStopTest, TodayEndsEvenWhereTheCalendarCannotFormTheNextDay) {
  // Beyond the calendar's range the next day cannot be formed; one elapsed day stands in.
  const Date farOff = 2e14;
  const auto stop = ManualStop::today(farOff, Calendar::utc());
  // The stop still gets an end after its start, so it holds when it is set instead of being empty
  // or endless.
  EXPECT_EQ(stop.until, farOff + 86'400);
  EXPECT_TRUE(stop.holds(farOff));
}

TEST_F(ManualStopTest, LineTellsWhenTheStopWasSetInTheCalendarsZone) {
  test::LocaleScope english;
  // Set at 14:20 UTC, which is 15:20 in Berlin, so the line has to show 3:20 and not 2:20.
  const ManualStop stop{kDay + 14 * kHour + 20 * 60, kDay + 23 * kHour};
  EXPECT_EQ(stop.line(berlin), "You set a stop at " + Standings::timeOfDay(stop.setAt, berlin) + ".");
  EXPECT_NE(stop.line(berlin).find("3:20"), std::string::npos) << stop.line(berlin);
}

TEST_F(ManualStopTest, CodingKeepsSecondsSince2001) {
  // The reference offset is taken off when writing and added back when reading. The half second
  // must survive the round trip.
  const ManualStop stop{kReferenceDateOffset + 100, kReferenceDateOffset + 200.5};
  const nlohmann::json coded = stop;
  EXPECT_EQ(coded.dump(), R"({"setAt":100.0,"until":200.5})");
  EXPECT_EQ(coded.get<ManualStop>(), stop);
}

}  // namespace standings_core_tests
}  // namespace
}  // namespace qx
