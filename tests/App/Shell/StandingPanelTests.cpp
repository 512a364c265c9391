// The tray panel's readings over made-up facts (headline, line, what stands in the way, the
// others-clear note, the wait ring, the read time), and the panel driven over a model: its
// sections by state and its actions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QTest>

#include "App/ModelHarness.h"
#include "Onboarding/NeedsYou.h"
#include "Shell/StandingPanel.h"
#include "Shell/StopControl.h"
#include "Theme/Display.h"

namespace qx::app {
namespace {
namespace standing_panel_tests {

// Fixed locale for the expected texts, so that number, percent and time formats do not follow the
// machine that runs the tests.
constexpr const char* kEn = "en_US";
// Times in these tests are plain seconds, so an hour can be multiplied and subtracted from kNow
// directly.
constexpr double kHour = 3'600;
// The true minus sign, not the ASCII hyphen. It is a macro because only literals join with their
// neighbours at compile time: MINUS "24%" becomes one string, which a constexpr pointer could not
// do.
#define MINUS "\u2212"

// Builds a rule dated 20 days before kNow, well ahead of the trips below, which open five hours
// before it.
AdoptedRule ruleOf(std::string id, RuleSpec spec, std::string name) {
  return AdoptedRule::make(std::move(id), std::move(spec), std::nullopt, std::move(name), {}, kNow - 20 * 86'400);
}

// Builds an open trip whose age and return are known in advance. Leaving out `mark` gives a trip
// without a price, hence without a return, which sends the panel to the gauge of the broken rule
// for its numbers.
RoundTrip tripOf(std::string token, std::string symbol, std::optional<double> mark = std::nullopt) {
  RoundTrip trip = openTrip(std::move(token));
  trip.symbol = std::move(symbol);
  // This is where "open 5 hours" in the expected lines comes from.
  trip.openedAt = kNow - 5 * kHour;
  // Returns are measured against the 10 of this lot: a mark of 7.6 gives (7.6 - 10) / 10, down
  // 24%, and a mark of 16 gives up 60%.
  trip.lots.edit().push_back({10, 10});
  trip.markPrice = mark;
  return trip;
}

// The state and the line are set by hand and need not agree with the rule or the trips, so a test
// can pair any of them without running the rule's own evaluation.
Standing standingOf(const AdoptedRule& rule, Standing::State state, std::string line,
                    std::vector<RoundTrip> trips = {}) {
  Standing standing;
  standing.rule = rule;
  standing.state = state;
  standing.line = std::move(line);
  standing.trips = std::move(trips);
  return standing;
}

// `overall` is taken as given and not worked out from `each`. Tests rely on that to put a Clear
// summary over a rule that still asks for a decision.
StandingSummary summaryOf(StandingSummary::Overall overall, std::vector<Standing> each) {
  StandingSummary summary;
  summary.overall = overall;
  summary.each = std::move(each);
  summary.asOf = kNow - 600;
  return summary;
}

PositionCall callOf(RoundTrip trip, std::optional<PositionCall::Break> broken) {
  PositionCall call;
  call.trip = std::move(trip);
  // With no break the call still counts as an undecided position, but its `breaks` list is empty,
  // so there is no rule for the headline to name.
  if (broken) call.breaks.push_back(*broken);
  return call;
}

// The limits here reappear in the expected texts: 1,800 seconds is the 30 minute cooldown, 0.2 the
// 20% stop, 0.5 the +50% target and 4 * kHour the "4 hours limit".
const AdoptedRule kCooldown = ruleOf("cool", RuleSpec{RuleSpec::Cooldown{1'800}}, "Cooldown after a loss");
const AdoptedRule kHours = ruleOf("hours", RuleSpec{RuleSpec::TradingHours{5}}, "Trading hours");
const AdoptedRule kStop = ruleOf("stop", RuleSpec{RuleSpec::PriceStop{0.2}}, "Price stop");
const AdoptedRule kTarget = ruleOf("target", RuleSpec{RuleSpec::TakeProfit{0.5}}, "Take profit");
const AdoptedRule kTime = ruleOf("time", RuleSpec{RuleSpec::TimeStop{4 * kHour}}, "Time stop");

// Starts from a trader who has a review and follows a rule, with no undecided positions, notes,
// progress or error set. A test changes just the facts it is about.
StandingPanel::Facts factsOf(std::optional<StandingSummary> summary) {
  StandingPanel::Facts facts;
  facts.summary = std::move(summary);
  facts.now = kNow;
  facts.reviewed = true;
  facts.followsAny = true;
  return facts;
}

// The headline needs an Overall built from the same summary and the same `now` as the facts.
// Building both here keeps them in step, and the UTC calendar keeps the result free of the local
// time zone.
std::string headlineOf(const StandingPanel::Facts& facts) {
  return StandingPanel::headline(facts, Overall(facts.summary, facts.now, Calendar::utc(), kEn));
}

// ---- Headline and line ---------------------------------------------------------------------------

TEST(StandingPanelTests, WithoutASummaryTheHeaderStillSaysWhatToDo) {
  struct Row {
    const char* name;
    bool reviewed;
    bool followsAny;
    std::optional<std::string> progress;
    std::optional<std::string> error;
    const char* headline;
    const char* line;
  };
  // The rows fix an order of precedence. Progress hides an older error, an error replaces the
  // advice to open the program, and without either the advice depends on `reviewed`. The second
  // and third rows share a line and differ in the headline, which is where `followsAny` shows.
  const Row rows[] = {
      {"no review yet", false, true, {}, {}, "No report", "Open Vornacle to read your wallets."},
      {"a review, nothing followed", true, false, {}, {}, "No rules followed",
       "Follow a rule in Vornacle to see its status here."},
      {"a review, a rule but nothing to stand on", true, true, {}, {}, "No report",
       "Follow a rule in Vornacle to see its status here."},
      {"a read under way", false, true, "Reading your wallets…", "an old failure", "No report", "Reading your wallets…"},
      {"the last read failed", false, true, {}, "Base: the explorer refused the key", "No report",
       "Base: the explorer refused the key"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StandingPanel::Facts facts = factsOf(std::nullopt);
    // factsOf sets both flags to true, so each row has to write its own values over them.
    facts.reviewed = row.reviewed;
    facts.followsAny = row.followsAny;
    facts.progress = row.progress;
    facts.error = row.error;
    EXPECT_EQ(headlineOf(facts), row.headline);
    EXPECT_EQ(StandingPanel::line(facts, kEn), row.line);
    // Without a summary nothing is known about the other rules, so the panel must not claim that
    // they are clear.
    EXPECT_FALSE(StandingPanel::othersClear(facts));
  }
}

TEST(StandingPanelTests, OneUndecidedPositionIsNamedByWhatItBroke) {
  const RoundTrip wif = tripOf("0xwif", "WIF", 7.6);      // down 24%
  const RoundTrip bonk = tripOf("0xbonk", "BONK", 16);    // up 60%
  const RoundTrip pepe = tripOf("0xpepe", "PEPE");        // no price: no return
  // A gauge holds the reading first and the limit second: 0.24 reached against a stop of 0.2. Both
  // are positive shares, and the minus sign in "below your -20% stop" is added by the text.
  const Gauge down{0.24, 0.2, Gauge::Unit::fraction, true};
  const Gauge up{0.6, 0.5, Gauge::Unit::fraction, true};
  const Gauge late{5 * kHour, 4 * kHour, Gauge::Unit::seconds, true};
  struct Row {
    const char* name;
    PositionCall call;
    const char* headline;
    std::string line;
  };
  // The two price stop rows differ in the trip's mark. WIF has one, so its line gives the trip's
  // return and age; PEPE has none, so the line is made from the gauge, 0.24 against 0.2. The last
  // two rows share the plain "Decision on PEPE" headline, since neither a time stop nor a missing
  // break reads as being past a stop or target.
  const Row rows[] = {
      {"price stop", callOf(wif, PositionCall::Break{kStop, down}), "WIF is past your stop",
       MINUS "24% · open 5 hours"},
      {"take profit", callOf(bonk, PositionCall::Break{kTarget, up}), "BONK is past your target",
       "Up 60%, above your +50% target"},
      {"price stop without a price", callOf(pepe, PositionCall::Break{kStop, down}), "PEPE is past your stop",
       "Down 24%, below your " MINUS "20% stop"},
      {"time stop", callOf(pepe, PositionCall::Break{kTime, late}), "Decision on PEPE",
       "Open 5 hours, past your 4 hours limit"},
      {"no break (not bought again)", callOf(pepe, std::nullopt), "Decision on PEPE", "PEPE breached limits you follow."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The standing's own line is left empty, so the expected text can come only from the undecided
    // call.
    StandingPanel::Facts facts = factsOf(summaryOf(StandingSummary::Act{1}, {standingOf(kStop, Standing::Act{}, "", {row.call.trip})}));
    facts.undecided = {row.call};
    EXPECT_EQ(headlineOf(facts), row.headline);
    EXPECT_EQ(StandingPanel::line(facts, kEn), row.line);
  }
}

TEST(StandingPanelTests, SeveralUndecidedPositionsAreCountedAndListed) {
  const Gauge down{0.3, 0.2, Gauge::Unit::fraction, true};
  // Here too the standing has no line of its own, which leaves the three calls below as the source
  // of the names.
  StandingPanel::Facts facts = factsOf(summaryOf(StandingSummary::Act{3}, {standingOf(kStop, Standing::Act{}, "")}));
  facts.undecided = {callOf(tripOf("0xa", "WIF"), PositionCall::Break{kStop, down}),
                     callOf(tripOf("0xb", "BONK"), PositionCall::Break{kStop, down}),
                     callOf(tripOf("0xc", "PEPE"), PositionCall::Break{kStop, down})};
  EXPECT_EQ(headlineOf(facts), "Decision on 3 positions");
  // The names follow the order of `undecided`, with "and" before the last.
  EXPECT_EQ(StandingPanel::line(facts, kEn), "WIF, BONK and PEPE breached limits you follow.");

  // A rule asks for a decision that no position call counts (a written rule has no gauge):
  // the summary's headline and the rule's line, never "Decision on 0 positions".
  StandingPanel::Facts uncounted =
      factsOf(summaryOf(StandingSummary::Act{2}, {standingOf(kStop, Standing::Act{}, "WIF and BONK need a look.", {tripOf("0xa", "WIF")})}));
  // The 2 comes from StandingSummary::Act{2}: `undecided` is empty and the standing carries a
  // single trip, so neither of them could supply it.
  EXPECT_EQ(headlineOf(uncounted), "Decision needed on 2 positions");
  EXPECT_EQ(StandingPanel::line(uncounted, kEn), "WIF and BONK need a look.");
}

TEST(StandingPanelTests, WaitAndStopSpeakOfTheFirstRuleInTheWay) {
  // The reminder and the clear rule come first in the list but are in nobody's way.
  const std::vector<Standing> each = {standingOf(kHours, Standing::Reminder{}, "Trade 8:00 to 20:00."),
                                      standingOf(kTarget, Standing::Clear{}, "Nothing to sell."),
                                      standingOf(kCooldown, Standing::Wait{kNow + 300}, "A loss 25 minutes ago.")};
  // The numbers fit together: a loss 25 minutes ago under the 30 minute cooldown leaves 5 minutes,
  // which is the 300 seconds added to kNow.
  StandingPanel::Facts facts = factsOf(summaryOf(StandingSummary::Wait{kNow + 300}, each));
  EXPECT_EQ(headlineOf(facts), "Wait 5 minutes");
  EXPECT_EQ(StandingPanel::line(facts, kEn), "A loss 25 minutes ago.");

  // A stop with nothing urgent has an empty line rather than another rule's.
  StandingPanel::Facts stopped = factsOf(summaryOf(StandingSummary::Stop{kNow + 3'600}, {each[0]}));
  // The one standing in this summary is the trading hours reminder. Its text "Trade 8:00 to
  // 20:00." must not be shown as the reason for the stop.
  EXPECT_EQ(StandingPanel::line(stopped, kEn), "");
}

TEST(StandingPanelTests, AClearDayNamesTheTradesKeptWithANote) {
  const RoundTrip bonk = tripOf("0xbonk", "BONK");
  const RoundTrip wif = tripOf("0xwif", "WIF");
  const Standing holding = standingOf(kStop, Standing::Act{}, "WIF and BONK are past your stop.", {wif, bonk});
  // The summary already says Clear while the rule's state is still Act. What is in the way is
  // worked out from the standings and the notes, so the two can differ until both trips are
  // settled.
  StandingPanel::Facts facts = factsOf(summaryOf(StandingSummary::Clear{}, {holding}));
  // Notes are looked up by trip id. A trip settles through the written text of its note, and an
  // act settles when its trips all have one.
  facts.notes[wif.id()] = TripNote::make({}, "Holding for the listing.");
  facts.notes[bonk.id()] = TripNote::make({"conviction"}, "");
  // A tag alone does not settle BONK: the act is still in the way and its line is shown.
  EXPECT_FALSE(StandingPanel::settled(holding, facts.notes));
  EXPECT_EQ(StandingPanel::urgent(facts).size(), 1u);
  EXPECT_EQ(StandingPanel::line(facts, kEn), "WIF and BONK are past your stop.");

  facts.notes[bonk.id()] = TripNote::make({"conviction"}, "Team unlock next week.");
  EXPECT_TRUE(StandingPanel::settled(holding, facts.notes));
  EXPECT_TRUE(StandingPanel::urgent(facts).empty());
  EXPECT_EQ(headlineOf(facts), "You can trade");
  // The sentence names BONK before WIF although the standing holds them as WIF, BONK, so its order
  // is not that of the trips.
  EXPECT_EQ(StandingPanel::line(facts, kEn), "No rule you follow stops you. You wrote a note to keep BONK and WIF.");

  // With no act settled by notes, the second sentence is left out altogether.
  StandingPanel::Facts plain = factsOf(summaryOf(StandingSummary::Clear{}, {standingOf(kTarget, Standing::Clear{}, "")}));
  EXPECT_EQ(StandingPanel::line(plain, kEn), "No rule you follow stops you.");
  // An act without trips has nothing left to decide; other states are never settled.
  EXPECT_TRUE(StandingPanel::settled(standingOf(kStop, Standing::Act{}, ""), {}));
  EXPECT_FALSE(StandingPanel::settled(standingOf(kStop, Standing::Clear{}, ""), {}));
}

// ---- Others clear, wait ring, positions, read time -------------------------------------------------

TEST(StandingPanelTests, OthersClearOnlyWhenTheOneRuleInTheHeadlineIsAllThatStops) {
  const Standing wait = standingOf(kCooldown, Standing::Wait{kNow + 300}, "");
  // A caution counts as being in the way, unlike the reminder in the test above, so adding it to a
  // row turns the expected answer to false.
  const Standing caution = standingOf(kHours, Standing::Caution{}, "");
  const Gauge down{0.3, 0.2, Gauge::Unit::fraction, true};
  const PositionCall broke = callOf(tripOf("0xa", "WIF"), PositionCall::Break{kStop, down});
  struct Row {
    const char* name;
    StandingSummary summary;
    bool stopHolds;
    std::vector<PositionCall> undecided;
    bool clear;
  };
  // The note needs one obstacle, and one that the headline ties to a rule. The trader's own stop,
  // a second standing in the way, a second broken position or a position with no break each rule
  // it out. The last row is false as well: when nothing stops the trader, there are no "others" to
  // speak of.
  const Row rows[] = {
      {"one wait", summaryOf(StandingSummary::Wait{kNow + 300}, {wait}), false, {}, true},
      {"a wait and a caution", summaryOf(StandingSummary::Wait{kNow + 300}, {wait, caution}), false, {}, false},
      {"a wait under the trader's stop", summaryOf(StandingSummary::Wait{kNow + 300}, {wait}), true, {}, false},
      {"the trader's stop alone", summaryOf(StandingSummary::Stop{kNow + 900}, {}), true, {}, false},
      {"one broken position", summaryOf(StandingSummary::Act{1}, {standingOf(kStop, Standing::Act{}, "")}), false,
       {broke}, true},
      {"one broken position and a caution",
       summaryOf(StandingSummary::Act{1}, {standingOf(kStop, Standing::Act{}, ""), caution}), false, {broke}, false},
      {"one position without a break", summaryOf(StandingSummary::Act{1}, {standingOf(kStop, Standing::Act{}, "")}),
       false, {callOf(tripOf("0xa", "WIF"), std::nullopt)}, false},
      {"two broken positions", summaryOf(StandingSummary::Act{2}, {standingOf(kStop, Standing::Act{}, "")}), false,
       {broke, broke}, false},
      {"clear", summaryOf(StandingSummary::Clear{}, {}), false, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StandingPanel::Facts facts = factsOf(row.summary);
    facts.stopHolds = row.stopHolds;
    facts.undecided = row.undecided;
    EXPECT_EQ(StandingPanel::othersClear(facts), row.clear);
  }
}

TEST(StandingPanelTests, TheWaitRingIsTheShareOfTheWaitStillToRun) {
  // Puts the gauge under test on the first standing and keeps its Wait the same, so differences
  // between the results come from the gauge or the overall state.
  const auto ringOf = [](StandingSummary::Overall overall, std::optional<Gauge> gauge) {
    Standing first = standingOf(kCooldown, Standing::Wait{kNow + 90}, "");
    first.gauge = gauge;
    return StandingPanel::waitRing(summaryOf(overall, {first}));
  };
  const StandingSummary::Wait wait{kNow + 90};
  // 30 of 120 seconds have run, so the share left is 1 - 30 / 120 = 0.75. In the next check 150 of
  // 120 would give -0.25 and is held at 0. The end time is the same in both, so the share comes
  // from the gauge and not from the clock.
  EXPECT_EQ(ringOf(wait, Gauge{30, 120, Gauge::Unit::seconds, true}), 0.75);
  EXPECT_EQ(ringOf(wait, Gauge{150, 120, Gauge::Unit::seconds, true}), 0.0) << "a wait run past its limit";
  // A limit of 0 would mean dividing by zero, so there is no ring at all, which is different from
  // an empty ring of 0.0.
  EXPECT_EQ(ringOf(wait, Gauge{30, 0, Gauge::Unit::seconds, true}), std::nullopt) << "no limit: the plain badge";
  // A count of trades says nothing about time left, so it gives no ring even with the same 30 and
  // 120.
  EXPECT_EQ(ringOf(wait, Gauge{30, 120, Gauge::Unit::trades, true}), std::nullopt);
  EXPECT_EQ(ringOf(wait, std::nullopt), std::nullopt);
  EXPECT_EQ(ringOf(StandingSummary::Stop{kNow + 90}, Gauge{30, 120, Gauge::Unit::seconds, true}), std::nullopt);
  // The arc is held to a full circle whatever the share.
  EXPECT_EQ(StandingPanel::Badge::sweep(0), 0);
  EXPECT_EQ(StandingPanel::Badge::sweep(1), 360);
  EXPECT_EQ(StandingPanel::Badge::sweep(1.4), 360);
  // NaN compares false with both bounds, so clamping alone would let it through to the drawing; it
  // has to come out as an empty arc.
  EXPECT_EQ(StandingPanel::Badge::sweep(std::nan("")), 0);
}

TEST(StandingPanelTests, ARuleSpeaksOfThePositionsOnItsNetworkWhenItWatchesPositions) {
  PositionCall onBase = callOf(tripOf("0xa", "WIF"), std::nullopt);
  PositionCall onArbitrum = callOf(tripOf("0xb", "BONK"), std::nullopt);
  // Moves the second trip to another network, while the first stays on the one openTrip gives it,
  // which the check with Network::base() below depends on.
  onArbitrum.trip.asset = AssetID::token(Network::arbitrum(), "0xb");
  const std::vector<PositionCall> calls = {onBase, onArbitrum};
  // kStop names no network, so it covers both positions, in the order of the calls.
  EXPECT_EQ(StandingPanel::positions(standingOf(kStop, Standing::Clear{}, ""), calls),
            (std::vector<std::string>{onBase.id(), onArbitrum.id()}));
  // A copy, because kStop is a shared constant that the other tests use without a network.
  AdoptedRule baseStop = kStop;
  baseStop.network = Network::base();
  EXPECT_EQ(StandingPanel::positions(standingOf(baseStop, Standing::Clear{}, ""), calls),
            (std::vector<std::string>{onBase.id()}));
  // A cooldown looks at past losses and not at open positions, so it lists none even though it has
  // no network to narrow it.
  EXPECT_TRUE(StandingPanel::positions(standingOf(kCooldown, Standing::Clear{}, ""), calls).empty());
}

TEST(StandingPanelTests, TheReadTimeAddsTheDayOnlyForAnEarlierDay) {
  const Calendar utc = Calendar::utc();
  // kNow is 2026-05-28 20:26:40 UTC.
  EXPECT_EQ(StandingPanel::time(kNow - 3'600, kNow, utc, kEn), "7:26\u202fPM");
  // Exactly 24 hours earlier the clock time is the same, and the date is what tells the two
  // readings apart.
  EXPECT_EQ(StandingPanel::time(kNow - 86'400, kNow, utc, kEn), "May 27, 8:26\u202fPM");
}

}  // namespace standing_panel_tests
}  // namespace
}  // namespace qx::app
