/*
 * Pins what a rule tells the trader at a given moment: the state, the sentence, the gauge and the
 * trips that a standing carries. The fixture wraps a bare spec in a fixed adopted rule and passes
 * it with trips, a calendar and an explicit time to Standings::standing, while a few tests call
 * the helpers beneath it directly. The cases go from rules about the day and session, through
 * entry and money rules, to rules written as text. Expected sentences contain formatted money and
 * times, so the shared locale has to be set before each test and put back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Records/AdoptedRule.h"
#include "Records/RuleProgram.h"
#include "Records/RuleSpec.h"
#include "Standings/DayStandings.h"
#include "Standings/EntryStandings.h"
#include "Standings/Standing.h"
#include "TripFixtures.h"

namespace qx {
namespace {
namespace day_and_entry_standings_tests {

using test::closedTrip;
using test::openTrip;

// Tests add hours to this midnight, so the next day starts at kDay + 86400. The weekday test also
// relies on it being a Wednesday.
constexpr Date kDay = 1794960000;  // Wednesday 18 November 2026, 00:00 UTC
constexpr Date kHour = 3600;
// Goes into the rule and into the expected reminder alike, so the two sides of those comparisons
// use the same words.
const std::string kAdvice = "Your rule: keep to it. It protects the week.";

// Holds the locale for one test and builds the rule under test. The helpers are static because
// they need nothing from the saved state.
class DayAndEntryStandings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old locale has to be read before the next line replaces it, or TearDown would restore
    // en_US.
    saved_ = Fmt::currentLocale();
    Fmt::setCurrentLocale("en_US");
  }
  // GoogleTest calls this even when a failed ASSERT leaves the test body early, so the locale does
  // not leak into later tests.
  void TearDown() override { Fmt::setCurrentLocale(saved_); }

  // Adoption lies 30 days before kDay, ahead of the trips used here, the oldest of which opens one
  // day before it.
  static AdoptedRule rule(RuleSpec spec) {
    AdoptedRule adopted;
    adopted.id = "r1";
    adopted.spec = std::move(spec);
    adopted.name = "Rule";
    adopted.advice.rule = kAdvice;
    adopted.adoptedAt = kDay - 30 * 86400;
    return adopted;
  }
  // Passing `now` explicitly ties each expectation to a fixed moment. Without a `manual` argument
  // the rule is judged as if no manual stop had been set.
  static Standing at(const RuleSpec& spec, const std::vector<RoundTrip>& trips, Date now,
                     const Calendar& calendar = Calendar::utc(), const std::optional<ManualStop>& manual = {}) {
    return Standings::standing(rule(spec), trips, calendar, now, manual);
  }
  // Renders expected times with the Standings helper itself, so a test checks which moment is
  // named and not how a clock time is spelled.
  static std::string time(Date date, const Calendar& calendar = Calendar::utc()) {
    return Standings::timeOfDay(date, calendar);
  }
  // Changes only the symbol, the name that appears in the sentences. The token address given to
  // closedTrip stays, and the per-token tests tell tokens apart by it.
  static RoundTrip named(RoundTrip trip, std::string symbol) {
    trip.symbol = std::move(symbol);
    return trip;
  }

 private:
  std::string saved_;
};

// ---- day kinds -------------------------------------------------------------------------

TEST_F(DayAndEntryStandings, DailyStopStopsAtTheLossAndGaugesTheDay) {
  const Date now = kDay + 18 * kHour;
  const RuleSpec spec = RuleSpec::DailyStop{200};
  // −150 then −60 (in that order of opening): the second close crosses −200.
  const std::vector<RoundTrip> down{closedTrip(kDay + 9 * kHour, -150, 1800), closedTrip(kDay + 10 * kHour, -60, 1800)};
  const Standing hit = at(spec, down, now);
  // A daily stop lasts until the next midnight, whatever the time of the loss.
  EXPECT_EQ(hit.state, Standing::State(Standing::Stop{kDay + 86400}));
  // The gauge shows the loss as a positive amount and is not capped at the limit: 150 + 60 reads
  // 210 of 200.
  EXPECT_EQ(hit.gauge, (Gauge{210, 200, Gauge::Unit::usd, true}));
  EXPECT_EQ(hit.line, "Your loss hit your $200 stop at " + time(kDay + 10.5 * kHour) + ". You're down $210 today.");
  EXPECT_TRUE(hit.trips.empty());

  // This trip opened and closed yesterday, so its $500 loss, well past the limit, leaves today
  // untouched.
  const Standing none = at(spec, {closedTrip(kDay - 86400, -500)}, now);
  EXPECT_EQ(none.state, Standing::State(Standing::Clear{}));
  EXPECT_EQ(none.line, "No trades closed today. Your stop is $200.");
  EXPECT_EQ(none.gauge, (Gauge{0, 200, Gauge::Unit::usd, false}));

  const Standing up = at(spec, {closedTrip(kDay + 9 * kHour, 50)}, now);
  EXPECT_EQ(up.line, "You're up $50.00 today. Your stop is $200.");
  // The gauge measures loss only, so a day in profit reads 0 and not −50.
  EXPECT_EQ(up.gauge->value, 0);

  // The total reached −210 and then recovered to −100: the stop holds, the gauge reads the day.
  const std::vector<RoundTrip> recovered{closedTrip(kDay + 9 * kHour, -150, 1800),
                                         closedTrip(kDay + 10 * kHour, -60, 1800),
                                         closedTrip(kDay + 11 * kHour, 110, 1800)};
  const Standing back = at(spec, recovered, now);
  EXPECT_EQ(back.state, Standing::State(Standing::Stop{kDay + 86400}));
  // −150 − 60 + 110 leaves the day $100 down. The gauge still applies although 100 is under 200,
  // because the flag follows the stop that was reached and not the current value.
  EXPECT_EQ(back.gauge, (Gauge{100, 200, Gauge::Unit::usd, true}));
}

TEST_F(DayAndEntryStandings, DailyStopNamesTheCloseAtWhichTheRealisedTotalCrossed) {
  // Opened 10:00 and closed 14:00 for −150; opened 11:00 and closed 12:00 for −60. At 12:00
  // the day was only $60 down; the limit was reached at 14:00.
  const std::vector<RoundTrip> trips{closedTrip(kDay + 10 * kHour, -150, 4 * kHour),
                                     closedTrip(kDay + 11 * kHour, -60, kHour)};
  // Results have to be added in order of closing. Adding them in order of opening would reach −210
  // at the second trade and name its close, 12:00.
  const Standing standing = at(RuleSpec::DailyStop{200}, trips, kDay + 18 * kHour);
  EXPECT_EQ(standing.line, "Your loss hit your $200 stop at " + time(kDay + 14 * kHour) + ". You're down $210 today.");
}

TEST_F(DayAndEntryStandings, DayResultHasAHalfCentDeadBand) {
  const Date now = kDay + 12 * kHour;
  // A sale of `proceeds` for a cost of half a cent: exact results around the band's edges.
  const auto trip = [](double proceeds) {
    // Cost and proceeds are set directly because the band's edges need exact values. 0.01 − 0.005
    // is exactly 0.005 in doubles, while half a cent added to a much larger cost could round to
    // the wrong side.
    RoundTrip sold = closedTrip(kDay + kHour, 0);
    sold.costOfSold = 0.005;
    sold.proceeds = proceeds;
    return sold;
  };
  struct Case {
    double proceeds;
    std::string line;
  };
  const std::string cent = Fmt::usd(0.005);
  // The results are 0.004, −0.004, −0.005 and 0.005. Only amounts strictly inside half a cent read
  // as breakeven; the edges already count as down or up.
  for (const Case& c : {Case{0.009, "You're at breakeven today."}, Case{0.001, "You're at breakeven today."},
                        Case{0, "You're down " + cent + " today."}, Case{0.01, "You're up " + cent + " today."}}) {
    const auto day = Standings::dayResult({trip(c.proceeds)}, Calendar::utc(), now);
    EXPECT_EQ(day.line, c.line) << c.proceeds;
    EXPECT_EQ(day.trips.size(), 1u);
  }
  // A day without closed trades gives the same sentence as a day at breakeven. Only the empty trip
  // list tells them apart.
  const auto empty = Standings::dayResult({closedTrip(kDay - 86400, -100)}, Calendar::utc(), now);
  EXPECT_TRUE(empty.trips.empty());
  EXPECT_EQ(empty.result, 0);
  EXPECT_EQ(empty.line, "You're at breakeven today.");
}

TEST_F(DayAndEntryStandings, ProfitLockStopsOnceTheDayIsUpEnough) {
  const Date now = kDay + 18 * kHour;
  const RuleSpec spec = RuleSpec::ProfitLock{300};
  const Standing locked = at(spec, {closedTrip(kDay + 9 * kHour, 180), closedTrip(kDay + 10 * kHour, 150)}, now);
  EXPECT_EQ(locked.state, Standing::State(Standing::Stop{kDay + 86400}));
  // 180 + 150 crosses 300 at the second close. That trade opened at 10:00 and has the fixture's
  // default length of 600 s, so the time named is 10:10.
  EXPECT_EQ(locked.line, "Your profit hit your +$300 lock at " + time(kDay + 10 * kHour + 600) + ". You're up $330 today.");
  EXPECT_EQ(locked.gauge, (Gauge{330, 300, Gauge::Unit::usd, true}));

  const Standing open = at(spec, {closedTrip(kDay + 9 * kHour, -40)}, now);
  EXPECT_EQ(open.state, Standing::State(Standing::Clear{}));
  EXPECT_EQ(open.line, "You're down $40.00 today. Your lock is +$300.");
  // The mirror of the daily stop: a losing day has made no progress towards the lock, so the gauge
  // reads 0 instead of −40.
  EXPECT_EQ(open.gauge, (Gauge{0, 300, Gauge::Unit::usd, false}));
}

TEST_F(DayAndEntryStandings, TradingHoursStopsInsideTheBlock) {
  // The day is split into six blocks of four hours, numbered from 0, so block 5 runs from 20:00 to
  // midnight.
  const RuleSpec block5 = RuleSpec::TradingHours{5};
  const Standing inside = at(block5, {}, kDay + 21.5 * kHour);
  EXPECT_EQ(inside.state, Standing::State(Standing::Stop{kDay + 86400}));
  EXPECT_EQ(inside.line, "Your bad hours stop at " + time(kDay + 86400) + ".");
  EXPECT_FALSE(inside.gauge);

  // One minute before the block, at 19:59, trading is still clear and the line announces today's
  // start.
  const Standing before = at(block5, {}, kDay + 20 * kHour - 60);
  EXPECT_EQ(before.state, Standing::State(Standing::Clear{}));
  EXPECT_EQ(before.line, "Your bad hours start at " + time(kDay + 20 * kHour) + ".");

  // Block 0 after its hours names tomorrow's start.
  const Standing later = at(RuleSpec::TradingHours{0}, {}, kDay + 5 * kHour);
  // Block 0 covers 00:00 to 04:00. At 05:00 today's start has passed, so the next one is at the
  // coming midnight.
  EXPECT_EQ(later.line, "Your bad hours start at " + time(kDay + 86400) + ".");
}

TEST_F(DayAndEntryStandings, TradingHoursEndsAtTheFirstMomentOfADayWhoseMidnightIsSkipped) {
  // In Santiago the clocks go from 24:00 on 5 September 2026 to 01:00: block 5 at 21:30 ends
  // 2½ hours later, at the first moment of the 6th.
  const Calendar santiago("America/Santiago");
  const Date now = 1788658200;  // 2026-09-05 21:30 −04
  const Standing standing = at(RuleSpec::TradingHours{5}, {}, now, santiago);
  // The 6th starts at 01:00 on the new offset, the same instant as 24:00 on the old one.
  // Subtracting clock readings would give 3½ hours, and looking for 00:00 on the 6th would find no
  // such time.
  EXPECT_EQ(standing.state, Standing::State(Standing::Stop{now + 2.5 * kHour}));
}

TEST_F(DayAndEntryStandings, OutOfRangeBlocksAndWeekdaysStandAsTheirReminder) {
  const std::string reminder = Standings::reminder(kAdvice);
  const Date now = kDay + 21.5 * kHour;
  // Some values would hit if they were wrapped instead of rejected: 21:30 lies in block 5, which
  // −1 becomes modulo 6, and 11 becomes 4, today's weekday, modulo 7. The 64-bit extremes would
  // overflow if multiplied into hours or seconds before the range check.
  for (RuleSpec spec : {RuleSpec(RuleSpec::TradingHours{-1}), RuleSpec(RuleSpec::TradingHours{6}),
                        RuleSpec(RuleSpec::TradingHours{std::numeric_limits<std::int64_t>::max()}),
                        RuleSpec(RuleSpec::TradingHours{std::numeric_limits<std::int64_t>::min()}),
                        RuleSpec(RuleSpec::Weekday{0}), RuleSpec(RuleSpec::Weekday{8}), RuleSpec(RuleSpec::Weekday{11}),
                        RuleSpec(RuleSpec::Weekday{std::numeric_limits<std::int64_t>::min()})}) {
    const Standing standing = at(spec, {}, now);
    EXPECT_EQ(standing.state, Standing::State(Standing::Reminder{})) << spec.setting();
    EXPECT_EQ(standing.line, reminder) << spec.setting();
    EXPECT_FALSE(standing.gauge);
  }
}

TEST_F(DayAndEntryStandings, WeekdayStopsForTheBadDay) {
  // Weekdays count from 1 for Sunday, which makes Wednesday 4.
  const Date now = kDay + 15 * kHour;  // a Wednesday, day 4
  const Standing bad = at(RuleSpec::Weekday{4}, {}, now);
  EXPECT_EQ(bad.state, Standing::State(Standing::Stop{kDay + 86400}));
  EXPECT_EQ(bad.line, "You're at Wednesday, your daily stop. You can trade tomorrow.");
  const Standing other = at(RuleSpec::Weekday{1}, {}, now);
  EXPECT_EQ(other.state, Standing::State(Standing::Clear{}));
  EXPECT_EQ(other.line, "Your bad day is Sunday.");
}

TEST_F(DayAndEntryStandings, SessionTradesStopsAtTheLimit) {
  const double gap = kHour;
  const RuleSpec spec = RuleSpec::SessionTrades{5, gap};
  std::vector<RoundTrip> trips;
  // Trades open every 10 minutes from 10:00 and last 5 minutes each, so the gaps between them stay
  // far below the hour that would end the session. The fifth closes at 10:45.
  for (int i = 0; i < 5; ++i) trips.push_back(closedTrip(kDay + 10 * kHour + i * 600, 10, 300));
  const Date last = kDay + 10 * kHour + 4 * 600 + 300;
  const Date now = last + 600;

  const Standing full = at(spec, trips, now);
  // The stop runs from the last close, not from `now`: 10:45 plus the one-hour gap is 11:45.
  EXPECT_EQ(full.state, Standing::State(Standing::Stop{last + gap}));
  EXPECT_EQ(full.gauge, (Gauge{5, 5, Gauge::Unit::trades, true}));
  EXPECT_EQ(full.line, "You made 5 trades this session. Your limit is 5. You can trade at " + time(last + gap) + ", " +
                           Fmt::duration(gap) + " after your last trade.");
  EXPECT_TRUE(full.trips.empty());

  trips.pop_back();
  // With the fifth trade removed, the last close is 10:35. This moment is 100 s later, so the
  // session is still open with one trade left.
  const Standing room = at(spec, trips, kDay + 10 * kHour + 3 * 600 + 400);
  EXPECT_EQ(room.state, Standing::State(Standing::Clear{}));
  EXPECT_EQ(room.line, "You used 4 of your 5 trades this session.");
  EXPECT_EQ(room.gauge, (Gauge{4, 5, Gauge::Unit::trades, false}));

  // Exactly a gap after the last event the session is over.
  const Standing over = at(spec, trips, kDay + 10 * kHour + 3 * 600 + 300 + gap);
  // The end of the gap is exclusive. At 11:35 sharp the four trades no longer count and the gauge
  // starts again from 0.
  EXPECT_EQ(over.line, "No session is open. Your limit is 5 trades.");
  EXPECT_EQ(over.gauge, (Gauge{0, 5, Gauge::Unit::trades, false}));
}

TEST_F(DayAndEntryStandings, SessionLengthStopsWhenTheElapsedTimeReachesTheLimit) {
  const double gap = kHour;
  const double limit = 2 * kHour;
  const RuleSpec spec = RuleSpec::SessionLength{limit, gap};
  const Date start = kDay + 9 * kHour;
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 4; ++i) trips.push_back(closedTrip(start + i * 1800, 10, 600));
  // The last trade opens at 10:30 and closes at 10:40, so with the gap the session ends at 11:40.
  const Date end = start + 3 * 1800 + 600 + gap;

  // The limit is reached at exactly two hours, 11:00. The stop then lasts until the session would
  // end at 11:40, since a new session can only start after that.
  const Standing reached = at(spec, trips, start + limit);
  EXPECT_EQ(reached.state, Standing::State(Standing::Stop{end}));
  EXPECT_EQ(reached.gauge, (Gauge{limit, limit, Gauge::Unit::seconds, true}));
  EXPECT_EQ(reached.line, "Your session started at " + time(start) + ". Your limit is " + Fmt::duration(limit) + ".");

  // One second short of the limit the rule is still clear, and the sentence names the last moment
  // for opening trades.
  const Standing running = at(spec, trips, start + limit - 1);
  EXPECT_EQ(running.state, Standing::State(Standing::Clear{}));
  EXPECT_EQ(running.line, "Session started at " + time(start) + ". Don't open trades after " + time(start + limit) + ".");
  EXPECT_EQ(running.gauge, (Gauge{limit - 1, limit, Gauge::Unit::seconds, false}));

  const Standing none = at(spec, trips, end);
  EXPECT_EQ(none.line, "No session is open. Your limit is " + Fmt::duration(limit) + ".");
  // Without a session there is no elapsed time to show, so the gauge is absent. The trade-count
  // rule shows 0 of 5 in the same situation.
  EXPECT_FALSE(none.gauge);
}

// ---- entry and money kinds -------------------------------------------------------------

TEST_F(DayAndEntryStandings, CooldownWaitsUntilTheWindowHasPassed) {
  const RuleSpec spec = RuleSpec::Cooldown{kHour};
  const RoundTrip loss = named(closedTrip(kDay + 9 * kHour, -20), "WIF");
  // Reading closedAt without a check is valid only because closedTrip returns a finished trip.
  // Here it is 09:10.
  const Date closed = *loss.closedAt;

  const Standing waiting = at(spec, {loss}, closed + 59 * 60);
  EXPECT_EQ(waiting.state, Standing::State(Standing::Wait{closed + kHour}));
  EXPECT_EQ(waiting.line, "You lost on WIF at " + time(closed) + ". Wait until " + time(closed + kHour) + ".");
  // The gauge counts the time already waited, 59 minutes or 3540 s, and not the time remaining.
  EXPECT_EQ(waiting.gauge, (Gauge{3540, kHour, Gauge::Unit::seconds, true}));

  // The wait excludes its end: exactly one hour after the close the trader may buy again.
  const Standing done = at(spec, {loss}, closed + kHour);
  EXPECT_EQ(done.state, Standing::State(Standing::Clear{}));
  EXPECT_EQ(done.line, "No loss in the last " + Fmt::duration(kHour) + ".");
  EXPECT_FALSE(done.gauge);

  // A trade that broke even is a loss; a win is not.
  EXPECT_EQ(at(spec, {closedTrip(kDay + 9 * kHour, 0)}, closed + 60).state, Standing::State(Standing::Wait{closed + kHour}));
  // Both trips here open at 09:00 with the default length, so they close at `closed` as well, and
  // the result is the only difference.
  EXPECT_EQ(at(spec, {closedTrip(kDay + 9 * kHour, 5)}, closed + 60).state, Standing::State(Standing::Clear{}));
}

TEST_F(DayAndEntryStandings, TokenLimitCountsTodaysBuysPerToken) {
  const Date now = kDay + 20 * kHour;
  // Each trip lasts 10 minutes. The address decides which token a loss belongs to, while the
  // symbol only names it in the sentence.
  const auto loss = [](Date openedAt, const char* address, const char* symbol, double pnl = -10) {
    return named(closedTrip(openedAt, pnl, 600, address), symbol);
  };
  // Bought yesterday, sold at a loss today: yesterday's loss.
  EXPECT_EQ(at(RuleSpec::TokenLimit{2}, {named(closedTrip(kDay - 2 * kHour, -10, 4 * kHour, "0xa"), "WIF"),
                                         loss(kDay + 9 * kHour, "0xa", "WIF")},
               now)
                .line,
            "No token has 2 losses today.");

  // Token 0xa has two losses, one of them a breakeven trade, 0xb has three and 0xc has one. At a
  // limit of 2 the first two are named, and at a limit of 3 only 0xb.
  const std::vector<RoundTrip> twoAndThree{loss(kDay + 8 * kHour, "0xa", "WIF"), loss(kDay + 9 * kHour, "0xb", "BONK"),
                                           loss(kDay + 10 * kHour, "0xa", "WIF", 0), loss(kDay + 11 * kHour, "0xb", "BONK"),
                                           loss(kDay + 12 * kHour, "0xb", "BONK"), loss(kDay + 13 * kHour, "0xc", "PEPE")};
  const Standing mixed = at(RuleSpec::TokenLimit{2}, twoAndThree, now);
  EXPECT_EQ(mixed.state, Standing::State(Standing::Caution{}));
  // The counts are 3 and 2, so the sentence says "2 or more" instead of giving one number for
  // both.
  EXPECT_EQ(mixed.line, "Don't buy BONK and WIF until tomorrow. Each has 2 or more losses today.");
  ASSERT_EQ(mixed.trips.size(), 2u);
  EXPECT_EQ(mixed.trips[0].openedAt, kDay + 12 * kHour);  // BONK's latest close first
  EXPECT_EQ(mixed.trips[1].openedAt, kDay + 10 * kHour);

  const Standing same = at(RuleSpec::TokenLimit{3}, {loss(kDay + 1 * kHour, "0xa", "WIF"), loss(kDay + 2 * kHour, "0xa", "WIF"),
                                                     loss(kDay + 3 * kHour, "0xa", "WIF"), loss(kDay + 4 * kHour, "0xb", "BONK"),
                                                     loss(kDay + 5 * kHour, "0xb", "BONK"), loss(kDay + 6 * kHour, "0xb", "BONK")},
                           now);
  // Both tokens have exactly 3 losses, so one number fits both. 0xb still comes first because its
  // latest loss closed last.
  EXPECT_EQ(same.line, "Don't buy BONK and WIF until tomorrow. Each has 3 losses today.");
  const Standing one = at(RuleSpec::TokenLimit{3}, twoAndThree, now);
  EXPECT_EQ(one.line, "Don't buy BONK until tomorrow. It has 3 losses today.");
}

TEST_F(DayAndEntryStandings, TokenWaitNamesEachTokenOnceWhileItsWindowRuns) {
  const RuleSpec spec = RuleSpec::TokenWait{2 * kHour};
  const RoundTrip first = named(closedTrip(kDay + 9 * kHour, -10, 600, "0xa"), "WIF");
  const RoundTrip second = named(closedTrip(kDay + 10 * kHour, 0, 600, "0xa"), "WIF");
  const Date now = kDay + 11 * kHour;

  const Standing one = at(spec, {first, second}, now);
  EXPECT_EQ(one.state, Standing::State(Standing::Caution{}));
  ASSERT_EQ(one.trips.size(), 1u);
  // The losses closed at 09:10 and 10:10 and both are inside the two hours at 11:00. Only the
  // later one is kept, so the wait ends at 12:10 and not at 11:10.
  EXPECT_EQ(one.trips[0].openedAt, second.openedAt);
  EXPECT_EQ(one.line, "You lost on WIF at " + time(*second.closedAt) + ". Don't buy it until " +
                          time(*second.closedAt + 2 * kHour) + ".");

  const RoundTrip other = named(closedTrip(kDay + 9.5 * kHour, -5, 600, "0xb"), "BONK");
  const Standing both = at(spec, {first, other, second}, now);
  // Tokens are ordered by latest close, 10:10 before 09:40, and not by their place in the input.
  EXPECT_EQ(both.line, "Don't buy WIF and BONK right now. You lost on each in the last " + Fmt::duration(2 * kHour) + ".");
  EXPECT_EQ(both.trips.size(), 2u);

  // Checked exactly two hours after the close, where the loss no longer counts.
  EXPECT_EQ(at(spec, {first}, *first.closedAt + 2 * kHour).line,
            "No loss on a token in the last " + Fmt::duration(2 * kHour) + ".");
}

TEST_F(DayAndEntryStandings, OpenLimitCountsBoughtPositionsOnly) {
  const Date now = kDay + 12 * kHour;
  const RuleSpec spec = RuleSpec::OpenLimit{3};
  std::vector<RoundTrip> open{openTrip(kDay + 9 * kHour), openTrip(kDay + 10 * kHour), openTrip(kDay + 11 * kHour)};

  const Standing full = at(spec, open, now);
  // Reaching the limit is enough for a caution, because the next buy would exceed it.
  EXPECT_EQ(full.state, Standing::State(Standing::Caution{}));
  EXPECT_EQ(full.line, "You have 3 positions open (limit: 3). Don't open a new one.");
  EXPECT_EQ(full.trips.size(), 3u);
  EXPECT_EQ(full.gauge, (Gauge{3, 3, Gauge::Unit::trades, true}));

  // A position whose basis came from a transfer was not bought, so it leaves the count: 3 becomes
  // 2 and the caution clears.
  open[1].basisFromTransfer = true;
  const Standing received = at(spec, open, now);
  EXPECT_EQ(received.state, Standing::State(Standing::Clear{}));
  EXPECT_EQ(received.line, "You have 2 of 3 positions open.");
  EXPECT_EQ(received.gauge, (Gauge{2, 3, Gauge::Unit::trades, false}));
  // A position opened after now is not open yet.
  EXPECT_EQ(at(spec, {openTrip(now + 60)}, now).line, "You have 0 of 3 positions open.");
  // One of anything reads in the singular.
  EXPECT_EQ(at(RuleSpec::OpenLimit{1}, {openTrip(kDay + 9 * kHour)}, now).line,
            "You have 1 position open (limit: 1). Don't open a new one.");
  // The noun follows the limit and not the count, hence "0 of 1 position".
  EXPECT_EQ(at(RuleSpec::OpenLimit{1}, {}, now).line, "You have 0 of 1 position open.");
  EXPECT_EQ(at(RuleSpec::TokenLimit{1}, {}, now).line, "No token has 1 loss today.");
}

TEST_F(DayAndEntryStandings, ReloadWaitRunsFromTheLaterOfABadDayAndTheManualStop) {
  const double window = 24 * kHour;
  const RuleSpec spec = RuleSpec::ReloadWait{window, 200};
  const Date now = kDay + 14 * kHour;
  // Set at 12:00 and running until 20:00. The reload wait starts from the first time, so funds are
  // held back until 12:00 tomorrow, long after the stop itself has ended.
  const ManualStop stop{now - 2 * kHour, now + 6 * kHour};

  const Standing manual = at(spec, {}, now, Calendar::utc(), stop);
  EXPECT_EQ(manual.state, Standing::State(Standing::Caution{}));
  EXPECT_EQ(manual.line, "You set a stop at " + time(stop.setAt) + ". Don't add funds until " +
                             Standings::moment(stop.setAt + window, now, Calendar::utc()) + ".");
  EXPECT_EQ(manual.gauge, (Gauge{2 * kHour, window, Gauge::Unit::seconds, true}));

  // Yesterday's bad day hit at 21:00 and the stop today: the stop is later.
  const std::vector<RoundTrip> badDay{closedTrip(kDay - 4 * kHour, -250, kHour)};
  EXPECT_EQ(at(spec, badDay, now, Calendar::utc(), stop).line, manual.line);
  // A stop set before the bad day: the bad day starts the wait.
  const ManualStop earlier{kDay - 10 * kHour, kDay - 5 * kHour};
  // This stop was set at 14:00 yesterday, and the daily loss passed $200 at 21:00 when the trade
  // closed. The later of the two starts the 24 hours, which end at 21:00 today.
  const Standing bad = at(spec, badDay, now, Calendar::utc(), earlier);
  EXPECT_EQ(bad.line, "Your daily loss hit $200 at " + time(kDay - 3 * kHour) + ". Don't add funds until " +
                          Standings::moment(kDay - 3 * kHour + window, now, Calendar::utc()) + ".");

  // Exactly 24 hours after the hit the wait is over. No manual stop is passed here, so nothing
  // else can start one.
  EXPECT_EQ(at(spec, badDay, kDay - 3 * kHour + window).line, "No bad day in the last " + Fmt::duration(window) + ".");
}

TEST_F(DayAndEntryStandings, ReloadStartTakesTheLatestCandidateInsideItsWindow) {
  const Date now = kDay;
  struct Case {
    std::vector<Date> hits;
    std::optional<ManualStop> manual;
    std::optional<Standings::ReloadStart> start;
  };
  // The window is 1000 s. A candidate counts from its own moment until just before the window has
  // passed, so now − 999 is in and now − 1000 is out. The flag in the result is true when the
  // manual stop gave the start. A stop that has already ended still counts, as the one set at now
  // − 200 shows.
  const std::vector<Case> cases{
      {{}, std::nullopt, std::nullopt},
      {{now - 100}, std::nullopt, Standings::ReloadStart{now - 100, false}},
      {{now - 1000}, std::nullopt, std::nullopt},  // its window has passed
      {{now - 999}, std::nullopt, Standings::ReloadStart{now - 999, false}},
      {{}, ManualStop{now + 1, now + 50}, std::nullopt},  // set in the future
      {{}, ManualStop{now, now + 50}, Standings::ReloadStart{now, true}},
      {{now - 300, now - 50}, ManualStop{now - 200, now - 100}, Standings::ReloadStart{now - 50, false}},
      {{now - 300}, ManualStop{now - 200, now - 100}, Standings::ReloadStart{now - 200, true}},
      {{now - 200}, ManualStop{now - 200, now}, Standings::ReloadStart{now - 200, false}},  // equals: the hit
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Standings::reloadStart(cases[i].hits, cases[i].manual, now, 1000), cases[i].start) << i;
}

TEST_F(DayAndEntryStandings, LatestPerTokenKeepsEachTokensLastCloseLatestFirst) {
  const RoundTrip a1 = closedTrip(kDay, -1, 100, "0xa");
  const RoundTrip a2 = closedTrip(kDay + 10, -1, 500, "0xa");
  const RoundTrip a3 = closedTrip(kDay + 20, -1, 490, "0xa");  // closes with a2: the first of equals stays
  const RoundTrip b = closedTrip(kDay + 30, -1, 100, "0xb");
  // The closes lie 100, 130, 510 and 510 s after kDay in the order passed. Token 0xa keeps a2, the
  // first of the two at 510, and comes before 0xb at 130.
  const auto latest = Standings::latestPerToken({a1, b, a2, a3});
  ASSERT_EQ(latest.size(), 2u);
  // The opening time identifies the trip, since a2 and a3 share both their token and their close.
  EXPECT_EQ(latest[0].openedAt, a2.openedAt);
  EXPECT_EQ(latest[1].openedAt, b.openedAt);
}

TEST_F(DayAndEntryStandings, KindsWithoutALiveMeasureStandAsTheirReminder) {
  const std::string reminder = Standings::reminder(kAdvice);
  // The trip passed below lost $50 earlier the same day, so these kinds give the plain reminder
  // even when there is trading history to look at.
  for (RuleSpec spec : {RuleSpec(RuleSpec::EntryFilter{0.5}), RuleSpec(RuleSpec::TokenAge{3600}),
                        RuleSpec(RuleSpec::CapLimit{1e5}), RuleSpec(RuleSpec::LineLimit{3}),
                        RuleSpec(RuleSpec::TryLimit{2}), RuleSpec(RuleSpec::SourceMute{"x", "X"}),
                        RuleSpec(RuleSpec::KnownSeller{2}), RuleSpec(RuleSpec::ChainLimit{3}),
                        RuleSpec(RuleSpec::Allowance{500})}) {
    const Standing standing = at(spec, {closedTrip(kDay, -50)}, kDay + kHour);
    EXPECT_EQ(standing.state, Standing::State(Standing::Reminder{})) << spec.key();
    EXPECT_EQ(standing.line, reminder) << spec.key();
  }
}

// ---- written rules ---------------------------------------------------------------------

TEST_F(DayAndEntryStandings, WrittenSkipRuleWaitsUntilTheDayEnds) {
  const RuleSpec spec = RuleProgram::read("rule Down when buy and day.pnl < -$200 then skip");
  const Date now = kDay + 18 * kHour;
  const Standing down = at(spec, {closedTrip(kDay + 9 * kHour, -250)}, now);
  // A skip rule gives a wait and not a stop. It ends at midnight because the day's result then
  // starts again from zero, and the condition stops holding.
  EXPECT_EQ(down.state, Standing::State(Standing::Wait{kDay + 86400}));
  const std::string applies = "Your rule applies. Don't buy until " + Standings::moment(kDay + 86400, now, Calendar::utc()) + ".";
  // Only the start of the line is compared. The rest describes the fact behind the rule, so it is
  // checked just for the fact's name.
  EXPECT_EQ(down.line.substr(0, applies.size()), applies);
  EXPECT_NE(down.line.find("day.pnl"), std::string::npos) << down.line;
  // The condition compares with −$200, but the gauge turns both sides positive: a loss of 250
  // against 200.
  EXPECT_EQ(down.gauge, (Gauge{250, 200, Gauge::Unit::usd, true}));
  EXPECT_EQ(down.rule.id, "r1");

  const Standing fine = at(spec, {closedTrip(kDay + 9 * kHour, -150)}, now);
  EXPECT_EQ(fine.state, Standing::State(Standing::Clear{}));
  EXPECT_TRUE(fine.line.starts_with("Your rule doesn't apply right now.")) << fine.line;
  EXPECT_NE(fine.line.find("day.pnl"), std::string::npos) << fine.line;
  EXPECT_EQ(fine.gauge, (Gauge{150, 200, Gauge::Unit::usd, false}));
}

TEST_F(DayAndEntryStandings, WrittenEntryRulesByAction) {
  // At 23:10 the condition hour >= 22 holds, and it stops holding at midnight, when the hour
  // returns to 0. That is where the end of the stop comes from.
  const Date now = kDay + 23 * kHour + 600;
  const Standing late = at(RuleProgram::read("rule Late when buy and hour >= 22 then stop"), {}, now);
  EXPECT_EQ(late.state, Standing::State(Standing::Stop{kDay + 86400}));
  EXPECT_TRUE(late.line.starts_with("Your rule applies. Don't trade until " +
                                    Standings::moment(kDay + 86400, now, Calendar::utc()) + "."))
      << late.line;
  EXPECT_FALSE(late.gauge);  // the hour is no history fact

  const RoundTrip loss = closedTrip(kDay + 9 * kHour, -30);
  const Date afterLoss = *loss.closedAt + 1800;
  // The loss closed at 09:10 and it is now 09:40. The condition turns false at 11:10, two hours
  // after the loss, so that is the time named. The gauge shows 1800 of 7200 s.
  const Standing scaled = at(RuleProgram::read("rule Half when buy and since.loss < 2h then size max x0.5"), {loss}, afterLoss);
  EXPECT_EQ(scaled.state, Standing::State(Standing::Caution{}));
  EXPECT_TRUE(scaled.line.starts_with("Your rule applies. Keep your next position at 50% of your usual size until " +
                                      Standings::moment(*loss.closedAt + 2 * kHour, afterLoss, Calendar::utc()) + "."))
      << scaled.line;
  EXPECT_EQ(scaled.gauge, (Gauge{1800, 7200, Gauge::Unit::seconds, true}));

  const Standing always = at(RuleProgram::read("rule Small when buy then size max $50"), {}, now);
  EXPECT_EQ(always.state, Standing::State(Standing::Caution{}));
  // A rule without a condition has no moment at which it stops applying, so the sentence has no
  // "until" part and can be compared whole.
  EXPECT_EQ(always.line, "Your rule applies. Keep your next position at $50.00 or less.");
}

TEST_F(DayAndEntryStandings, WrittenRuleWithoutAReadingOrThatCannotRunIsAReminder) {
  // No HRV reading is supplied, so the condition is neither true nor false. The result is a
  // reminder and not clear, which would claim that the rule doesn't apply.
  const Standing unknown = at(RuleProgram::read("rule Calm when buy and state.hrv_z < -1 then skip"), {}, kDay + kHour);
  EXPECT_EQ(unknown.state, Standing::State(Standing::Reminder{}));
  EXPECT_EQ(unknown.line, Standings::reminder(kAdvice));
  EXPECT_FALSE(unknown.gauge);

  const RuleProgram broken = RuleProgram::read("rule Broken when buy and luck then skip");
  // Has to hold before problem() is dereferenced below, so the test stops here if the text
  // unexpectedly parses.
  ASSERT_TRUE(broken.isInert());
  const Standing inert = at(broken, {}, kDay + kHour);
  EXPECT_EQ(inert.state, Standing::State(Standing::Reminder{}));
  EXPECT_EQ(inert.line, "Vornacle can't run this rule. " + *broken.problem());

  // A trailing sell has no live measure here: even with a position open the rule stands as its
  // reminder.
  const Standing trail = at(RuleProgram::read("rule Trail when buy then trail 20% after +40%"), {openTrip(kDay)}, kDay + kHour);
  EXPECT_EQ(trail.state, Standing::State(Standing::Reminder{}));
  EXPECT_EQ(trail.line, Standings::reminder(kAdvice));
}

TEST_F(DayAndEntryStandings, WrittenSellRuleActsOnTrippedPositions) {
  // One unit with a cost of 100 makes the mark readable as a percentage: 90 is down 10%, 75 is
  // down 25%.
  const auto position = [](Date openedAt, double mark, const char* symbol) {
    RoundTrip trip = named(openTrip(openedAt), symbol);
    trip.lots.edit() = {RoundTrip::Lot{1, 100}};
    trip.held = 1;
    trip.markPrice = mark;
    return trip;
  };
  const RuleSpec spec = RuleProgram::read("rule Cut when buy then sell at -20%");
  const Date now = kDay + 12 * kHour;
  // Only the second position is past −20%, so it alone is named and returned.
  const Standing one = at(spec, {position(kDay + kHour, 90, "BONK"), position(kDay + 2 * kHour, 75, "WIF")}, now);
  EXPECT_EQ(one.state, Standing::State(Standing::Act{}));
  EXPECT_EQ(one.line, "Your rule says to sell WIF.");
  ASSERT_EQ(one.trips.size(), 1u);
  EXPECT_EQ(one.trips[0].symbol, "WIF");
  // Stops the test if the gauge is absent, because the next lines read through the optional.
  ASSERT_TRUE(one.gauge);
  // The drop is (100 − 75) / 100. The gauge states it as a positive share, against 0.2 for the
  // rule's −20%.
  EXPECT_DOUBLE_EQ(one.gauge->value, 0.25);
  EXPECT_EQ(one.gauge->limit, 0.2);
  EXPECT_TRUE(one.gauge->applies);

  std::vector<RoundTrip> five;
  // Each position is down 30%. They share one symbol and still count separately, and the sentence
  // gives their number instead of a list of names.
  for (int i = 0; i < 5; ++i) five.push_back(position(kDay + i * kHour, 70, "T"));
  const Standing many = at(spec, five, now);
  EXPECT_EQ(many.line, "Your rule says to sell 5 positions.");
  EXPECT_EQ(many.trips.size(), 5u);

  // With no open positions there is nothing to sell, which is clear and not a reminder, because
  // the rule itself can be evaluated.
  const Standing none = at(RuleProgram::read("rule Old when buy then sell after 24h"), {}, now);
  EXPECT_EQ(none.state, Standing::State(Standing::Clear{}));
  EXPECT_EQ(none.line, "Your rule wouldn't sell an open position right now.");
  EXPECT_FALSE(none.gauge);
}

TEST_F(DayAndEntryStandings, WrittenDepositRuleOfTheReloadShapeStandsAsTheReloadWait) {
  const RuleSpec spec = RuleProgram::read("rule Reload when deposit and since.stop < 24h then block");
  const Date now = kDay + 14 * kHour;
  const ManualStop stop{now - 2 * kHour, now + 6 * kHour};
  // Two hours of the 24 have passed since the stop was set, so the sentence and gauge match those
  // of the built-in reload wait given the same stop.
  const Standing standing = at(spec, {}, now, Calendar::utc(), stop);
  EXPECT_EQ(standing.state, Standing::State(Standing::Caution{}));
  EXPECT_EQ(standing.line, "You set a stop at " + time(stop.setAt) + ". Don't add funds until " +
                               Standings::moment(stop.setAt + 24 * kHour, now, Calendar::utc()) + ".");
  EXPECT_EQ(standing.gauge, (Gauge{2 * kHour, 24 * kHour, Gauge::Unit::seconds, true}));
  // The standing must carry the written rule as adopted, although it was judged like the built-in
  // kind.
  EXPECT_EQ(standing.rule, rule(spec));
}

}  // namespace day_and_entry_standings_tests
}  // namespace
}  // namespace qx
