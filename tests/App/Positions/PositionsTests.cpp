// Position calls in the central model, the position readings, the open-positions table and
// page, the position card's note and the book card.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <cmath>

#include "App/ModelHarness.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/UndoManager.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "OpenBook/PositionSupport.h"
#include "Positions/BookCard.h"
#include "Positions/OpenPositions.h"
#include "Positions/PositionCard.h"
#include "Theme/Components.h"
#include "Theme/RunsLabel.h"
#include "Theme/TextZoom.h"
#include "Trades/ListFrame.h"
#include "Trades/RowMenus.h"

namespace qx::app {
namespace {
namespace positions_tests {

constexpr double kHour = 3600;

/// An open position bought `age` seconds before `now`: 100 tokens at $1, marked at `price`.
RoundTrip position(std::string symbol, Date now, double age, std::optional<double> price,
                   const Network& network = Network::solana()) {
  // Without a price the position has no return and no amounts: the shared scale then ignores it
  // and the spoken row leaves the money out.
  return testing_positions::held(std::move(symbol), now - age, price, network);
}

/// A scored trip on `network` held `hours` hours.
RoundTrip closed(std::string symbol, Date opened, double hours, const Network& network = Network::solana()) {
  RoundTrip trip;
  trip.asset = AssetID::token(network, symbol + "Mint");
  trip.symbol = std::move(symbol);
  trip.openedAt = opened;
  trip.closedAt = opened + hours * kHour;
  trip.invested = 100;
  // A cost above zero is what makes the trip scored; the test of the usual hold sets it to 0 to
  // get a trip that doesn't count.
  trip.costOfSold = 100;
  trip.proceeds = 90;
  trip.peak = 1;
  return trip;
}

// The id serves as the name too, so a test that checks a name in a sentence sets it afterwards.
// Without a network the rule applies on all of them.
AdoptedRule adopted(std::string id, RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(id, std::move(spec), std::move(network), id, Advice{}, kNow - 86400);
}

// A rule drawn from the user's trades, not one they follow. Tests put it in the published book or
// hand it to a call as its lead.
RuleBook::Rule bookRule(std::string id, RuleSpec spec, const Network& home) {
  RuleBook::Rule rule;
  rule.insight.id = id;
  rule.insight.spec = std::move(spec);
  rule.name = id;
  rule.home = home;
  return rule;
}

// Has no breaks, no refused lines and no lead, so the call asks for no decision until a test adds
// a reason.
PositionCall callOf(RoundTrip trip) {
  PositionCall call;
  call.trip = std::move(trip);
  return call;
}

// Gives each test a model with an undo manager attached. A test usually publishes a review first,
// then sets rules or notes, settles, and reads the result.
class PositionsHarness : public ModelHarness {
 protected:
  // The text scale is shared by the whole process. Resetting it here, and not at the end of a
  // test, also covers a test that an assertion ended early; otherwise later column widths would be
  // measured at 1.3.
  void TearDown() override {
    TextZoom::shared().usual();
    ModelHarness::TearDown();
  }
  // Reuses a model that exists already, so a second call within one test keeps its rules, notes
  // and workspace.
  AppModel& withWindow() {
    AppModel& m = model ? *model : build();
    undoOf(m).undoManager = undo;
    return m;
  }
  /// The model over a review of these trips, generated now.
  AppModel& reviewing(std::vector<RoundTrip> trips) {
    // Only the trips of the complete review are replaced. The result is published as a new
    // constant object, so a test changes a review by publishing another one.
    AppModel& m = withWindow();
    Review review = complete();
    review.trips = std::move(trips);
    publishedOf(m).review = std::make_shared<const Review>(std::move(review));
    return m;
  }
  // The same object that the model registers its changes with, so a test can undo a note directly.
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
};

}  // namespace positions_tests
}  // namespace

using namespace positions_tests;

// In the fixture's own anonymous namespace: the tests' classes derive from it.
namespace {

// ---- The model's calls and slices -------------------------------------------------------------

TEST_F(PositionsHarness, CallsAreKeptWithinAMinuteAndRebuiltInTheNextOrOnAnAdoption) {
  // Cut to a full minute so that the offsets mean what they say: 10 and 59 fall in one minute, 60
  // starts the next.
  const Date minute = std::floor(kNow / 60) * 60;
  clock.set(minute + 10);
  AppModel& m = reviewing({position("BONK", minute, 2 * kHour, 1.0)});
  ASSERT_EQ(positionsOf(m).positionCalls().size(), 1u);
  EXPECT_FALSE(positionsOf(m).positionCalls()[0].lead);

  // A new rule book is no part of the key: within the minute the kept calls come back.
  RuleBook book;
  // The position has been held for two hours, so this one-hour stop would lead the call as soon as
  // the calls were rebuilt. That makes a kept result visible.
  book.rules = {bookRule("time", RuleSpec{RuleSpec::TimeStop{kHour}}, Network::solana())};
  publishedOf(m).book = std::make_shared<const RuleBook>(book);
  clock.set(minute + 59);
  EXPECT_FALSE(positionsOf(m).positionCalls()[0].lead);
  clock.set(minute + 60);
  ASSERT_TRUE(positionsOf(m).positionCalls()[0].lead);
  EXPECT_EQ(positionsOf(m).positionCalls()[0].lead->rule.id(), "time");

  // Adopting a rule changes the key at once.
  rulesOf(m).adopted = std::vector<AdoptedRule>{adopted("stop", RuleSpec{RuleSpec::TimeStop{kHour}})};
  // The clock still stands at minute + 60, so only the adopted rule can cause the rebuild that
  // follows.
  settle();
  const auto calls = positionsOf(m).positionCalls();
  // The same one-hour limit is now followed, so it counts as a break and the rule from the book no
  // longer leads. The break also puts the call among the undecided.
  EXPECT_FALSE(calls[0].lead);
  ASSERT_EQ(calls[0].breaks.size(), 1u);
  EXPECT_EQ(positionsOf(m).undecided().size(), 1u);

  // Without a review nothing may come back, not even the calls kept a moment ago.
  publishedOf(m).review = nullptr;
  EXPECT_TRUE(positionsOf(m).positionCalls().empty());
}

TEST_F(PositionsHarness, CallsAreNeverSharedBetweenTwoReviewsOfOneTimeAndTripCount) {
  const Date minute = std::floor(kNow / 60) * 60;
  clock.set(minute + 10);
  AppModel& m = reviewing({position("BONK", minute, 2 * kHour, 1.0)});
  // This read fills the memo, without which the second review would have nothing to be confused
  // with.
  ASSERT_EQ(positionsOf(m).positionCalls().size(), 1u);
  EXPECT_EQ(positionsOf(m).positionCalls()[0].trip.symbol, "BONK");

  // A second review made in the same second over as many trips, within the same minute.
  Review again = **publishedOf(m).review;
  // The copy keeps the first review's time and again has one trip, and the clock hasn't moved. A
  // key made of time, count and minute alone would return BONK here.
  again.trips = {position("WIF", minute, 3 * kHour, 1.0)};
  publishedOf(m).review = std::make_shared<const Review>(std::move(again));
  ASSERT_EQ(positionsOf(m).positionCalls().size(), 1u);
  EXPECT_EQ(positionsOf(m).positionCalls()[0].trip.symbol, "WIF");
}

TEST_F(PositionsHarness, SlicesAreKeptUntilTheNotesASealOrAPlanOrTheAdoptedRulesChange) {
  Review review = complete();
  review.trips = {closed("WIF", kNow - 10 * kHour, 1), closed("POPCAT", kNow - 20 * kHour, 2)};
  AppModel& m = withWindow();
  const RuleBook book(review, Calendar::utc());
  // Held by reference so that the address check below can tell the kept object from an equal one
  // built anew.
  const Slices& first = lensesOf(m).slices(review, book);
  EXPECT_TRUE(first.tags.empty());

  // The same review time and trip count are the same review to the memo.
  Review renamed = review;
  renamed.trips[0].symbol = "OTHER";
  EXPECT_EQ(&lensesOf(m).slices(renamed, book), &first);
  // The review passed in says OTHER, but the answer is the one built from the first review.
  // Callers must therefore not edit a review and keep its time and trip count.
  EXPECT_EQ(lensesOf(m).slices(renamed, book).review.trips[0].symbol, "WIF");

  notesOf(m).changeNote(TripNote::make({"Late"}, ""), review.trips[0].id(), "Note changed");
  // The original review is passed, not the renamed one, so the tags can come only from the changed
  // note.
  EXPECT_FALSE(lensesOf(m).slices(review, book).tags.empty());

  // The part of the fingerprint that follows seals, plans and adopted rules. One plan turns the
  // second number from 0 to 1, and after the second dot come the rules, each id joined to its
  // setting and separated by commas.
  EXPECT_EQ(lensesOf(m).slicesExtras(), "0.0.");
  TradePlan plan;
  sealsOf(m).plans = std::vector<TradePlan>{plan};
  rulesOf(m).adopted = std::vector<AdoptedRule>{adopted("a", RuleSpec{RuleSpec::PriceStop{0.2}}),
                                       adopted("b", RuleSpec{RuleSpec::TimeStop{kHour}})};
  settle();
  // Settings are read from the model rather than spelled out, so the check holds for the
  // fingerprint's layout and not for the wording of a setting.
  const auto a = rulesOf(m).adopted->at(0).spec.setting();
  const auto b = rulesOf(m).adopted->at(1).spec.setting();
  EXPECT_EQ(lensesOf(m).slicesExtras(), "0.1.a" + a + ",b" + b);
  // The review held a changed symbol the whole time: only a new fingerprint shows it.
  EXPECT_EQ(lensesOf(m).slices(renamed, book).review.trips[0].symbol, "OTHER");
  // The field-study slice is not loaded yet.
  EXPECT_FALSE(lensesOf(m).slices(renamed, book).field.pulled());
}

// ---- The position readings --------------------------------------------------------------------

TEST_F(PositionsHarness, LinesComeFromFollowedStopsAndTargetsOnTheNetworkElseFromTheLead) {
  // Four followed rules, of which two should draw a line: the target for Base is on another
  // network than the position, and a time stop has no place on an axis of returns.
  AppModel& m = withWindow();
  rulesOf(m).adopted = std::vector<AdoptedRule>{adopted("stop", RuleSpec{RuleSpec::PriceStop{0.2}}),
                                       adopted("base", RuleSpec{RuleSpec::TakeProfit{0.5}}, Network::base()),
                                       adopted("time", RuleSpec{RuleSpec::TimeStop{kHour}}),
                                       adopted("target", RuleSpec{RuleSpec::TakeProfit{0.5}})};
  settle();
  const auto call = callOf(position("BONK", kNow, kHour, 0.9));
  EXPECT_EQ(PositionCard::lines(call, rulesOf(m)),
            (std::vector<PositionGauge::Line>{{-0.2, "your stop \u221220%", true}, {0.5, "your target +50%", true}}));

  // Without a followed line, the lead's stop, not followed; a lead of another kind gives none.
  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  settle();
  auto led = call;
  // The same size of stop would read "your stop" if it were followed. As a lead it is marked as
  // not followed, both in the text and in the flag.
  led.lead = PositionCall::Lead{bookRule("lead", RuleSpec{RuleSpec::PriceStop{0.3}}, Network::solana()), Gauge{}};
  EXPECT_EQ(PositionCard::lines(led, rulesOf(m)),
            (std::vector<PositionGauge::Line>{{-0.3, "stop \u221230%, not followed", false}}));
  // Only the kind of rule changes, so the empty result is due to the time stop having no return to
  // mark.
  led.lead->rule.insight.spec = RuleSpec{RuleSpec::TimeStop{kHour}};
  EXPECT_TRUE(PositionCard::lines(led, rulesOf(m)).empty());
}

TEST_F(PositionsHarness, TheSharedScaleFollowsReturnsAndLinesToTheTenth) {
  AppModel& m = withWindow();
  // Positions are bought at $1, so a return of −0.35 is a price of 0.65. An empty return is passed
  // on as a missing price.
  const auto at = [&](std::optional<double> open) { return callOf(position("T", kNow, kHour, open ? 1 + *open : open)); };
  struct Case {
    const char* name;
    std::vector<PositionCall> calls;
    std::vector<AdoptedRule> rules;
    GaugeRange scale;
  };
  // The expected ends use the same arithmetic as the rule: floor or ceiling of tenths.
  const double down35 = std::floor((std::min((1 + -0.35) - 1 - 0.06, -0.2)) * 10) / 10;
  // Each end leaves 0.06 beyond the furthest return and goes outward to a tenth: −0.35 − 0.06 =
  // −0.41 gives −0.5, and 2.5 + 0.06 = 2.56 gives 2.6. The range is at least −0.2 to 0.2 and at
  // most −1 to 3. A stop widens it, but a 50% target does not: with a return of 0.1 the upper end
  // stays at 0.2.
  const std::vector<Case> cases = {
      {"no calls", {}, {}, {-0.2, 0.2}},
      {"no returns and no lines", {at(std::nullopt)}, {}, {-0.2, 0.2}},
      {"down 35%", {at(-0.35)}, {}, {down35, 0.2}},
      {"up 250%", {at(2.5)}, {}, {-0.2, std::ceil((1 + 2.5 - 1 + 0.06) * 10) / 10}},
      {"up 400% caps at 3", {at(4.0)}, {}, {-0.2, 3.0}},
      {"a stop at -95% floors at -1", {at(0.0)}, {adopted("s", RuleSpec{RuleSpec::PriceStop{0.95}})}, {-1.0, 0.2}},
      {"a target beyond the axis", {at(0.1)}, {adopted("t", RuleSpec{RuleSpec::TakeProfit{0.5}})}, {-0.2, 0.2}},
  };
  for (const auto& c : cases) {
    // Each case replaces the rules of the one before, so a stop can't widen the next scale.
    rulesOf(m).adopted = c.rules;
    settle();
    EXPECT_EQ(PositionCard::scale(c.calls, rulesOf(m)), c.scale) << c.name;
  }
  // The expected end above repeats the rule's own arithmetic, so this ties it to a plain number.
  EXPECT_DOUBLE_EQ(down35, -0.5);
}

TEST_F(PositionsHarness, TheUsualHoldIsTheUpperMiddleOfTheNetworksScoredHolds) {
  // Held nine hours but with no cost to score against, so it must not count; neither may the Base
  // trip nor the position that is still open.
  RoundTrip unscored = closed("X", kNow - 50 * kHour, 9);
  unscored.costOfSold = 0;
  AppModel& m = reviewing({closed("A", kNow - 40 * kHour, 1), closed("B", kNow - 30 * kHour, 4),
                           closed("C", kNow - 20 * kHour, 2), closed("D", kNow - 10 * kHour, 3),
                           closed("E", kNow - 10 * kHour, 10, Network::base()), unscored,
                           position("F", kNow, 20 * kHour, 1.0)});
  // The holds left are 1, 2, 3 and 4 hours. With an even count the upper of the two middle ones is
  // taken, so 3, not 2 and not their mean of 2.5.
  EXPECT_EQ(PositionCard::usualHold(Network::solana(), publishedOf(m)), 3 * kHour);
  // A network without scored trips gives no value, which callers must tell apart from a hold of
  // zero.
  EXPECT_EQ(PositionCard::usualHold(Network::ethereum(), publishedOf(m)), std::nullopt);
}

TEST_F(PositionsHarness, StatusAndVerdictJoinTheirReasons) {
  AppModel& m = withWindow();
  auto call = callOf(position("BONK", kNow, 2 * kHour, 0.7));
  const auto time = adopted("time", RuleSpec{RuleSpec::TimeStop{kHour}});
  const auto stop = adopted("stop", RuleSpec{RuleSpec::PriceStop{0.2}});
  // A cooldown has no phrase of its own in the verdict, so it takes the general form "over your"
  // with the name in lower case.
  auto other = adopted("own", RuleSpec{RuleSpec::Cooldown{kHour}});
  other.name = "Cool Down";
  PreTradeCheck::Line refused;
  refused.rule = adopted("age", RuleSpec{RuleSpec::TokenAge{kHour}});

  // A break and a refusal together: the break comes first, and two reasons are joined by a comma
  // and "and".
  call.breaks = {{stop, Gauge{0.3, 0.2, Gauge::Unit::fraction, true}}};
  call.notAgain = {refused};
  EXPECT_EQ(PositionCard::verdict(call), "Below your price stop, and a token your rules won't let you buy right now");

  // Three reasons keep the order of the breaks, and only the first begins with a capital.
  call.breaks = {{time, Gauge{}}, {stop, Gauge{}}, {other, Gauge{}}};
  call.notAgain.clear();
  EXPECT_EQ(PositionCard::verdict(call), "Past your time stop, below your price stop, and over your cool down");
  // A call that needs a decision shows its verdict even while a followed rule watches it.
  rulesOf(m).adopted = std::vector<AdoptedRule>{time};
  settle();
  EXPECT_EQ(PositionCard::status(call, rulesOf(m), true), PositionCard::verdict(call));

  // Held for one minute against a one-hour stop, so the followed rule applies and is kept.
  const auto quiet = callOf(position("BONK", kNow, 60, 1.0));
  EXPECT_EQ(PositionCard::status(quiet, rulesOf(m), true), "Passes the rules you follow");
  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  settle();
  EXPECT_EQ(PositionCard::status(quiet, rulesOf(m), true), "No rule applies to Solana positions");
  auto led = quiet;
  led.lead = PositionCall::Lead{bookRule("lead", RuleSpec{RuleSpec::TimeStop{4 * kHour}}, Network::solana()), Gauge{}};
  // The last argument decides whether a lead from the user's own trades is mentioned; false gives
  // the short form for the same call.
  EXPECT_EQ(PositionCard::status(led, rulesOf(m), false), "No rule you follow applies to Solana");
  EXPECT_EQ(PositionCard::status(led, rulesOf(m), true),
            "No rule you follow applies to Solana \u00b7 rule from your trades: a time stop at 4 hours");
  // A lead without a spec can't be described, so the status reads as if there were no lead.
  led.lead->rule.insight.spec.reset();
  EXPECT_EQ(PositionCard::status(led, rulesOf(m), true), "No rule applies to Solana positions");
}

// ---- The table --------------------------------------------------------------------------------

TEST_F(PositionsHarness, ColumnsFitTheWidthGaugeFirstStatusNextResultBeforeAge) {
  struct Row {
    double width;
    bool age, result, status;
    double track;
  };
  // Columns give way as the width shrinks, but not in one straight order. Age goes at 669 and is
  // back at 589, where the wider result has gone; result returns at 437 once status has. The
  // gauge's track shrinks too, from 236 down to 80, and stays there in the narrowest rows.
  const std::vector<Row> rows = {
      {1000, true, true, true, 236}, {800, true, true, true, 190},  {700, true, true, true, 140},
      {669, false, true, true, 140}, {589, true, false, true, 140}, {577, false, false, true, 140},
      {470, false, false, true, 112}, {437, false, true, false, 80}, {409, true, false, false, 80},
      {397, false, false, false, 80},
  };
  for (const auto& row : rows) {
    const auto fit = PositionsTable::columns(row.width);
    EXPECT_EQ(fit, (PositionsTable::Columns{row.age, row.result, row.status, row.track})) << row.width;
  }
  // At the same width of 1000 the track grows from 236 to 265 with larger text, and all three
  // columns still fit.
  TextZoom::shared().setScale(1.3);
  EXPECT_EQ(PositionsTable::columns(1000), (PositionsTable::Columns{true, true, true, 265}));
}

TEST(PositionsTable, ALongAgeTakesRoomFromTheTokensFreeEndNotItsMarks) {
  // The column spans 500 to 564. In the last check the text wants 200 points and would have to
  // start at 364, but the token ends at 480. The gap of 16 wins: the cell starts at 496 and stays
  // narrower than its text.
  const QRectF age(500, 0, 64, 34);
  // An age that fits keeps its column.
  EXPECT_EQ(PositionsTable::ageCell(age, 200, 50), age);
  // "1,841 days" needs more: the column grows to the left, its right edge (where ages line up)
  // stays, and the whole text has room.
  const QRectF wide = PositionsTable::ageCell(age, 200, 80);
  EXPECT_EQ(wide.right(), age.right());
  EXPECT_GE(wide.width(), 80);
  // It never comes nearer than 16 points to the token's symbol and marks.
  EXPECT_EQ(PositionsTable::ageCell(age, 480, 200).left(), 496);
}

TEST_F(PositionsHarness, StatusCellsHeaderFlagAndSpokenRow) {
  AppModel& m = withWindow();
  // Two hours against a one-hour stop makes a decision necessary, and the missing price allows the
  // check for amounts below.
  auto decide = callOf(position("BONK", kNow, 2 * kHour, std::nullopt));
  decide.breaks = {{adopted("time", RuleSpec{RuleSpec::TimeStop{kHour}}), Gauge{}}};
  EXPECT_EQ(PositionsTable::status(decide, rulesOf(m), notesOf(m)).label, "Decide");
  // Thirteen characters are exactly "BONK, Solana,", so the row is spoken with token and network
  // first.
  EXPECT_EQ(PositionsTable::spoken(decide, publishedOf(m), rulesOf(m), notesOf(m)).substr(0, 13), "BONK, Solana,");
  EXPECT_NE(PositionsTable::spoken(decide, publishedOf(m), rulesOf(m), notesOf(m)).find("decision necessary"),
            std::string::npos);
  // No price: the spoken row leaves out both amounts.
  EXPECT_EQ(PositionsTable::spoken(decide, publishedOf(m), rulesOf(m), notesOf(m)).find('$'), std::string::npos);

  // The note is stored under the call's id. The break is still there; the written reason alone
  // turns "Decide" into "Kept".
  notesOf(m).changeNote(TripNote::make({}, "waiting for the unlock"), decide.id(), "Note added");
  const auto kept = PositionsTable::status(decide, rulesOf(m), notesOf(m));
  EXPECT_EQ(kept.label, "Kept");
  EXPECT_EQ(kept.help, "You keep it: waiting for the unlock");
  EXPECT_NE(PositionsTable::spoken(decide, publishedOf(m), rulesOf(m), notesOf(m))
                .find("you keep it: waiting for the unlock"),
            std::string::npos);

  // A result within half a cent and a return within 0.05 % are muted.
  EXPECT_EQ(PositionsTable::signTint(0.004, 0.005), PaletteColor::muted);
  // The second argument is half the width of the muted band, in the unit of the first: 0.0005 as a
  // fraction is 0.05%. The sign counts only outside it, so −0.006 against 0.005 is a loss.
  EXPECT_EQ(PositionsTable::signTint(-0.0004, 0.0005), PaletteColor::muted);
  EXPECT_EQ(PositionsTable::signTint(-0.006, 0.005), PaletteColor::loss);

  const auto open = callOf(position("WIF", kNow, kHour, 1.0));
  rulesOf(m).adopted = std::vector<AdoptedRule>{adopted("stop", RuleSpec{RuleSpec::PriceStop{0.2}})};
  settle();
  // True while the lines belong to stops below zero. A followed stop of 0 puts its line at zero
  // itself, which no longer counts as being on the loss side.
  EXPECT_TRUE(PositionsTable::stopOnly({open}, rulesOf(m)));
  rulesOf(m).adopted = std::vector<AdoptedRule>{adopted("stop", RuleSpec{RuleSpec::PriceStop{0.0}})};
  settle();
  EXPECT_FALSE(PositionsTable::stopOnly({open}, rulesOf(m)));  // a followed line at zero
  // The zero stop is still adopted here, but with no calls there is no line to consider.
  EXPECT_TRUE(PositionsTable::stopOnly({}, rulesOf(m)));
}

// ---- The page ---------------------------------------------------------------------------------

TEST_F(PositionsHarness, ThePageListsCallsKeepsOtherFiltersAndHidesTheBookUnderAFocus) {
  const auto bonk = position("BONK", kNow, kHour, 1.1);
  const auto wif = position("WIF", kNow, 2 * kHour, 0.9);
  AppModel& m = withWindow();
  Review review = complete();
  review.trips = {bonk, wif, closed("OLD", kNow - 50 * kHour, 1)};
  BookReport report;
  // The book refers to positions by the ids of the trips, which is also how a focus finds its rows
  // in the list.
  report.positions = {{bonk.id(), "BONK", 110, 100}, {wif.id(), "WIF", 90, 80}};
  review.book = report;
  // The page is given the very object that is published, so the two can't disagree about the
  // review.
  auto shared = std::make_shared<const Review>(review);
  publishedOf(m).review = shared;
  workspaceOf(m).go(Workspace::Page::positions());
  // A filter for wins set on the trades page stays, unseen and without effect here.
  workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::won()};

  OpenPositions page(publishedOf(m), workspaceOf(m), rulesOf(m), positionsOf(m), notesOf(m),
                     TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), shared, nullptr, {bonk, wif},
                     {Network::solana()});
  // The page isn't shown in this test, so the size is set by hand to give row 0 a rectangle that
  // can be clicked.
  page.resize(1000, 700);
  EXPECT_EQ(page.ids(), (std::vector<std::string>{bonk.id(), wif.id()}));
  EXPECT_NE(page.bookCard(), nullptr);
  EXPECT_EQ(page.focusChip(), nullptr);
  EXPECT_EQ(*workspaceOf(m).filters, std::vector<TradeFilter>{TradeFilter::won()});
  // Filters this page doesn't offer pass through when its own are set. Read the other way,
  // openFilters picks out only its own, so the filter for wins gives an empty list.
  EXPECT_EQ(OpenPositions::withOpenFilters(*workspaceOf(m).filters, {TradeFilter::tagged("Late")}),
            (std::vector<TradeFilter>{TradeFilter::won(), TradeFilter::tagged("Late")}));
  EXPECT_TRUE(OpenPositions::openFilters(*workspaceOf(m).filters).empty());
  // One network offers no network filters; tags come from the notes of the listed set.
  notesOf(m).changeNote(TripNote::make({"Unlock"}, ""), wif.id(), "Note changed");
  // This id belongs to no listed position, so its tag must not be offered.
  notesOf(m).changeNote(TripNote::make({"Old"}, ""), "elsewhere", "Note changed");
  EXPECT_EQ(OpenPositions::offered({Network::solana()}, {bonk, wif}, notesOf(m)),
            std::vector<TradeFilter>{TradeFilter::tagged("Unlock")});
  // With two networks each gets a filter. The tag is gone because it sits on WIF, which isn't in
  // this list.
  EXPECT_EQ(OpenPositions::offered({Network::base(), Network::solana()}, {bonk}, notesOf(m)),
            (std::vector<TradeFilter>{TradeFilter::on(Network::base()), TradeFilter::on(Network::solana())}));

  // A click on a row opens its pane.
  const QRect first = page.list()->visualRect(page.list()->model()->index(0, 0));
  // An item view takes mouse events on its viewport, and visualRect is in the viewport's
  // coordinates, so the click goes there and not to the list.
  QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, first.center());
  ASSERT_TRUE(workspaceOf(m).pane->has_value());
  EXPECT_EQ((*workspaceOf(m).pane)->id, bonk.id());

  // The book card's group opens a focus on the positions: the card goes, the chip counts.
  TradeFocus focus;
  focus.title = "Group: WIF";
  focus.trips = {wif.id()};
  focus.list = TradeFocus::List::positions;
  // Applied while the page exists: it has to swap the card for the chip and shorten its list
  // without being built again.
  workspaceOf(m).apply(focus);
  EXPECT_EQ(page.bookCard(), nullptr);
  ASSERT_NE(page.focusChip(), nullptr);
  EXPECT_EQ(page.ids(), std::vector<std::string>{wif.id()});
  EXPECT_EQ(OpenPositions::chipText("Group: WIF", 1), "Group: WIF \u00b7 1 position");
  auto* clear = page.focusChip()->findChild<QAbstractButton*>("clearFocus");
  ASSERT_NE(clear, nullptr);
  clear->click();
  // Clearing ends the focus in the workspace, not only on the page, and the book card is asked for
  // again because the earlier one was taken away.
  EXPECT_FALSE(workspaceOf(m).set->has_value());
  EXPECT_NE(page.bookCard(), nullptr);
}

TEST_F(PositionsHarness, TheRowsOpenFromTheKeysAndFromTheirAccessibleAction) {
  const auto bonk = position("BONK", kNow, kHour, 1.1);
  const auto wif = position("WIF", kNow, 2 * kHour, 0.9);
  AppModel& m = withWindow();
  Review review = complete();
  review.trips = {bonk, wif};
  auto shared = std::make_shared<const Review>(review);
  publishedOf(m).review = shared;
  workspaceOf(m).go(Workspace::Page::positions());
  OpenPositions page(publishedOf(m), workspaceOf(m), rulesOf(m), positionsOf(m), notesOf(m),
                     TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), shared, nullptr, {bonk, wif},
                     {Network::solana()});
  page.resize(1000, 700);
  // Key focus needs a visible window, so unlike the test of clicks this one shows the page and
  // waits until it is exposed.
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.list()->setFocus();
  // An empty string stands for a closed pane, so open and closed states can be compared in one
  // way.
  const auto pane = [&m] { return workspaceOf(m).pane->has_value() ? (*workspaceOf(m).pane)->id : ""; };

  // Down opens the first row, Return keeps the cursor row open, Escape closes it and Return
  // opens the first row again; the list's current row follows, for a screen reader's focus.
  QTest::keyClick(page.list(), Qt::Key_Down);
  EXPECT_EQ(pane(), bonk.id());
  QTest::keyClick(page.list(), Qt::Key_Down);
  EXPECT_EQ(pane(), wif.id());
  EXPECT_EQ(page.list()->currentIndex().row(), 1);
  QTest::keyClick(page.list(), Qt::Key_Return);
  EXPECT_EQ(pane(), wif.id());
  QTest::keyClick(page.list(), Qt::Key_Escape);
  EXPECT_EQ(pane(), "");
  // Cleared by hand before Return, which then opens BONK in row 0 and not WIF, the row that was
  // open last.
  workspaceOf(m).anchor = std::nullopt;
  QTest::keyClick(page.list(), Qt::Key_Return);
  EXPECT_EQ(pane(), bonk.id());

  // Through the accessibility tree every row is an item named by its sentence that offers
  // "Press", which opens it once the call is done, and reads as selected when it is.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page.list());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), 2);
  QAccessibleInterface* second = list->child(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->role(), QAccessible::ListItem);
  // rfind with a start of 0 tests for a prefix: the spoken name has to begin with the token.
  EXPECT_EQ(second->text(QAccessible::Name).toStdString().rfind("WIF, ", 0), 0u) << second->text(QAccessible::Name).toStdString();
  ASSERT_NE(second->actionInterface(), nullptr);
  EXPECT_EQ(second->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  // BONK is open at this point, so the second row must not read as selected before the press.
  EXPECT_FALSE(second->state().selected);
  second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QApplication::processEvents();
  EXPECT_EQ(pane(), wif.id());
  EXPECT_TRUE(list->child(1)->state().selected);
  EXPECT_FALSE(list->child(0)->state().selected);
  EXPECT_EQ(list->indexOfChild(list->child(1)), 1);
}

TEST_F(PositionsHarness, TheTwoEmptyStates) {
  // The review has a closed trip but no position, so there is nothing a button could bring back
  // and the empty state offers none.
  AppModel& m = reviewing({closed("OLD", kNow - 50 * kHour, 1)});
  workspaceOf(m).go(Workspace::Page::positions());
  {
    // This page ends with its block, before the model is given its second review.
    OpenPositions page(publishedOf(m), workspaceOf(m), rulesOf(m), positionsOf(m), notesOf(m),
                       TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), *publishedOf(m).review, nullptr, {}, {});
    ASSERT_NE(page.emptyState(), nullptr);
    EXPECT_TRUE(page.emptyState()->buttons().empty());
    const auto labels = page.emptyState()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel* label) { return label->text() == "No open positions"; }));
  }
  const auto bonk = position("BONK", kNow, kHour, 1.1);
  // The harness returns the same model, so the workspace still stands on the positions page.
  AppModel& again = reviewing({bonk, closed("OLD", kNow - 50 * kHour, 1)});
  // Now a position exists and only the search text hides it. This second empty state needs a way
  // out: its last button clears the text and the row returns.
  workspaceOf(again).text = std::string("no token has this name");
  OpenPositions page(publishedOf(again), workspaceOf(again), rulesOf(again), positionsOf(again), notesOf(again),
                     TripMenu::Hooks::live(walletsOf(again), navigatorOf(again)), *publishedOf(again).review, nullptr,
                     {bonk}, {});
  ASSERT_NE(page.emptyState(), nullptr);
  ASSERT_FALSE(page.emptyState()->buttons().empty());
  EXPECT_EQ(page.emptyState()->buttons().back()->text(), "Show All Positions");
  page.emptyState()->buttons().back()->click();
  EXPECT_TRUE(workspaceOf(again).text->empty());
  EXPECT_EQ(page.ids(), std::vector<std::string>{bonk.id()});
}

// ---- The card's note ----------------------------------------------------------------------------

TEST_F(PositionsHarness, TheCardsNoteIsSavedUndoneAndWaitsDuringAFirstLook) {
  // Bought at $1 and marked at 0.75, the position is down 25% against a 20% stop: the 5 points
  // below that the distance gives.
  const auto bonk = position("BONK", kNow, kHour, 0.75);
  AppModel& m = reviewing({bonk});
  rulesOf(m).adopted = std::vector<AdoptedRule>{adopted("stop", RuleSpec{RuleSpec::PriceStop{0.2}})};
  settle();
  const auto calls = positionsOf(m).positionCalls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(calls[0].needsDecision());
  EXPECT_EQ(PositionCard::distance(calls[0].breaks[0], std::nullopt), "5 points below the \u221220% you're following");

  PositionCard card(calls[0], publishedOf(m), workspaceOf(m), rulesOf(m), notesOf(m),
                    PositionCard::scale(calls, rulesOf(m)), std::nullopt, {}, "");
  auto* heading = card.findChild<QLabel*>("decisionHeading");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text(), "Hold it, or sell in your wallet");
  EXPECT_FALSE(card.keepButton()->isEnabled());
  QTest::keyClicks(card.field(), " \t ");
  // The button compares the trimmed draft with the stored note, so blanks over an empty note leave
  // it off.
  EXPECT_FALSE(card.keepButton()->isEnabled());  // blanks alone change nothing
  card.field()->clear();
  QTest::keyClicks(card.field(), "waiting for the unlock  ");
  ASSERT_TRUE(card.keepButton()->isEnabled());
  card.keepButton()->click();
  // The two blanks typed at the end are gone: the note is trimmed before it is stored.
  EXPECT_EQ(notesOf(m).note(bonk.id()).note, "waiting for the unlock");
  EXPECT_EQ((*undoOf(m).toast)->text, "Note added to BONK");
  // The card built earlier updates itself after saving, so the heading found before the click is
  // still the one to read.
  EXPECT_EQ(heading->text(), "Why you're holding it");
  EXPECT_EQ(card.keepButton()->text(), "Change Note");
  // The stop is still broken, but a written reason settles the decision.
  EXPECT_TRUE(positionsOf(m).undecided().empty());

  undo->undo();
  EXPECT_TRUE(notesOf(m).note(bonk.id()).note.empty());
  EXPECT_TRUE(card.field()->text().isEmpty());  // the draft follows the stored note
  EXPECT_EQ(heading->text(), "Hold it, or sell in your wallet");

  // During a first look nothing is written.
  Review first = firstLook(kNow - 86400);
  // The same position and rules under a first-look review, so a refusal to write can come only
  // from the kind of review.
  first.trips = {bonk};
  publishedOf(m).review = std::make_shared<const Review>(first);
  // The draft "typed" would normally enable the button, so a disabled one here isn't explained by
  // an empty field.
  PositionCard waiting(calls[0], publishedOf(m), workspaceOf(m), rulesOf(m), notesOf(m),
                       PositionCard::scale(calls, rulesOf(m)), std::nullopt, {}, "typed");
  EXPECT_FALSE(waiting.field()->isEnabled());
  EXPECT_FALSE(waiting.keepButton()->isEnabled());
  // Called directly, past the disabled button, because save itself has to refuse during a first
  // look.
  waiting.save();
  EXPECT_TRUE(notesOf(m).note(bonk.id()).note.empty());
}

// ---- The book card ------------------------------------------------------------------------------

TEST(BookCard, ThresholdsOfCoverageHaircutAndBadHour) {
  // The first position was read from a pool, the second has no realizable amount. Coverage is
  // therefore the first argument over the sum of the first and third.
  const auto book = [](double quoted, double realizable, double unquoted) {
    BookReport report;
    report.positions = {{"a", "A", quoted, realizable}, {"b", "B", unquoted, std::nullopt}};
    return report;
  };
  // 995 of 1000 is 99.5% and counts as the full amount; 994 is 99.4% and reads as 99%. A book
  // worth nothing gives 0% and not a division by zero.
  EXPECT_EQ(BookCard::coverage(book(995, 995, 5)), "Pools read for the full amount.");
  EXPECT_EQ(BookCard::coverage(book(994, 994, 6)), "Pools read for 99% of the value.");
  EXPECT_EQ(BookCard::coverage(book(0, 0, 0)), "Pools read for 0% of the value.");
  EXPECT_FALSE(BookCard::showsSale(book(0, 0, 10)));
  // A haircut of exactly a tenth is a loss, though 1 − 90 ÷ 100 is a hair below 0.1.
  EXPECT_EQ(BookCard::saleTint(book(100, 90, 0)), PaletteColor::loss);
  // One dollar in ten thousand above the limit: 1 − 9001 ÷ 10000 = 0.0999, just under a tenth, so
  // not yet a loss.
  EXPECT_EQ(BookCard::saleTint(book(10000, 9001, 0)), PaletteColor::ink);
  // Pools that would pay more than the price: no haircut, no sign.
  EXPECT_EQ(BookCard::saleTint(book(100, 120, 0)), PaletteColor::ink);
  EXPECT_EQ(BookCard::saleDetail(book(100, 120, 0)), "of $100 \u00b7 0% in the pool");
  // The limit itself counts as a loss: 0.85 is tinted, 0.8501 is not.
  EXPECT_EQ(BookCard::badHourTint(0.85), PaletteColor::loss);
  EXPECT_EQ(BookCard::badHourTint(0.8501), PaletteColor::ink);

  BookReport crashed;
  crashed.positions = {{"a", "A", 100, 100, 0.3, 70}};
  // What the bad hour leaves over what a sale brings now: 70 ÷ 100. With nothing realizable there
  // is no ratio, so the result is empty rather than infinite.
  EXPECT_EQ(BookCard::badHourRatio(crashed), 0.7);
  crashed.positions[0].realizable = 0;
  EXPECT_EQ(BookCard::badHourRatio(crashed), std::nullopt);
}

TEST(BookCard, BetsCellsSentenceAndGroups) {
  BookReport report;
  // Fifteen positions against the twelve cells expected below, so the cap on the number of cells
  // is tested as well.
  for (int i = 0; i < 15; ++i) report.positions.push_back({"id" + std::to_string(i), "T" + std::to_string(i), 10});
  report.effectiveBets = 3.4;
  const auto cells = BookCard::cells(report);
  ASSERT_EQ(cells.size(), 12u);
  EXPECT_EQ(std::vector<double>(cells.begin(), cells.begin() + 3), (std::vector<double>{1, 1, 1}));
  // The count 3.4 fills three cells and 0.4 of the fourth. 3.4 − 3 isn't exactly 0.4 in binary, so
  // this one is compared with a tolerance.
  EXPECT_NEAR(cells[3], 0.4, 1e-12);
  EXPECT_EQ(cells[4], 0);
  EXPECT_EQ(BookCard::betsValue(report), "3.4");
  EXPECT_EQ(BookCard::betsSentence(report), "They don't move together");

  // Positions that overlap count once: id1 is in two groups, and the distinct ids are id0 to id4
  // and "gone", which makes 6. The book has no position called "gone", so the names leave it out,
  // while the focus keeps the id.
  report.groups = {{{"id0", "id1"}, 0.3}, {{"id2", "id3", "gone"}, 0.2}, {{"id1", "id4"}, 0.1}};
  EXPECT_EQ(BookCard::betsSentence(report), "6 of them move together");
  EXPECT_EQ(BookCard::names(report, report.groups[1]), "T2 and T3");
  const auto focus = BookCard::focus(report, report.groups[1]);
  EXPECT_EQ(focus.title, "Group: T2 and T3");
  EXPECT_EQ(focus.trips, (std::set<std::string>{"id2", "id3", "gone"}));
  EXPECT_EQ(focus.list, TradeFocus::List::positions);

  // Each group's sentence is one text that wraps in a narrow card rather than being cut.
  {
    BookCard card(report, {});
    // A layout may report no height for a width, and then 600 is used so that the card still has
    // room to lay out its sentences.
    card.resize(320, card.heightForWidth(320) > 0 ? card.heightForWidth(320) : 600);
    card.show();
    QApplication::processEvents();
    const auto sentences = card.findChildren<RunsLabel*>(QStringLiteral("groupSentence"));
    ASSERT_EQ(sentences.size(), 3);
    EXPECT_EQ(sentences[0]->plain(), QStringLiteral("T0 and T1 move together \u00b7 30% of the book"));
    for (const auto* sentence : sentences) {
      EXPECT_TRUE(sentence->wordWrap());
      // A sentence reaching past the card's edge would be cut, so wrapping alone isn't enough.
      EXPECT_LE(sentence->geometry().right(), card.width()) << sentence->plain().toStdString();
    }
  }

  // An unknown count is not zero: there are no cells at all and a dash replaces the number.
  report.effectiveBets.reset();
  EXPECT_TRUE(BookCard::cells(report).empty());
  EXPECT_EQ(BookCard::betsValue(report), "\u2014");
  // The groups still say which move together: the sentence under the unknown count says it
  // too, rather than that nothing could be compared.
  EXPECT_EQ(BookCard::betsSentence(report), "6 of them move together");
  report.groups.clear();
  EXPECT_EQ(BookCard::betsSentence(report), "Not enough price or holder data to compare");
}

}  // namespace
}  // namespace qx::app

namespace qx::app {
// In the fixture's own anonymous namespace: the tests' classes derive from it.
namespace {

TEST_F(PositionsHarness, TheLeadsButtonOpensItsRuleAndAGroupsButtonHandsItsFocus) {
  const auto lobsta = position("LOBSTA", kNow, 18 * kHour, 1.1, Network::base());
  AppModel& m = reviewing({lobsta});
  auto call = callOf(lobsta);
  // Held 18 hours against a limit of 4, so the lead's line is well passed. It still asks for no
  // decision, because a lead isn't a rule the user follows.
  call.lead = PositionCall::Lead{bookRule("lead", RuleSpec{RuleSpec::TimeStop{4 * kHour}}, Network::base()),
                                 Gauge{18 * kHour, 4 * kHour, Gauge::Unit::seconds, true}};
  std::optional<std::string> opened;
  // The callback records the rule's id, which shows that the button hands over the lead itself.
  PositionCard card(
      call, publishedOf(m), workspaceOf(m), rulesOf(m), notesOf(m), PositionCard::scale({call}, rulesOf(m)),
      std::nullopt, [&opened](const RuleBook::Rule& rule) { opened = rule.id(); }, "");
  EXPECT_EQ(card.field(), nullptr);  // no decision, no note field
  auto* show = card.findChild<QAbstractButton*>("showRule");
  ASSERT_NE(show, nullptr);
  QTest::mouseClick(show, Qt::LeftButton);
  EXPECT_EQ(opened, "lead");

  // A break and a not-again line: each row starts with its rule's name.
  auto decide = callOf(lobsta);
  auto stop = adopted("stop", RuleSpec{RuleSpec::PriceStop{0.05}});
  stop.name = "Price stop";
  // The position is up 10% while this gauge says 10% down, so the 5 points in the row's text can
  // come only from the gauge: 0.1 − 0.05.
  decide.breaks = {{stop, Gauge{0.1, 0.05, Gauge::Unit::fraction, true}}};
  PreTradeCheck::Line refused;
  refused.rule = adopted("age", RuleSpec{RuleSpec::TokenAge{kHour}});
  refused.rule.name = "Token age";
  refused.text = "This token is 20 minutes old.";
  decide.notAgain = {refused};
  PositionCard rows(decide, publishedOf(m), workspaceOf(m), rulesOf(m), notesOf(m),
                    PositionCard::scale({decide}, rulesOf(m)), std::nullopt, {}, "");
  std::vector<QString> texts;
  // Name and explanation are separate labels, so the texts are collected first and each is then
  // looked for whole.
  for (const auto* label : rows.findChildren<QLabel*>()) texts.push_back(label->text());
  const auto has = [&texts](const QString& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
  // The expected text holds a no-break space between number and unit and a word joiner, U+2060,
  // after the minus, which keep them on one line. The escape ends after four digits, so the 5
  // after it is text.
  EXPECT_TRUE(has("Price stop") && has(": 5\u00a0points below the \u2212\u20605.0% you're following."));
  EXPECT_TRUE(has("Token age") && has(": You can't buy this right now. This token is 20 minutes old."));

  BookReport report;
  report.positions = {{"a", "A", 10}, {"b", "B", 10}};
  // The group names its members by the ids above; the title of the focus handed over uses their
  // symbols, "A and B".
  report.groups = {{{"a", "b"}, 1}};
  std::optional<TradeFocus> handed;
  BookCard book(report, [&handed](const TradeFocus& focus) { handed = focus; });
  auto* group = book.findChild<QAbstractButton*>("showGroup");
  ASSERT_NE(group, nullptr);
  QTest::mouseClick(group, Qt::LeftButton);
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->title, "Group: A and B");
}

}  // namespace
}  // namespace qx::app
