// The execution card drawn from its state: which rows it shows, its record dots, the armed
// line, the vault button, the stamps block and its keys, the plan area, the countdown box and
// the session strip; and that each of its controls does what it shows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QLocale>
#include <QLineEdit>
#include <QTest>

#include "support/Fakes.h"
#include "Positions/CardRow.h"
#include "Positions/ExecutionCard.h"
#include "Positions/PlanForm.h"
#include "Positions/VerdictBanner.h"
#include "Shell/SessionHUDView.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"
#include "Unwind/Unwind.h"

namespace qx::app {
namespace {
namespace execution_card_tests {

using State = PreTradeCheck::State;

const AssetID kToken = AssetID::token(Network::solana(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");

// The title is built from the id, so a row can be traced to its rule: id "a" gives the label "a
// rule · your rule".
AdoptedRule rule(std::string id, RuleSpec spec) {
  return AdoptedRule::make(id, std::move(spec), std::nullopt, id + " rule", {}, 1'780'000'000);
}

// The sentence carries the name of the kind, such as "Line of no", so a test can find where the
// card puts it. A test of a measure passes the spec that goes with it.
PreTradeCheck::Line line(std::string id, State::Case kind, std::optional<PreTradeMeasure> measure = std::nullopt,
                         RuleSpec spec = RuleSpec{RuleSpec::Cooldown{1'800}}) {
  return {rule(std::move(id), std::move(spec)), State::of(kind), "Line of " + std::string(toString(kind)), measure};
}

// The barest card: no check, stamp, limit or bets. Each test sets the fields it is about, so what
// appears can be put down to them.
CardState state(std::string symbol = "POPCAT") {
  CardState made;
  made.asset = kToken;
  made.symbol = std::move(symbol);
  return made;
}

TrackRecord record(std::vector<double> results) {
  TrackRecord made;
  // One trip id for each result keeps the two lists the same length: {5, -3, 0} gives t0, t1 and
  // t2.
  for (std::size_t i = 0; i < results.size(); ++i) made.trips.push_back("t" + std::to_string(i));
  // The move comes after the loop, which still needs the size of results.
  made.results = std::move(results);
  return made;
}

// Gives the labels in the order of rows(), so comparing whole lists checks the order and the
// absence of other rows together.
std::vector<std::string> labels(const ExecutionCard& card) {
  std::vector<std::string> texts;
  for (const CardRow* row : card.rows()) texts.push_back(row->labelText()->text().toStdString());
  return texts;
}

TEST(ExecutionCardTest, HeaderSaysTokenWithoutASymbolAndAHeldBuyIsTagged) {
  EXPECT_EQ(ExecutionCard::header(state("")), QStringLiteral("Token"));
  EXPECT_EQ(ExecutionCard::header(state("WIF")), QStringLiteral("WIF"));
  CardState held = state();
  held.held = true;
  ExecutionCard heldCard(held, {});
  // The tag is found by type and object name, and findChild gives null when there is none.
  // Renaming the object would make the held case fail.
  EXPECT_NE(heldCard.findChild<Tag*>(QStringLiteral("buyHeld")), nullptr);
  ExecutionCard plain(state(), {});
  EXPECT_EQ(plain.findChild<Tag*>(QStringLiteral("buyHeld")), nullptr);
}

// Lines in no, ok, limit, wait and unknown: the rows are the no, limit and wait lines, in order;
// all ok or plan: the banner and no rule rows.
TEST(ExecutionCardTest, RuleRowsAreTheFirstThreeLinesThatDoNotSimplyPass) {
  PreTradeCheck check;
  check.verdict = PreTradeCheck::Verdict::no();
  check.lines = {line("a", State::Case::no), line("b", State::Case::ok), line("c", State::Case::limit),
                 line("d", State::Case::wait), line("e", State::Case::unknown)};
  // Of the five lines, b (ok) and e (unknown) fall out and the rest keep their order.
  std::vector<std::string> ids;
  for (const auto& kept : ExecutionCard::ruleLines(check)) ids.push_back(kept.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d"}));

  CardState shown = state();
  shown.check = check;
  ExecutionCard card(shown, {});
  // The record row follows the rule rows, and it is there without any track record.
  EXPECT_EQ(labels(card), (std::vector<std::string>{"a rule · your rule", "c rule · your rule", "d rule · your rule",
                                                     "Trades like it"}));

  // The verdict is still no() from above. The rule rows follow the lines and not the verdict, so
  // these two passing kinds leave none.
  check.lines = {line("a", State::Case::ok), line("b", State::Case::plan)};
  shown.check = check;
  ExecutionCard passing(shown, {});
  EXPECT_NE(passing.findChild<VerdictBanner*>(), nullptr);
  EXPECT_EQ(labels(passing), std::vector<std::string>{"Trades like it"});
}

TEST(ExecutionCardTest, AKeptLineWithAMeasureBarReadsBelowYourMinimum) {
  PreTradeCheck check;
  check.verdict = PreTradeCheck::Verdict::no();
  // The measure is 7,200 against a minimum of 86,400, so it falls short and the row can show it as
  // a bar.
  check.lines = {line("age", State::Case::no, PreTradeMeasure{7'200, 86'400}, RuleSpec{RuleSpec::TokenAge{86'400}})};
  CardState shown = state();
  shown.check = check;
  ExecutionCard card(shown, {});
  // Calling front() on an empty vector is undefined, so the test stops here if the card has no
  // rows.
  ASSERT_GE(card.rows().size(), 1u);
  const CardRow* row = card.rows().front();
  EXPECT_EQ(row->mainText()->text(), QStringLiteral("Below your minimum"));
  EXPECT_NE(row->findChild<MeasureBar*>(), nullptr);
  // The short text takes the place of the line's own sentence in the row, and the sentence moves
  // to the tooltip.
  EXPECT_TRUE(row->toolTip().contains(QStringLiteral("Line of no")));
}

TEST(ExecutionCardTest, TheRecordRowsDotsAndCounts) {
  EXPECT_EQ(ExecutionCard::recordMain(std::nullopt).first, "Fewer than 5 similar trades");
  // The muted colour keeps a missing record from looking like a gain or a loss.
  EXPECT_EQ(ExecutionCard::recordMain(std::nullopt).second, PaletteColor::muted);
  // A record nothing of the token narrowed is every trade, the same on every token: its row
  // says so rather than "Trades like it".
  TrackRecord narrowed = record({5, -3, 0});
  EXPECT_EQ(ExecutionCard::recordTitle(narrowed), "All your trades");
  // One dimension is enough to make the record about similar trades, and the title changes with
  // it.
  narrowed.dimensions = {TrackRecord::Dimension{ThesisClass::scalp}};
  EXPECT_EQ(ExecutionCard::recordTitle(narrowed), "Trades like it");
  EXPECT_EQ(ExecutionCard::recordTitle(std::nullopt), "Trades like it");
  const TrackRecord mixed = record({5, -3, 0});
  // The sign of each result picks its colour, in the order of the trades: 5 is a gain, -3 a loss
  // and 0 muted.
  EXPECT_EQ(ExecutionCard::dots(mixed, false),
            (std::vector<ExecutionCard::Dot>{{PaletteColor::gain, false}, {PaletteColor::loss, false},
                                              {PaletteColor::muted, false}}));
  // Without colour a loss is a ring; winners and zeros stay filled.
  EXPECT_EQ(ExecutionCard::dots(mixed, true),
            (std::vector<ExecutionCard::Dot>{{PaletteColor::gain, false}, {PaletteColor::loss, true},
                                              {PaletteColor::muted, false}}));
  // A result of zero is neither won nor lost, so three trades count as one and one.
  EXPECT_EQ(ExecutionCard::wonLost(mixed), "1 won · 1 lost");
  // Twelve results are the most that get dots. With 13 the list is empty, not cut to twelve, as a
  // cut row would misstate the record.
  EXPECT_EQ(ExecutionCard::dots(record(std::vector<double>(12, 1.0)), false).size(), 12u);
  EXPECT_TRUE(ExecutionCard::dots(record(std::vector<double>(13, 1.0)), false).empty());

  CardState none = state();
  ExecutionCard bare(none, {});
  EXPECT_TRUE(bare.recordRow()->toolTip().isEmpty());
  EXPECT_EQ(bare.recordRow()->mainText()->text(), QStringLiteral("Fewer than 5 similar trades"));
}

// The card asks for the height it takes at a width: the stamp buttons go to one column on the
// floating panel's 348 points, and a height asked for two columns left the last row against
// the card's edge, the rows squeezed.
TEST(ExecutionCardTest, AtAWidthTheCardAsksForTheHeightItsStampRowsTake) {
  ExecutionCard::Actions actions;
  actions.stamp = [](ThesisClass) {};
  actions.hotKeys = true;
  // The narrow width puts the stamp buttons in one column and the wide one in two, so both
  // arrangements are measured.
  for (const int width : {348, 900}) {
    ExecutionCard card(state(), actions);
    const int asked = card.heightForWidth(width);
    ASSERT_GT(asked, 0);
    card.resize(width, asked);
    card.show();
    QCoreApplication::processEvents();
    // A minimum size could push the card above the height it was asked to take. The checks below
    // would then pass even if heightForWidth answered too little.
    ASSERT_EQ(card.height(), asked);
    const auto& buttons = card.stampButtons();
    ASSERT_EQ(buttons.size(), 4u);
    for (const AppButton* button : buttons)
      EXPECT_GE(button->height(), button->sizeHint().height()) << width << ": a squeezed stamp button";
    // A button's geometry is relative to its parent widget, so it is moved into the card's
    // coordinates before it is compared with the card's height.
    const QRect last = buttons.back()->geometry().translated(buttons.back()->parentWidget()->mapTo(&card, QPoint()));
    // QRect::bottom() is the top plus the height minus one, hence the 1. The 14 is the room that
    // must remain under the last row.
    EXPECT_LE(last.bottom() + 1 + 14, card.height()) << width << ": the last stamp row touches the edge";
  }
}

TEST(ExecutionCardTest, TheMakerRowShowsFromOneLinkedLoss) {
  // One linked loss is the smallest count that brings up the row; at zero the row is not built at
  // all.
  for (const auto& [linked, shown] : {std::pair{std::int64_t{0}, false}, std::pair{std::int64_t{1}, true}}) {
    CardState made = state();
    made.lines.linked = linked;
    ExecutionCard card(made, {});
    EXPECT_EQ(card.findChild<CardRow*>(QStringLiteral("makerRow")) != nullptr, shown) << linked;
  }
}

TEST(ExecutionCardTest, TheArmedLineAndItsBets) {
  CardLines lines;
  // With no number known there is no text, which differs from showing a zero. One number stands
  // alone, and two are joined by an arrow from now to after.
  EXPECT_EQ(ExecutionCard::bets(lines), std::nullopt);
  lines.betsNow = 3.2;
  EXPECT_EQ(ExecutionCard::bets(lines), "3.2");
  lines.betsAfter = 2.6;
  EXPECT_EQ(ExecutionCard::bets(lines), "3.2 \u2192 2.6");

  CardState alone = state();
  alone.lines.betsNow = 3.2;
  ExecutionCard separate(alone, {});
  ASSERT_NE(separate.armedLine(), nullptr);
  // Without guards there is nothing to say about what a buy would arm, so the line just names the
  // number, and the number has no "bets" before it.
  EXPECT_EQ(separate.findChild<ThemedLabel*>(QStringLiteral("armedText"))->text(), QStringLiteral("Separate bets"));
  EXPECT_EQ(separate.findChild<ThemedLabel*>(QStringLiteral("armedBets"))->text(), QStringLiteral("3.2"));

  CardState guarded = alone;
  guarded.lines.betsAfter = 2.6;
  // One guard switches the line to "If you buy:", and the word "bets" moves in front of the
  // numbers, as the text no longer says what they count.
  guarded.lines.guards = {"stop at \u221215%"};
  ExecutionCard armed(guarded, {});
  EXPECT_EQ(armed.findChild<ThemedLabel*>(QStringLiteral("armedText"))->text(),
            QStringLiteral("If you buy: stop at \u221215%"));
  EXPECT_EQ(armed.findChild<ThemedLabel*>(QStringLiteral("armedBets"))->text(), QStringLiteral("bets 3.2 \u2192 2.6"));

  CardState capped = state();
  // An allowed amount means that a rule does limit the buy, so the sentence below would be false.
  // The amount does not bring up the armed line by itself.
  capped.lines.allowed = 250;
  ExecutionCard quiet(capped, {});
  EXPECT_EQ(quiet.armedLine(), nullptr);
  EXPECT_EQ(quiet.bookSentence(), nullptr);
  ExecutionCard sentence(state(), {});
  ASSERT_NE(sentence.bookSentence(), nullptr);
  EXPECT_EQ(sentence.bookSentence()->text(), QStringLiteral("None of your active rules limit this buy."));
  // Under a verdict that holds the buy the banner says what holds it: no sentence that no
  // rule limits it.
  for (const auto verdict : {PreTradeCheck::Verdict::notNow(1'000), PreTradeCheck::Verdict::no()}) {
    CardState held = state();
    held.check = PreTradeCheck{};
    held.check->verdict = verdict;
    ExecutionCard waiting(held, {});
    EXPECT_EQ(waiting.bookSentence(), nullptr);
  }
  CardState allowed = state();
  // A default PreTradeCheck does not hold the buy, so having a check is not what removes the
  // sentence; its verdict is.
  allowed.check = PreTradeCheck{};
  ExecutionCard clear(allowed, {});
  EXPECT_NE(clear.bookSentence(), nullptr);
}

TEST(ExecutionCardTest, TheVaultButtonIsEnabledOnlyWhenOfferedAndNotSaidNoTo) {
  CardState made = state();
  // The amount is what the button offers, and it is set in all five cases. The button is then
  // always built, and disabled where it may not be used.
  made.vaultBuy = 250;
  PreTradeCheck allowed;
  PreTradeCheck no;
  no.verdict = PreTradeCheck::Verdict::no();
  struct Case {
    std::optional<PreTradeCheck> check;
    bool buy;
    bool enabled;
  };
  // Two things must hold: a buy action is given and the verdict is not no(). A missing check does
  // not block the button.
  for (const Case& c : {Case{std::nullopt, true, true}, Case{std::nullopt, false, false}, Case{allowed, true, true},
                        Case{no, true, false}, Case{allowed, false, false}}) {
    made.check = c.check;
    EXPECT_EQ(ExecutionCard::vaultEnabled(made, c.buy), c.enabled);
    ExecutionCard::Actions actions;
    int bought = 0;
    // Otherwise buy stays an empty function, which is how the card learns that buying is not
    // offered.
    if (c.buy) actions.buy = [&] { ++bought; };
    ExecutionCard card(made, actions);
    ASSERT_NE(card.vaultButton(), nullptr);
    EXPECT_EQ(card.vaultButton()->isEnabled(), c.enabled);
    // Qt sends no click from a disabled button, so the count shows that the action cannot be
    // reached and not just that the button looks grey.
    QTest::mouseClick(card.vaultButton(), Qt::LeftButton);
    EXPECT_EQ(bought, c.enabled ? 1 : 0);
  }
}

TEST(ExecutionCardTest, TheChooserStampsAndShowsItsKeysOnlyWithHotKeys) {
  std::vector<ThesisClass> stamped;
  ExecutionCard::Actions actions;
  actions.stamp = [&](ThesisClass thesis) { stamped.push_back(thesis); };
  actions.hotKeys = true;
  CardState made = state();
  TradePlan stopOnly;
  stopOnly.stop = 0.1;
  made.stamp = stopOnly;  // a plan without a kind still shows the chooser
  ExecutionCard card(made, actions);
  ASSERT_EQ(card.stampButtons().size(), 4u);
  EXPECT_EQ(card.stampedBox(), nullptr);
  std::vector<QString> names;
  for (AppButton* button : card.stampButtons()) {
    names.push_back(button->accessibleName());
    const auto* cap = button->findChild<Keycap*>();
    ASSERT_NE(cap, nullptr);
    // The click reports the kind and leaves the chooser in place. The loop relies on this, since
    // it walks the card's own list of buttons while clicking them.
    QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Scalp"), QStringLiteral("Curve graduation"),
                                         QStringLiteral("Narrative swing"), QStringLiteral("Mean reversion")}));
  // The key's number is the button's place counted from one: index 0 has 1 and index 3 has 4.
  // Reordering the kinds would therefore change their keys.
  EXPECT_EQ(card.stampButtons()[0]->findChild<Keycap*>()->keys(), QStringLiteral("Ctrl+Alt+1"));
  EXPECT_EQ(card.stampButtons()[3]->findChild<Keycap*>()->keys(), QStringLiteral("Ctrl+Alt+4"));
  // The description spells the keys as words without plus signs, so a screen reader can say them.
  EXPECT_EQ(card.stampButtons()[2]->accessibleDescription(), QStringLiteral("Control Alt 3"));
  EXPECT_EQ(stamped, (std::vector<ThesisClass>{ThesisClass::scalp, ThesisClass::curve, ThesisClass::narrative,
                                                ThesisClass::reversion}));

  actions.hotKeys = false;
  ExecutionCard keyless(made, actions);
  // Both the drawn key and its spoken description must go, or a user of a screen reader would be
  // told of keys that do not work.
  for (AppButton* button : keyless.stampButtons()) {
    EXPECT_EQ(button->findChild<Keycap*>(), nullptr);
    EXPECT_TRUE(button->accessibleDescription().isEmpty());
  }
}

// The kinds' names are what the trader picks by: on a card too narrow for two whole names side
// by side the buttons take one column, and no name ends in an ellipsis ("Curve gr…").
TEST(ExecutionCardTest, StampButtonsShowEveryKindNameWhole) {
  ExecutionCard::Actions actions;
  actions.stamp = [](ThesisClass) {};
  actions.hotKeys = true;
  CardState made = state();
  TradePlan stopOnly;
  stopOnly.stop = 0.1;
  made.stamp = stopOnly;
  for (const int width : {340, 900}) {
    ExecutionCard card(made, actions);
    // heightForWidth is -1 in Qt when a widget has no such height, so 900 stands in for it.
    card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : 900);
    card.show();
    QCoreApplication::processEvents();
    // The size hint can change once the buttons have been arranged for this width. Taking the
    // larger height never shrinks the card, so clipped names are not caused by a lack of height.
    card.resize(width, std::max(card.height(), card.sizeHint().height()));
    QCoreApplication::processEvents();
    TextFit::startRecording();
    // grab() paints the card before it returns, so its text is drawn between the start and the
    // stop of the recording.
    card.grab();
    const auto misses = TextFit::stopRecording();
    // Other texts on the card may be shortened without failing this test; the misses that count
    // are those whose painter is a stamp button.
    for (const auto& miss : misses)
      EXPECT_FALSE(miss.painter.contains(QStringLiteral("ExecutionCard stamp"))) << width << ": " << miss.text.toStdString();
    const auto& buttons = card.stampButtons();
    ASSERT_EQ(buttons.size(), 4u);
    // Equal x positions mean that the second button sits under the first; in two columns it would
    // be beside it.
    const bool oneColumn = buttons[0]->x() == buttons[1]->x();
    EXPECT_EQ(oneColumn, width == 340) << width;
  }
}

TEST(ExecutionCardTest, TheStampedBoxSaysWhenTheThesisIsWrongWithTheKeyHints) {
  CardState made = state();
  TradePlan plan;
  plan.thesis = ThesisClass::scalp;  // no anchor: the kind's own, 15 minutes
  made.stamp = plan;
  ExecutionCard::Actions actions;
  actions.hotKeys = true;
  ExecutionCard card(made, actions);
  ASSERT_NE(card.stampedBox(), nullptr);
  // A stamp with a kind replaces the chooser by the box. The stop without a kind in the tests
  // above leaves the chooser.
  EXPECT_TRUE(card.stampButtons().empty());
  EXPECT_EQ(card.findChild<ThemedLabel*>(QStringLiteral("stampedTitle"))->text(), QStringLiteral("Stamped: Scalp"));
  // The 900 is the 15 minutes in seconds. Building the sentence from the same anchor text ties the
  // test to the value and not to its wording.
  EXPECT_EQ(card.findChild<ThemedLabel*>(QStringLiteral("stampedWrong"))->text().toStdString(),
            "It's wrong " + (ThesisAnchor{ThesisAnchor::Case::time, 900}).text() + ".");
  // The four change keys share one hint, written as a range, so the box shows two hints in all.
  EXPECT_EQ(card.keyHints(), (std::vector<QString>{QStringLiteral("Ctrl+Alt+Enter Close"),
                                                   QStringLiteral("Ctrl+Alt+1\u20134 Change")}));
  actions.hotKeys = false;
  ExecutionCard keyless(made, actions);
  EXPECT_TRUE(keyless.keyHints().empty());
}

TEST(ExecutionCardTest, ThePlanButtonOpensTheFormWhoseKeepHandsThePlanOn) {
  struct Case {
    std::optional<TradePlan> stamp;
    bool offered;
  };
  TradePlan kindOnly;
  kindOnly.thesis = ThesisClass::curve;
  TradePlan sizeOnly;
  sizeOnly.size = 100;
  TradePlan withWhy;
  withWhy.why = "story";
  // A kind or a size alone still leaves something to plan, so the offer stays. Once there is a
  // why, it goes.
  for (const Case& c : {Case{std::nullopt, true}, Case{kindOnly, true}, Case{sizeOnly, true}, Case{withWhy, false}}) {
    CardState made = state();
    made.stamp = c.stamp;
    EXPECT_EQ(ExecutionCard::offersPlan(made), c.offered);
  }

  std::vector<TradePlan> kept;
  int opened = 0;
  ExecutionCard::Actions actions;
  actions.keep = [&](const TradePlan& plan) { kept.push_back(plan); };
  actions.onPlan = [&] { ++opened; };
  ExecutionCard card(state(), actions);
  ASSERT_NE(card.planButton(), nullptr);
  QTest::mouseClick(card.planButton(), Qt::LeftButton);
  // Lets whatever the click posted to the event loop run before the card is read.
  QCoreApplication::processEvents();
  // The card opens its own form and also tells its owner, so both the callback and planning() are
  // checked.
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(card.planning());
  ASSERT_NE(card.planForm(), nullptr);
  card.planForm()->whyField()->setText(QStringLiteral("Breakout on volume"));
  // Keeping hands the plan to actions.keep, once, and then ends planning, which takes the form
  // away.
  card.planForm()->keepPlan();
  QCoreApplication::processEvents();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.front().why, "Breakout on volume");
  EXPECT_FALSE(card.planning());
  EXPECT_EQ(card.planForm(), nullptr);

  // Without keep (the sample trader) neither the button nor the form is drawn.
  ExecutionCard sample(state(), {});
  EXPECT_EQ(sample.planButton(), nullptr);
  // Planning can be set from outside, so the form has to depend on keep as well: without it there
  // would be nobody to hand the plan to.
  sample.setPlanning(true);
  EXPECT_EQ(sample.planForm(), nullptr);
}

TEST(ExecutionCardTest, TheCloseButtonCloses) {
  int closed = 0;
  ExecutionCard::Actions actions;
  actions.close = [&] { ++closed; };
  ExecutionCard card(state(), actions);
  QTest::mouseClick(static_cast<QAbstractButton*>(card.closeButton()), Qt::LeftButton);
  EXPECT_EQ(closed, 1);
}

// ---- The countdown, on a fake clock ----------------------------------------------------------

/// A vault sale ending at `ends`: a stop tripped at 0.82 after an entry at 1.
UnwindCountdowns::Countdown selling(Date ends, bool vetoed = false) {
  // From an entry at 1 the price of 0.82 is a fall of 0.18, which is past this stop's 0.15.
  const UnwindGuard stop{UnwindGuard::Kind::stop, 0.15, 0, std::string("stop")};
  UnwindCountdowns::Countdown shown;
  shown.position = ArmedPosition::make(UUID::random(), "0xvault", "0xtoken", std::nullopt, std::nullopt,
                                       Attestation::Venue::uniswapV2, 900, UnwindReading{900, 1.0, 10}, {stop});
  // The guard that tripped is the one the position is armed with, so the reason in the sentence
  // fits the position.
  shown.tripped = stop;
  shown.reading = UnwindReading{990, 0.82, 10};
  shown.ends = ends;
  shown.vetoed = vetoed;
  return shown;
}

TEST(UnwindCountdownTest, SecondsLeftRoundUpAndStopAtZero) {
  ::qx::test::FakeClock clock(1'000);
  // At 1,000 there are 14.2 seconds left, which show as 15. Rounding down would promise less time
  // than there is.
  const auto shown = selling(1'014.2);
  UnwindCountdown box(shown, [] {}, clock);
  EXPECT_EQ(box.timedLine()->text().toStdString(),
            "The vault sells it in 15 s: " + Unwind::reason(shown.tripped, shown.position, shown.reading) + ".");
  // Now exactly 3 seconds are left, and a whole number is not rounded up to 4.
  clock.set(1'011.2);
  // tick() rereads the clock and rewrites the line, so the test needs no waiting for a timer.
  box.tick();
  EXPECT_TRUE(box.timedLine()->text().contains(QStringLiteral(" 3 s:")));
  // This is 15.8 seconds after the end; the count stays at 0 instead of going negative.
  clock.set(1'030);
  box.tick();
  EXPECT_TRUE(box.timedLine()->text().contains(QStringLiteral(" 0 s:")));
}

TEST(UnwindCountdownTest, TheHoldButtonRunsTheVetoEachPressAndTheLockAllowsNone) {
  ::qx::test::FakeClock clock(1'000);
  int vetoes = 0;
  UnwindCountdown box(selling(1'015), [&] { ++vetoes; }, clock);
  ASSERT_NE(box.holdButton(), nullptr);
  QTest::mouseClick(box.holdButton(), Qt::LeftButton);
  QTest::mouseClick(box.holdButton(), Qt::LeftButton);
  // The button does not switch itself off after a press. The box shows a held sale when it is
  // built from a countdown with vetoed set.
  EXPECT_EQ(vetoes, 2);
  EXPECT_EQ(box.lockNote(), nullptr);

  // An empty veto function is what stands for the Hard Lock here: no button is built, and the note
  // takes its place.
  UnwindCountdown locked(selling(1'015), {}, clock);
  EXPECT_EQ(locked.holdButton(), nullptr);
  ASSERT_NE(locked.lockNote(), nullptr);
  EXPECT_EQ(locked.lockNote()->text(), QStringLiteral("Hard Lock is on. Nothing can block this sale."));

  // Once the sale is held there is nothing left to press or explain, so neither the button nor the
  // note appears, whether or not a veto is given.
  for (const bool hardLock : {false, true}) {
    UnwindCountdown vetoed(selling(1'015, true), hardLock ? std::function<void()>{} : [] {}, clock);
    EXPECT_EQ(vetoed.holdButton(), nullptr);
    EXPECT_EQ(vetoed.lockNote(), nullptr);
    EXPECT_TRUE(vetoed.timedLine()->text().startsWith(QStringLiteral("You're holding it.")));
  }
}

TEST(ExecutionCardTest, TheCountdownShowsOnlyWhileOneRuns) {
  ExecutionCard without(state(), {});
  EXPECT_EQ(without.countdown(), nullptr);
  ExecutionCard::Actions actions;
  // The card is given no fake clock, so the end lies far ahead, in 2033, and the countdown is
  // still running.
  actions.countdown = selling(2'000'000'000);
  ExecutionCard with(state(), actions);
  ASSERT_NE(with.countdown(), nullptr);
  EXPECT_EQ(with.countdown()->holdButton(), nullptr);  // no veto given: the Hard Lock
}

// ---- The session strip ---------------------------------------------------------------------

SessionStatus session(std::int64_t trades) {
  SessionStatus status;
  status.start = 1'780'000'000;
  status.now = status.start + 600;
  status.trades = trades;
  // With a limit of 5, session(5) has used all its trades and reads as a stop, while session(1) is
  // well below it.
  status.maxTrades = 5;
  return status;
}

TEST(SessionHUDViewTest, LevelsChooseTheColoursAndTheStopSaysSo) {
  EXPECT_EQ(SessionHUDView::look(SessionStatus::Level::clear),
            (SessionHUDView::Look{"timer", PaletteColor::muted, PaletteColor::ink, PaletteColor::surface, true}));
  EXPECT_FALSE(SessionHUDView::look(SessionStatus::Level::near).border);
  EXPECT_EQ(SessionHUDView::look(SessionStatus::Level::stop).symbol, "hand.raised.fill");
  // Searching backwards from position 0 can match just at the start, so this tests for the prefix
  // "Stop · ".
  EXPECT_EQ(SessionHUDView::sessionLine(session(5)).rfind("Stop · ", 0), 0u);
  EXPECT_EQ(SessionHUDView::sessionLine(session(1)), session(1).line());
}

TEST(SessionHUDViewTest, DriftHasOneFractionDigitInTheTradersLocale) {
  // One digit is kept after rounding, so 0.04 becomes "0.0" and is not left out. The German locale
  // changes the decimal point to a comma.
  EXPECT_EQ(SessionHUDView::driftText(0.04, QLocale(QLocale::English)), "drift 0.0");
  EXPECT_EQ(SessionHUDView::driftText(1.234, QLocale(QLocale::English)), "drift 1.2");
  EXPECT_EQ(SessionHUDView::driftText(1.234, QLocale(QLocale::German)), "drift 1,2");
}

TEST(SessionHUDViewTest, PartsAndSeparatorsFollowWhatIsKnown) {
  SessionHUDView bare(session(1), std::nullopt, std::nullopt);
  EXPECT_EQ(bare.texts().size(), 2);
  SessionHUDView regime(session(1), std::nullopt, Regime::chop);
  // mid(1) skips the first of the four texts. A known part adds two entries, its separator and
  // itself, so no separator is left hanging when a part is missing.
  EXPECT_EQ(regime.texts().mid(1), (QStringList{qtext(session(1).line()), QStringLiteral("·"), QStringLiteral("chop")}));
  SessionHUDView both(session(4), 1.234, Regime::riskOff);
  // The two entries of the bare strip, plus two each for the drift and the regime, make six.
  EXPECT_EQ(both.texts().size(), 6);
  // Never cut: the strip asks for the width of all its texts.
  EXPECT_GE(both.minimumWidth(), both.idealWidth());
}

}  // namespace execution_card_tests
}  // namespace
}  // namespace qx::app
