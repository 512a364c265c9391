// The stop words and minutes left, and the alerts made from what changed between two looks:
// standing changes, trades opened during a wait or a stop, broken rules and deposits made
// during a reload wait.
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "Capital/CapitalFixtures.h"
#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Records/AdoptedRule.h"
#include "Records/CapitalFlows.h"
#include "Records/RuleProgram.h"
#include "Records/RuleSpec.h"
#include "Standings/Alerts.h"
#include "Standings/Standing.h"
#include "TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace standing_alerts_tests {

using test::closedTrip;
using test::deposit;
using test::openTrip;

// Checks the alerts that come out of comparing two standing summaries, and the separate ones for
// deposits made during a reload wait. Most tests build a summary for the last look and one for the
// present look, hand both to Alerts::diff with the trades touched in between, and compare the ids
// that come back. Ids carry the kind, the rule and either an end time or a trade, so a list of ids
// pins both content and order. The fixtures hold one English locale, a UTC calendar and fixed
// instants, which keeps titles and times the same on every machine. The last tests cover the stop
// title, the rounding of time left and the reload sentence.
constexpr Date kDay = 1794960000;  // Wednesday 18 November 2026, 00:00 UTC
constexpr Date kHour = 3600;
constexpr Date kMinute = 60;

// Date holds fractions, so the cast is what gives an id whole seconds without decimals. The
// instant must fit a long long; the extreme ends tested further down are never passed here.
std::string secs(Date instant) { return std::to_string(static_cast<long long>(instant)); }

// The defaults give a cooldown of 600 seconds adopted an hour before kDay. Alerts about a broken
// rule quote the first sentence of this advice without its "Cooldown:" label, so changing the text
// changes the expected bodies.
AdoptedRule rule(std::string id, RuleSpec spec = RuleSpec::Cooldown{600}, std::string name = "Cooldown") {
  return AdoptedRule::make(std::move(id), std::move(spec), std::nullopt, std::move(name),
                           Advice{"Cooldown: wait 10 minutes after a loss. It keeps tilt out.", "", ""}, kDay - kHour);
}

// The line is built from the rule's id, so a body such as "cool line" shows which standing an
// alert took its text from.
Standing standing(const AdoptedRule& rule, Standing::State state, std::vector<RoundTrip> trips = {}) {
  return Standing{rule, state, rule.id + " line", std::move(trips), std::nullopt};
}

// asOf is the time of the last read and now is the clock. They may differ, and the during alerts
// depend on asOf: trades opened before it are not announced.
StandingSummary summary(std::vector<Standing> each, Date asOf, Date now,
                        const std::optional<ManualStop>& manual = std::nullopt) {
  return Standings::summary(std::move(each), asOf, now, manual);
}

std::vector<std::string> ids(const std::vector<Alert>& alerts) {
  std::vector<std::string> result;
  for (const Alert& alert : alerts) result.push_back(alert.id);
  return result;
}

class StandingAlerts : public ::testing::Test {
 protected:
  // A member rather than a local, so the locale holds for the whole of each test, including the
  // fixture's own helpers.
  test::LocaleScope english;
  const Calendar utc = Calendar::utc();
  const AdoptedRule cool = rule("cool");
  // A rule none of the trades here break.
  const AdoptedRule other = rule("other", RuleSpec::TimeStop{kDay}, "Daily stop");
  const Date now = kDay + 14 * kHour + 30 * kMinute;

  // Both rules are passed in each call, even if a summary has a standing for just one of them. The
  // trips argument is the full history used to find broken rules; left empty, as in most tests, it
  // yields no broke alerts.
  std::vector<Alert> diff(const StandingSummary& before, const StandingSummary& after,
                          const std::vector<RoundTrip>& newTrips = {}, const std::vector<RoundTrip>& closedTrips = {},
                          const std::vector<RoundTrip>& trips = {}, std::optional<Date> at = std::nullopt) {
    // A default argument can't read a non-static member, so the missing time arrives as nullopt
    // and becomes the fixture's 14:30 here.
    return Alerts::diff(before, after, newTrips, closedTrips, {cool, other}, trips, utc, at.value_or(now));
  }
};

TEST(AlertsChanges, NewAndClosedInTheOrderOfTheNewList) {
  const RoundTrip a = openTrip(kDay + kHour);
  const RoundTrip b = openTrip(kDay + 2 * kHour);
  // Same opening time as b but now closed with a result. The two must be matched as one trade
  // although their contents differ, or bClosed would be reported as new.
  const RoundTrip bClosed = closedTrip(kDay + 2 * kHour, 5);
  const RoundTrip c = closedTrip(kDay + 3 * kHour, 5);
  const RoundTrip d = closedTrip(kDay + 4 * kHour, -5);

  // With nothing known before, c counts as new although it is already closed. Closed is kept for
  // trades that were seen open earlier.
  auto fromNothing = Alerts::changes({}, {a, c});
  EXPECT_EQ(fromNothing.newTrips, (std::vector<RoundTrip>{a, c}));
  EXPECT_TRUE(fromNothing.closed.empty());

  // b closed since; c was closed already; a stays open; d is first seen already closed.
  auto later = Alerts::changes({a, b, c}, {d, c, bClosed, a});
  EXPECT_EQ(later.newTrips, (std::vector<RoundTrip>{d}));
  EXPECT_EQ(later.closed, (std::vector<RoundTrip>{bClosed}));
}

TEST_F(StandingAlerts, NoPreviousSummaryOnlyRemembers) {
  const auto after = summary({standing(cool, Standing::Wait{kDay + 15 * kHour})}, now, now);
  // Called directly because the fixture's helper takes a summary and can't pass nullopt. The wait
  // and the trade opened inside it would both be worth an alert if there were an earlier summary.
  EXPECT_TRUE(Alerts::diff(std::nullopt, after, {openTrip(now)}, {}, {cool}, {openTrip(now)}, utc, now).empty());
}

TEST_F(StandingAlerts, AWaitAlertsOncePerEnd) {
  const Date three = kDay + 15 * kHour;
  const auto clear = summary({standing(cool, Standing::Clear{})}, now, now);
  const auto wait = summary({standing(cool, Standing::Wait{three})}, now, now);
  const auto alerts = diff(clear, wait);
  ASSERT_EQ(alerts.size(), 1u);
  // The end is part of the id, which is what lets the same wait stay quiet while a moved end
  // counts as a new alert.
  EXPECT_EQ(alerts[0].id, "wait|cool|" + secs(three));
  EXPECT_EQ(alerts[0].kind, Alert::Kind::wait);
  EXPECT_EQ(alerts[0].title, "Wait 30 minutes");
  EXPECT_EQ(alerts[0].body, "cool line");
  EXPECT_FALSE(alerts[0].tripID);
  EXPECT_EQ(alerts[0].level, Alert::Level::active);

  EXPECT_TRUE(diff(wait, wait).empty());
  // The end moves from 15:00 to 15:30 while the rule stays in a wait. Unlike a stop, that is told
  // again, under the new end.
  const auto later = summary({standing(cool, Standing::Wait{three + 30 * kMinute})}, now, now);
  EXPECT_EQ(ids(diff(wait, later)), (std::vector<std::string>{"wait|cool|" + secs(three + 30 * kMinute)}));
}

TEST_F(StandingAlerts, AnEndBeyondAnyCalendarGivesNoAlert) {
  // A stored rule with a window of 1e20 seconds, or an end that is not a number: no id can
  // be written for it, so no alert is made (and nothing overflows).
  const auto clear = summary({standing(cool, Standing::Clear{})}, now, now);
  for (const Date end : {1e20, -1e20, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(diff(clear, summary({standing(cool, Standing::Wait{end})}, now, now)).empty()) << end;
    EXPECT_TRUE(diff(clear, summary({standing(cool, Standing::Stop{end})}, now, now)).empty()) << end;
    // The other direction matters too: a clear alert writes the end of the earlier wait into its
    // id, so an unusable end must be caught in the old summary as well.
    EXPECT_TRUE(diff(summary({standing(cool, Standing::Wait{end})}, now, now), clear).empty()) << end;
  }
}

TEST_F(StandingAlerts, AStopAlertsWhenItBeginsNotWhenItsEndMoves) {
  const Date six = kDay + 18 * kHour;
  const auto clear = summary({standing(cool, Standing::Clear{})}, now, now);
  const auto stop = summary({standing(cool, Standing::Stop{six})}, now, now);
  const auto alerts = diff(clear, stop);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "stop|cool|" + secs(six));
  EXPECT_EQ(alerts[0].title, Alerts::done(six, utc, now));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // keeps the check above from passing with an unexpected wording that both sides share.
  EXPECT_EQ(alerts[0].title.rfind("Stop until ", 0), 0u) << alerts[0].title;

  // The end moves from 18:00 to 20:00 and nothing is said, since the trader was already stopped at
  // the last look.
  EXPECT_TRUE(diff(stop, summary({standing(cool, Standing::Stop{kDay + 20 * kHour})}, now, now)).empty());
  // A wait that turns into a stop is a new stop.
  EXPECT_EQ(ids(diff(summary({standing(cool, Standing::Wait{six})}, now, now), stop)),
            (std::vector<std::string>{"stop|cool|" + secs(six)}));
}

TEST_F(StandingAlerts, AnEndedWaitClearsOnlyWhenNothingElseHoldsTheTraderBack) {
  const Date three = kDay + 15 * kHour;
  // The second rule starts clear, so whatever it does in the later summaries is a change of its
  // own and can be told apart from the ended wait.
  const auto waiting = summary({standing(cool, Standing::Wait{three}), standing(other, Standing::Clear{})}, now, now);

  const auto clear = diff(waiting, summary({standing(cool, Standing::Clear{}), standing(other, Standing::Clear{})}, now, now));
  ASSERT_EQ(clear.size(), 1u);
  EXPECT_EQ(clear[0].id, "clear|cool|" + secs(three));
  EXPECT_EQ(clear[0].title, "You can trade");
  EXPECT_EQ(clear[0].body, "Your cooldown stopped.");

  const RoundTrip held = openTrip(kDay + kHour);
  // An open position that needs a decision does not keep the trader from trading, so the clear
  // alert still comes, after the act alert. The stop below does silence it.
  const auto acting =
      diff(waiting, summary({standing(cool, Standing::Clear{}), standing(other, Standing::Act{}, {held})}, now, now));
  EXPECT_EQ(ids(acting), (std::vector<std::string>{"act|other|" + held.id(), "clear|cool|" + secs(three)}));

  const auto stopped = diff(
      waiting, summary({standing(cool, Standing::Clear{}), standing(other, Standing::Stop{kDay + 20 * kHour})}, now, now));
  EXPECT_EQ(ids(stopped), (std::vector<std::string>{"stop|other|" + secs(kDay + 20 * kHour)}));
}

TEST_F(StandingAlerts, ActAlertsOnlyForPositionsNotAskedAbout) {
  const RoundTrip a = openTrip(kDay + kHour);
  const RoundTrip b = openTrip(kDay + 2 * kHour);
  RoundTrip c = openTrip(kDay + 3 * kHour);
  c.symbol = "WIF";
  const auto ab = summary({standing(cool, Standing::Act{}, {a, b})}, now, now);
  const auto alerts = diff(ab, summary({standing(cool, Standing::Act{}, {a, b, c})}, now, now));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "act|cool|" + c.id());
  // Act alerts carry the trade they are about, whereas wait and during alerts leave tripID empty.
  EXPECT_EQ(alerts[0].tripID, c.id());
  EXPECT_EQ(alerts[0].title, "WIF: decision necessary");
  EXPECT_EQ(alerts[0].body, "cool line");

  // The same positions under a caution before were never asked about.
  EXPECT_EQ(diff(summary({standing(cool, Standing::Caution{}, {a, b})}, now, now), ab).size(), 2u);
}

TEST_F(StandingAlerts, DuringAWaitOnlyTripsOpenedSinceTheLastReadAndBeforeItsEnd) {
  // The wait ends at 14:30, exactly the fixture's now, and the last read was at 14:00. That leaves
  // a window of 14:00 to 14:30 for trades that count.
  const Date until = kDay + 14 * kHour + 30 * kMinute;
  const Date lastRead = kDay + 14 * kHour;
  const auto before = summary({standing(cool, Standing::Wait{until})}, lastRead, lastRead);
  const auto after = summary({standing(cool, Standing::Clear{})}, now, now);

  RoundTrip inWait = openTrip(kDay + 14 * kHour + 10 * kMinute);
  inWait.symbol = "BONK";
  // Opened at 14:30 sharp, the moment the wait ends. The end itself is outside the wait, so this
  // trade gives no alert, while the one at 14:10 does.
  const RoundTrip atEnd = openTrip(until);
  const auto alerts = diff(before, after, {atEnd, inWait});
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].id, "during|cool|" + inWait.id());
  EXPECT_EQ(alerts[0].title, "You opened BONK during your cooldown");
  // Taken from the rule's advice: the label before the colon is dropped, the first letter raised
  // and the second sentence left off.
  EXPECT_EQ(alerts[0].body, "Your rule: Wait 10 minutes after a loss.");
  EXPECT_FALSE(alerts[0].tripID);
  EXPECT_EQ(alerts[1].id, "clear|cool|" + secs(until));

  // A wallet read for the first time: its whole history is new to the list, and every trade
  // of it lies before the end of the wait. Only the one opened since the last read counts.
  std::vector<RoundTrip> firstRead;
  for (int day = 1; day <= 30; ++day) firstRead.push_back(closedTrip(kDay - day * 24 * kHour + 14 * kHour, -5));
  // Opened at 13:59, one minute before the last read, to test that edge closely.
  firstRead.push_back(openTrip(lastRead - kMinute));
  firstRead.push_back(inWait);
  // The same summary on both sides means no standing has changed, so anything returned comes from
  // the trades alone.
  const auto flood = diff(before, before, firstRead);
  EXPECT_EQ(ids(flood), (std::vector<std::string>{"during|cool|" + inWait.id()}));
}

TEST_F(StandingAlerts, DuringTheTradersOwnStopFromItsStart) {
  const ManualStop manual{kDay + 13 * kHour, kDay + 24 * kHour};
  // The read is at 12:00 and the clock at 13:00, when the stop begins. Because the read lies
  // before the stop, the trade at 12:59 can be ruled out only by the stop's own start.
  const auto before = summary({standing(cool, Standing::Clear{})}, kDay + 12 * kHour, kDay + 13 * kHour, manual);
  ASSERT_TRUE(before.manual);
  RoundTrip atStart = openTrip(kDay + 13 * kHour);
  atStart.symbol = "PEPE";
  const RoundTrip early = openTrip(kDay + 13 * kHour - kMinute);
  const auto alerts = diff(before, before, {early, atStart});
  ASSERT_EQ(alerts.size(), 1u);
  // The trader's own stop belongs to no rule, so the word "manual" stands where the rule's id
  // would be.
  EXPECT_EQ(alerts[0].id, "during|manual|" + atStart.id());
  EXPECT_EQ(alerts[0].title, "You opened PEPE during your stop");
  EXPECT_EQ(alerts[0].body, manual.line(utc));
  EXPECT_FALSE(alerts[0].tripID);

  // Trades read only now but opened inside the stop before the last read are not announced.
  const auto readInStop = summary({standing(cool, Standing::Clear{})}, kDay + 14 * kHour, kDay + 14 * kHour, manual);
  const RoundTrip sinceRead = openTrip(kDay + 14 * kHour + 5 * kMinute);
  // The read at 14:00 is now later than the stop's start and becomes the limit: 13:00 and 13:30
  // are left out, 14:05 is told.
  EXPECT_EQ(ids(diff(readInStop, readInStop, {atStart, openTrip(kDay + 13 * kHour + 30 * kMinute), sinceRead})),
            (std::vector<std::string>{"during|manual|" + sinceRead.id()}));
}

// A loss closed at 10:01 and a trade opened two minutes later: that trade broke the
// cooldown of 10 minutes.
class BrokeAlerts : public StandingAlerts {
 protected:
  const RoundTrip loss = closedTrip(kDay + 10 * kHour, -50, 60);
  // Opened at 10:03, while the cooldown from the loss runs from 10:01 to 10:11. It is not const so
  // that a test can give it a symbol.
  RoundTrip chased = closedTrip(kDay + 10 * kHour + 3 * kMinute, 20, 600);
  const Date later = kDay + 11 * kHour;

  std::vector<Alert> brokeAfter(const Standing::State& before, const RoundTrip& trade) {
    const auto old = summary({standing(cool, before)}, kDay + 10 * kHour + kMinute, kDay + 10 * kHour + kMinute);
    // This local now hides the fixture's 14:30; the comparison is made at 11:00, which is also
    // passed on as the time.
    const auto now = summary({standing(cool, Standing::Clear{})}, later, later);
    return diff(old, now, {trade}, {}, {loss, trade}, later);
  }
};

TEST_F(BrokeAlerts, ATouchedScoredTradeThatBrokeAFollowedRule) {
  chased.symbol = "WIF";
  const auto alerts = brokeAfter(Standing::Clear{}, chased);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, "broke|cool|" + chased.id());
  EXPECT_EQ(alerts[0].tripID, chased.id());
  EXPECT_EQ(alerts[0].title, "WIF: cooldown not followed");
  EXPECT_EQ(alerts[0].body, "Your rule: Wait 10 minutes after a loss.");

  // Not touched in this call: no new and no closed trades.
  const auto old = summary({standing(cool, Standing::Clear{})}, later, later);
  EXPECT_TRUE(diff(old, old, {}, {}, {loss, chased}, later).empty());
  // Closed since the last look counts as touched too.
  EXPECT_EQ(diff(old, old, {}, {chased}, {loss, chased}, later).size(), 1u);
}

TEST_F(BrokeAlerts, OpenedDuringTheWaitGivesOnlyTheDuringAlert) {
  // The earlier wait runs to 10:11 and the trade opened at 10:03, so it both fell in the wait and
  // broke the rule. One trade gets one alert for that rule, not two; the clear alert is about the
  // wait itself.
  const auto alerts = brokeAfter(Standing::Wait{kDay + 10 * kHour + 11 * kMinute}, chased);
  EXPECT_EQ(ids(alerts), (std::vector<std::string>{"during|cool|" + chased.id(), "clear|cool|" + secs(kDay + 10 * kHour + 11 * kMinute)}));
}

TEST_F(BrokeAlerts, AnUnscoredTradeGivesNone) {
  RoundTrip transfer = chased;
  transfer.endedByTransfer = true;
  RoundTrip unmatched = chased;
  // Together with the 0.05 below this brackets the limit: 0.05 unmatched still scores, 0.06 no
  // longer does.
  unmatched.unmatchedQty = 0.06;
  RoundTrip justUnder = chased;
  justUnder.unmatchedQty = 0.05;
  EXPECT_TRUE(brokeAfter(Standing::Clear{}, transfer).empty());
  EXPECT_TRUE(brokeAfter(Standing::Clear{}, unmatched).empty());
  EXPECT_EQ(brokeAfter(Standing::Clear{}, justUnder).size(), 1u);
}

TEST_F(BrokeAlerts, ARuleWithoutAnEarlierStandingIsLeftOut) {
  // The rule was adopted since the last look: it waits now and was broken, but says nothing.
  const auto old = summary({standing(other, Standing::Clear{})}, kDay + 10 * kHour, kDay + 10 * kHour);
  const auto now = summary({standing(cool, Standing::Wait{later + kHour}), standing(other, Standing::Clear{})}, later, later);
  EXPECT_TRUE(diff(old, now, {chased}, {}, {loss, chased}, later).empty());
}

TEST_F(StandingAlerts, OneCallInTheFixedOrder) {
  // kDay as a length in seconds is nearly 57 years, so no trade here breaks these four rules and
  // the cooldown is the one source of a broke alert.
  const AdoptedRule acts = rule("acts", RuleSpec::TimeStop{kDay}, "Time stop");
  const AdoptedRule waits = rule("waits", RuleSpec::TimeStop{kDay}, "Token limit");
  const AdoptedRule clears = rule("clears", RuleSpec::TimeStop{kDay}, "Size cap");
  const AdoptedRule stops = rule("stops", RuleSpec::TimeStop{kDay}, "Daily stop");
  const RoundTrip loss = closedTrip(kDay + 10 * kHour, -50, 60);
  const RoundTrip chased = closedTrip(kDay + 10 * kHour + 3 * kMinute, 20, 600);
  const RoundTrip held = openTrip(kDay + 9 * kHour);
  // Opened at 14:10, after the read at 14:00 and before the wait of "clears" ends at 14:29, so it
  // gives the during alert. The chased trade at 10:03 is too early for that and gives the broke
  // alert.
  const RoundTrip inWait = openTrip(kDay + 14 * kHour + 10 * kMinute);
  const Date lastRead = kDay + 14 * kHour;

  // Listed so that the summary's own order (stop, wait, act, clear) differs from the alerts'.
  const auto before = summary({standing(acts, Standing::Clear{}), standing(waits, Standing::Clear{}),
                               standing(clears, Standing::Wait{now - kMinute}), standing(stops, Standing::Clear{}),
                               standing(cool, Standing::Clear{})},
                              lastRead, lastRead);
  // Not const, since the overall state is replaced below. As built it would be a stop, which holds
  // back the clear alert this test needs to place last.
  StandingSummary after = summary({standing(clears, Standing::Clear{}), standing(acts, Standing::Act{}, {held}),
                                   standing(waits, Standing::Wait{now + kHour}), standing(stops, Standing::Stop{now + 2 * kHour}),
                                   standing(cool, Standing::Clear{})},
                                  now, now);
  // The order holds whatever the overall state; let it be clear so the ended wait speaks too.
  after.overall = StandingSummary::Clear{};
  const auto alerts = Alerts::diff(before, after, {chased, inWait}, {}, {acts, waits, clears, stops, cool},
                                   {loss, chased, held, inWait}, utc, now);
  EXPECT_EQ(ids(alerts), (std::vector<std::string>{
                             "stop|stops|" + secs(now + 2 * kHour),
                             "wait|waits|" + secs(now + kHour),
                             "during|clears|" + inWait.id(),
                             "broke|cool|" + chased.id(),
                             "act|acts|" + held.id(),
                             "clear|clears|" + secs(now - kMinute),
                         }));
}

TEST(AlertsDone, TheNextLocalMidnightReadsForToday) {
  test::LocaleScope english;
  const Calendar utc = Calendar::utc();
  const Date noon = kDay + 12 * kHour;
  // Midnight at the end of the day reads as words; one minute earlier gives the plain time, 11:59
  // in the evening.
  EXPECT_EQ(Alerts::done(kDay + 24 * kHour, utc, noon), "Stop for today");
  EXPECT_EQ(Alerts::done(kDay + 24 * kHour - kMinute, utc, noon), "Stop until " + Fmt::time(kDay + 24 * kHour - kMinute, utc));
  EXPECT_NE(Fmt::time(kDay + 24 * kHour - kMinute, utc).find("11:59"), std::string::npos);
  // A later day reads as the time alone.
  EXPECT_EQ(Alerts::done(kDay + 48 * kHour, utc, noon), "Stop until " + Fmt::time(kDay, utc));

  // 8 March 2026 in New York has 23 hours: midnight to midnight across the change to summer time.
  const Calendar newYork("America/New_York");
  const Date start = newYork.startOfDay(1772985600);  // 2026-03-08 16:00 UTC, noon in New York
  // With the skipped hour the next midnight comes 23 hours after the start. Adding a fixed 24
  // hours would land on 01:00 the next day, which the line below rules out.
  EXPECT_EQ(Alerts::done(start + 23 * kHour, newYork, start + 12 * kHour), "Stop for today");
  EXPECT_NE(Alerts::done(start + 24 * kHour, newYork, start + 12 * kHour), "Stop for today");
}

TEST(AlertsLeft, RoundsUpToWholeMinutes) {
  struct Case {
    double seconds;
    double expected;
  };
  // 61 seconds is a little over one minute and becomes 120, while an exact 60 stays 60. Past ends
  // round the same way, towards the later value: -30 gives 0, and -60 stays -60 instead of being
  // held at zero.
  for (const Case& c : {Case{61, 120}, Case{60, 60}, Case{0, 0}, Case{90, 120}, Case{120, 120}, Case{-30, 0}, Case{-60, -60}}) {
    EXPECT_EQ(Alerts::left(kDay + c.seconds, kDay), c.expected) << c.seconds;
  }
}

// The trader's stop at 12:00 starts a reload wait of 6 hours.
class DepositAlerts : public ::testing::Test {
 protected:
  test::LocaleScope english;
  const Calendar utc = Calendar::utc();
  const Date stop = kDay + 12 * kHour;
  const AdoptedRule reload = AdoptedRule::make("reload", RuleSpec(RuleSpec::ReloadWait{6 * kHour, 1'000}), std::nullopt,
                                               "Reload wait", Advice{}, kDay);
  CapitalFlows flows;

  void SetUp() override {
    // The wait runs from 12:00 to 18:00, so the deposits at 13:00, 14:00 and 15:00 lie inside it
    // and those at 11:00 and 19:00 outside. The one of -20 counts like the others.
    flows.tranches = {deposit(stop - kHour, 50), deposit(stop + kHour, 12.5), deposit(stop + 2 * kHour, 250),
                      deposit(stop + 3 * kHour, -20), deposit(stop + 7 * kHour, 80)};
  }

  // A null previous means no deposits are known yet, so each one within the wait is reported.
  std::vector<Alert> alerts(const CapitalFlows* previous, const std::vector<AdoptedRule>& rules) {
    return Alerts::deposits(previous, &flows, rules, {}, {stop}, utc);
  }
};

TEST_F(DepositAlerts, EveryUnknownDepositInTheWaitRuleByRule) {
  // Without current flows there is nothing to report, even though a rule and a stop are given.
  EXPECT_TRUE(Alerts::deposits(nullptr, nullptr, {reload}, {}, {stop}, utc).empty());

  const auto fresh = alerts(nullptr, {reload});
  // Newest first, as the deposits within the wait come.
  ASSERT_EQ(ids(fresh), (std::vector<std::string>{"reload|reload|d" + secs(stop + 3 * kHour),
                                                  "reload|reload|d" + secs(stop + 2 * kHour),
                                                  "reload|reload|d" + secs(stop + kHour)}));
  // Amounts that are not whole or are negative here show cents, 250 does not, and the sign is a
  // true minus character placed before the dollar sign.
  EXPECT_EQ(fresh[0].title, "You deposited \u2212$20.00 during your reload wait");
  EXPECT_EQ(fresh[1].title, "You deposited $250 during your reload wait");
  EXPECT_EQ(fresh[2].title, "You deposited $12.50 during your reload wait");
  for (const Alert& alert : fresh) {
    EXPECT_EQ(alert.kind, Alert::Kind::reload);
    // The flows have no reload finding in this test, so the body falls back to the rule and its
    // wait of 6 hours.
    EXPECT_EQ(alert.body, "Your rule: after a bad day, don't deposit for 6 hours.");
    EXPECT_FALSE(alert.tripID);
    EXPECT_EQ(alert.level, Alert::Level::active);
  }

  CapitalFlows previous;
  previous.tranches = {deposit(stop + kHour, 12.5), deposit(stop + 2 * kHour, 250)};
  EXPECT_EQ(ids(alerts(&previous, {reload})), (std::vector<std::string>{"reload|reload|d" + secs(stop + 3 * kHour)}));

  // A written deposit rule counts with its literal as the wait; other rules are skipped.
  AdoptedRule written = reload;
  written.id = "written";
  // The limit is strict: the deposit at 15:00 is exactly 3 hours after the stop and falls outside,
  // which leaves two for this rule against three for the other.
  written.spec = RuleSpec(RuleProgram::read("rule Wait when deposit and since.stop < 3h then block"));
  AdoptedRule timeStop = reload;
  timeStop.id = "time";
  timeStop.spec = RuleSpec(RuleSpec::TimeStop{kHour});
  // The alerts follow the order of this list, newest first within each rule. A deposit covered by
  // two rules is told once for each.
  const auto both = alerts(nullptr, {timeStop, written, reload});
  EXPECT_EQ(ids(both), (std::vector<std::string>{
                           "reload|written|d" + secs(stop + 2 * kHour), "reload|written|d" + secs(stop + kHour),
                           "reload|reload|d" + secs(stop + 3 * kHour), "reload|reload|d" + secs(stop + 2 * kHour),
                           "reload|reload|d" + secs(stop + kHour)}));
  EXPECT_EQ(both[0].body, "Your rule: after a bad day, don't deposit for 3 hours.");
}

TEST_F(DepositAlerts, TheReloadTextOfTheLastSixDeposits) {
  EXPECT_FALSE(Alerts::reloadText(flows));
  ReloadFinding finding;
  // Two early deposits kept their value; the last six are worth 40% of what went in.
  finding.reloads = {deposit(kDay, 100), deposit(kDay + kHour, 100)};
  // Six deposits of 50 that lost 60% are worth 120 of 300, hence 40%. Counting all eight would
  // give 320 of 500, or 64%, so the text shows that the share is taken from the last six alone.
  for (int i = 0; i < 6; ++i) finding.reloads.push_back(deposit(kDay + (2 + i) * kHour, 50, -0.6));
  flows.reload = finding;
  const std::string text =
      "You deposited 8 times shortly after a bad day. Today, the last 6 of these are worth 40% of what you deposited.";
  EXPECT_EQ(Alerts::reloadText(flows), text);
  // Once there is a finding, its sentence replaces the rule's text in the body of each deposit
  // alert.
  for (const Alert& alert : alerts(nullptr, {reload})) EXPECT_EQ(alert.body, text);

  flows.reload->reloads = {deposit(kDay, 100, -0.5)};
  EXPECT_EQ(Alerts::reloadText(flows),
            "You deposited 1 time shortly after a bad day. Today, the last 1 of these are worth 50% of what you deposited.");
  // The last six may add up to less than nothing while all of them add up to more: the share
  // is still theirs.
  flows.reload->reloads = {deposit(kDay, 1'000)};
  // The last six add up to -120 and are worth -120, so the share is 100%. All seven together still
  // come to 880.
  for (int i = 0; i < 6; ++i) flows.reload->reloads.push_back(deposit(kDay + (1 + i) * kHour, -20));
  EXPECT_EQ(Alerts::reloadText(flows),
            "You deposited 7 times shortly after a bad day. Today, the last 6 of these are worth 100% of what you "
            "deposited.");
  // Exactly nothing paid in by the last six: no share to show.
  flows.reload->reloads = {deposit(kDay, 1'000)};
  // The amounts alternate between 20 and -20 and cancel out. Dividing by that zero is avoided by
  // leaving off the second sentence; the count of seven remains.
  for (int i = 0; i < 6; ++i) flows.reload->reloads.push_back(deposit(kDay + (1 + i) * kHour, i % 2 ? -20 : 20));
  EXPECT_EQ(Alerts::reloadText(flows), "You deposited 7 times shortly after a bad day.");
  // When the whole sum is zero there is no text at all, and the same goes for an empty list.
  flows.reload->reloads = {deposit(kDay, 0)};
  EXPECT_FALSE(Alerts::reloadText(flows));
  flows.reload->reloads.clear();
  EXPECT_FALSE(Alerts::reloadText(flows));
}

}  // namespace standing_alerts_tests
}  // namespace
}  // namespace qx
