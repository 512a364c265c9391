// The overview page: which habit is the costliest, the first-steps checklist, the cards of the
// next rule and the costliest habit, and which blocks the page stacks.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include <cmath>
#include <limits>

#include "App/HabitFixtures.h"
#include "App/ModelHarness.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OverviewReads.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Overview/FirstSteps.h"
#include "Overview/OverviewCards.h"
#include "Overview/OverviewPage.h"
#include "Shell/ModelPages.h"
#include "Theme/Components.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace overview_page_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using habit_fixtures::finding;
using habit_fixtures::ruleFor;

// Each ordered comparison with NaN is false, so a search for the lowest cost could keep it or skip
// it depending on its place in the list. The cases below try it alone and ahead of a real cost.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of the table: the insights in review order, the rules in the book, and the id that
// should win, or nothing when no habit qualifies.
struct CostliestCase {
  const char* name;
  std::vector<Insight> insights;
  std::vector<RuleBook::Rule> rules;
  std::optional<std::string> expected;
};

TEST(OverviewCostliest, PicksTheLargestCostOfARuledTradedTrustedHabit) {
  // An insight and a rule belong together when their ids match. The habit must be a leak with a
  // finite cost below zero, and its rule must have trips and a grade other than luck. Of those
  // left, the most negative cost wins: −80 beats −50 and −60. In the tie the rules are listed c,
  // b, a and the answer is still b, so the order comes from the insights. A lucky −90 is passed
  // over for a solid −20.
  const std::vector<CostliestCase> cases = {
      {"strength however large", {finding("a", -500, Insight::Kind::strength)}, {ruleFor("a", 2)}, std::nullopt},
      {"note", {finding("a", -500, Insight::Kind::note)}, {ruleFor("a", 2)}, std::nullopt},
      {"outcome leak", {finding("edge", -500)}, {ruleFor("edge", 2)}, std::nullopt},
      {"zero", {finding("a", 0)}, {ruleFor("a", 2)}, std::nullopt},
      {"positive", {finding("a", 40)}, {ruleFor("a", 2)}, std::nullopt},
      {"absent", {finding("a", std::nullopt)}, {ruleFor("a", 2)}, std::nullopt},
      {"not a number", {finding("a", kNaN)}, {ruleFor("a", 2)}, std::nullopt},
      {"no rule", {finding("a", -50)}, {ruleFor("b", 2)}, std::nullopt},
      {"rule without trips", {finding("a", -50)}, {ruleFor("a", 0)}, std::nullopt},
      {"luck", {finding("a", -50)}, {ruleFor("a", 2, Trust::Grade::luck)}, std::nullopt},
      {"shaky passes", {finding("a", -50)}, {ruleFor("a", 2, Trust::Grade::shaky)}, "a"},
      {"no trust passes", {finding("a", -50)}, {ruleFor("a", 2)}, "a"},
      {"largest cost wins",
       {finding("a", -50), finding("b", -80), finding("c", -60)},
       {ruleFor("a", 1), ruleFor("b", 1), ruleFor("c", 1)},
       "b"},
      {"ties go to review order",
       {finding("a", -10), finding("b", -80), finding("c", -80)},
       {ruleFor("c", 1), ruleFor("b", 1), ruleFor("a", 1)},
       "b"},
      {"luck skipped for the next", {finding("a", -90), finding("b", -20)},
       {ruleFor("a", 1, Trust::Grade::luck), ruleFor("b", 1, Trust::Grade::solid)}, "b"},
      // A figure that is no number must neither win nor hide the real costs after it.
      {"not a number before a cost", {finding("a", kNaN), finding("b", -5)}, {ruleFor("a", 1), ruleFor("b", 1)}, "b"},
      {"minus infinity is no figure", {finding("a", -std::numeric_limits<double>::infinity()), finding("b", -5)},
       {ruleFor("a", 1), ruleFor("b", 1)}, "b"},
  };
  for (const auto& c : cases) {
    Review review;
    review.insights = c.insights;
    // The book gets no trips of its own; how many each rule has comes from ruleFor.
    const auto book = bookOf({}, c.rules);
    const auto found = OverviewPage::costliest(review, book);
    // This must stop the test when only one side has a value, because the lines below read the
    // expected id without checking it.
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
    if (found) {
      EXPECT_EQ(found->insight.id, *c.expected) << c.name;
      // Both halves of the result are checked, since a right insight paired with another habit's
      // rule would send the reader to the wrong trades.
      EXPECT_EQ(found->rule.id(), *c.expected) << c.name;
    }
  }
}

TEST(OverviewBlocks, ChecklistNeedsAHabitAndAnOpenFlagCardsNeedEitherCard) {
  // The arguments are, in order: the checklist was closed, there is a next rule, there is a costly
  // habit. The checklist needs the first to be false and the last to be true; the cards need
  // either of the last two and ignore the first.
  EXPECT_TRUE(OverviewPage::blocks(false, false, true).startHere);
  EXPECT_FALSE(OverviewPage::blocks(true, true, true).startHere);   // closed: never, even with a habit
  EXPECT_FALSE(OverviewPage::blocks(false, true, false).startHere);  // no habit to start from
  EXPECT_TRUE(OverviewPage::blocks(true, false, true).cards);        // the habit card stays
  EXPECT_TRUE(OverviewPage::blocks(false, true, false).cards);
  EXPECT_FALSE(OverviewPage::blocks(false, false, false).cards);
}

TEST(StartHereSteps, DoneRulesFollowTheModelAndTheSample) {
  struct Case {
    const char* name;
    StartHereFacts facts;
    std::vector<bool> done;
    std::string third;
  };
  // The six flags are passed by position, so their order here must match the order of the fields
  // in StartHereFacts. Two swapped flags would still compile.
  const auto facts = [](bool sample, bool recent, bool opened, bool changed, bool choices, bool adopted) {
    return StartHereFacts{sample, recent, opened, changed, choices, adopted, "Price stop on Solana"};
  };
  // Step 1 is done when the rule was opened, recently or for good. Step 2 is done by a changed
  // rule, a choice or an adopted rule, and step 3 by an adopted rule alone. For the sample,
  // adopted rules count for neither step, but a choice still completes step 2.
  const std::vector<Case> cases = {
      {"fresh trader", facts(false, false, false, false, false, false), {false, false, false}, "Follow a rule"},
      {"rule opened recently", facts(false, true, false, false, false, false), {true, false, false}, "Follow a rule"},
      {"opened for good", facts(false, false, true, false, false, false), {true, false, false}, "Follow a rule"},
      {"a rule changed", facts(false, false, false, true, false, false), {false, true, false}, "Follow a rule"},
      {"a choice made", facts(false, false, false, false, true, false), {false, true, false}, "Follow a rule"},
      {"adopted rules count for the trader", facts(false, false, false, false, false, true), {false, true, true},
       "Follow a rule"},
      // The sample's followed rules are not the trader's doing, and its third step waits for a wallet.
      {"sample with adopted rules", facts(true, true, false, false, false, true), {true, false, false},
       "Add your own wallet"},
      {"sample with a choice", facts(true, false, false, false, true, true), {false, true, false}, "Add your own wallet"},
      {"everything done", facts(false, false, true, true, true, true), {true, true, true}, "Follow a rule"},
  };
  for (const auto& c : cases) {
    const auto steps = StartHere::steps(c.facts);
    ASSERT_EQ(steps.size(), 3u) << c.name;
    for (std::size_t i = 0; i < 3; ++i) {
      // Step ids start at 1, while the list starts at 0.
      EXPECT_EQ(steps[i].id, static_cast<int>(i) + 1) << c.name;
      EXPECT_EQ(steps[i].done, c.done[i]) << c.name << " step " << i + 1;
    }
    EXPECT_EQ(steps[2].title, c.third) << c.name;
  }
  const auto sample = StartHere::steps(facts(true, false, false, false, false, false));
  // The title of the first step ends with the rule's name, the last of the facts.
  EXPECT_EQ(sample[0].title, "Open the rule for your costliest habit: Price stop on Solana");
  EXPECT_EQ(sample[2].button, "Add Wallet…");
  EXPECT_EQ(sample[2].action, StartHereStep::Action::addWallet);
  // The recent opening completes step 1 and the changed rule step 2. Nothing is adopted, so step 3
  // stays open and the count is 2.
  EXPECT_EQ(StartHere::countText(StartHere::doneCount(StartHere::steps(facts(false, true, false, true, false, false)))),
            "2 of 3 done");
}

TEST(OverviewCardTexts, NextRuleCardFollowsKeepsAndReadiness) {
  NextRule next;
  next.rule = ruleFor("a", 12);
  // The trade count in the text is taken from touches: further down only this field goes to 1, and
  // the wording turns singular although the rule was made with 12 trips.
  next.rule.touches = 12;
  next.rule.keeps = -42.5;
  next.ready = true;
  auto texts = OverviewCards::nextTexts(next);
  ASSERT_TRUE(texts.figure);
  // The accent colour whatever the sign: a rule that would have cost money still reads as the rule's figure.
  EXPECT_EQ(texts.figure->text, "\u2212\u2060$42.50");
  EXPECT_EQ(texts.figure->color, PaletteColor::accent);
  EXPECT_EQ(texts.under, "on its 12 trades");
  EXPECT_EQ(texts.actions, (std::vector<std::string>{"Follow", "Show Rule"}));

  next.rule.touches = 1;
  EXPECT_EQ(OverviewCards::nextTexts(next).under, "on its 1 trade");

  // A rule that is not ready can be looked at but not followed, so only Show Rule is left. Without
  // keeps there is no figure, and the line under it goes too, as it would have nothing to explain.
  next.ready = false;
  next.rule.keeps.reset();
  texts = OverviewCards::nextTexts(next);
  EXPECT_FALSE(texts.figure);
  EXPECT_FALSE(texts.under);
  EXPECT_EQ(texts.actions, (std::vector<std::string>{"Show Rule"}));
}

TEST(OverviewCardTexts, HabitCardNamesItsTradesAndItsSpan) {
  const auto insight = finding("a", -120);
  // The last argument picks how the span is worded: false gives "all time", true gives "on all
  // your trades". With a single trade the button drops the number.
  auto texts = OverviewCards::habitTexts(insight, ruleFor("a", 1), false);
  ASSERT_TRUE(texts.figure);
  EXPECT_EQ(texts.figure->text, "\u2212\u2060$120");
  EXPECT_EQ(texts.figure->color, PaletteColor::loss);
  EXPECT_EQ(texts.under, "all time");
  EXPECT_EQ(texts.actions, (std::vector<std::string>{"Show the Trade", "All Habits"}));

  texts = OverviewCards::habitTexts(insight, ruleFor("a", 12), true);
  EXPECT_EQ(texts.under, "on all your trades");
  EXPECT_EQ(texts.actions.front(), "Show the 12 Trades");

  // The span line belongs to the figure, so an insight without a cost has neither.
  EXPECT_FALSE(OverviewCards::habitTexts(finding("a", std::nullopt), ruleFor("a", 1), false).under);

  // Half a cent is the least that rounds up to a cent; 0.0049 would be shown as $0.00. Zero,
  // negative and absent amounts are left out as well. The −999 only gives the failure message
  // something to print when there is no value.
  for (const auto& [keeps, shown] : std::vector<std::pair<std::optional<double>, bool>>{
           {0.005, true}, {12.0, true}, {0.0049, false}, {0.0, false}, {-3.0, false}, {std::nullopt, false}}) {
    EXPECT_EQ(OverviewCards::showsKeeps(keeps), shown) << keeps.value_or(-999);
  }
  // The breakpoint itself counts as wide: 820 is side by side, 819 is stacked.
  EXPECT_TRUE(OverviewCards::sideBySide(820));
  EXPECT_FALSE(OverviewCards::sideBySide(819));
}

// Fixture for the tests that build real widgets. It writes the review and the book straight into
// the published model, so which habit costs most is known in advance and does not depend on an
// analysis run.
class OverviewViews : public ModelHarness {
 protected:
  /// A model whose review finds two costly habits over three losing trades; "b" costs most.
  AppModel& withHabits() {
    AppModel& m = build();
    const std::vector<RoundTrip> trips = {trip("AAA", kNow - 9000, kNow - 8000, -30),
                                          trip("BBB", kNow - 7000, kNow - 6000, -50),
                                          trip("CCC", kNow - 5000, kNow - 4000, -20)};
    // Starts from the harness's complete review and replaces just the trips and the insights.
    Review review = complete();
    review.trips = trips;
    review.insights = {finding("a", -20), finding("b", -80)};
    publishedOf(m).review = std::make_shared<const Review>(review);
    // Each rule covers the trips that add up to its insight's cost: "a" has CCC with −20, "b" has
    // AAA and BBB with −30 − 50 = −80.
    auto a = floorRule("a", {trips[2].id()});
    auto b = floorRule("b", {trips[0].id(), trips[1].id()});
    publishedOf(m).book = std::make_shared<const RuleBook>(bookOf(trips, {a, b}));
    return m;
  }
};

TEST_F(OverviewViews, PageStacksTheChecklistAndTheHabitCardUntilTheChecklistIsClosed) {
  AppModel& m = withHabits();
  // Declared before the page that is given it, so it is destroyed after the page.
  ModelPages pages(m);
  OverviewPageView page(publishedOf(m), workspaceOf(m), pages, rulesOf(m), positionsOf(m), overviewReadsOf(m),
                        *publishedOf(m).review, *publishedOf(m).book);
  ASSERT_NE(page.startHere(), nullptr);
  ASSERT_NE(page.cards(), nullptr);
  ASSERT_NE(page.cards()->habitCard(), nullptr);
  EXPECT_NE(page.hero(), nullptr);
  // Buttons are found by object name, not by their text. This one must count the two trips of "b",
  // the costliest habit.
  auto* trades = page.cards()->habitCard()->findChild<QAbstractButton*>("show-trades");
  ASSERT_NE(trades, nullptr);
  EXPECT_EQ(trades->text(), "Show the 2 Trades");

  trades->click();
  // The click hands the habit's trades to the workspace as a set. The ASSERT guards the
  // dereference on the next line.
  ASSERT_TRUE(workspaceOf(m).set->has_value());
  EXPECT_EQ((*workspaceOf(m).set)->trips.size(), 2u);

  // True means closed. The page is already open and must drop the checklist by itself, while the
  // habit card stays. The blocks are asked for again afterwards, because a pointer taken before
  // the change may belong to a removed widget.
  settingsOf(m).setStartHere(true);
  EXPECT_EQ(page.startHere(), nullptr);
  ASSERT_NE(page.cards(), nullptr);
  EXPECT_NE(page.cards()->habitCard(), nullptr);
}

TEST_F(OverviewViews, WithoutACostlyHabitOrNextRuleOnlyTheHeroIsShown) {
  AppModel& m = withHabits();
  // The first star reads the published value, a shared pointer, and the second gives the review.
  // The published review is const, so a copy is changed and put in its place.
  Review review = **publishedOf(m).review;
  // Both insights are ruled out by different checks: "a" costs nothing and "b" is a strength.
  // Their rules still have trips, so the rules are not what leaves the page without a habit.
  review.insights = {finding("a", 0), finding("b", -80, Insight::Kind::strength)};
  publishedOf(m).review = std::make_shared<const Review>(review);
  ModelPages pages(m);
  OverviewPageView page(publishedOf(m), workspaceOf(m), pages, rulesOf(m), positionsOf(m), overviewReadsOf(m),
                        *publishedOf(m).review, *publishedOf(m).book);
  EXPECT_EQ(page.startHere(), nullptr);
  // This test does not settle whether the model has a next rule. One alone would bring the cards
  // back, so they can be expected to be absent only when there is none.
  if (!rulesOf(m).nextRule()) { EXPECT_EQ(page.cards(), nullptr); }
  EXPECT_NE(page.hero(), nullptr);
}

TEST_F(OverviewViews, CardsStackBelowTheBreakpointAndKeepTheirViews) {
  AppModel& m = withHabits();
  const auto habit = OverviewPage::costliest(**publishedOf(m).review, **publishedOf(m).book);
  ASSERT_TRUE(habit);
  // NextRule takes the rule, whether it is ready, and the line to show while it is not.
  OverviewCardsRow row(publishedOf(m), workspaceOf(m), rulesOf(m),
                       NextRule{(*publishedOf(m).book)->rules.front(), true, {}}, habit);
  auto* next = row.nextCard();
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(row.sideBySide());  // 1000 before the first measurement
  // 700 is under the breakpoint of 820, so the cards must stack.
  row.setPageWidth(700);
  EXPECT_FALSE(row.sideBySide());
  // The same pointer shows that the row only rearranges its cards. Building them again would lose
  // whatever state they hold and break pointers to them.
  EXPECT_EQ(row.nextCard(), next);
  EXPECT_NE(next->findChild<QAbstractButton*>("follow"), nullptr);

  // The opposite case: the rule is not ready, so its card has the waiting line in place of the
  // Follow button, and with no habit given there is no second card.
  OverviewCardsRow waiting(publishedOf(m), workspaceOf(m), rulesOf(m),
                           NextRule{(*publishedOf(m).book)->rules.front(), false, "Keep going."}, std::nullopt);
  EXPECT_EQ(waiting.nextCard()->findChild<QAbstractButton*>("follow"), nullptr);
  auto* line = waiting.nextCard()->findChild<QLabel*>("next-line");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "Keep going.");
  EXPECT_EQ(waiting.habitCard(), nullptr);
}

TEST_F(OverviewViews, ChecklistStepsActOnTheModelAndTheChecklistHidesWhenDone) {
  AppModel& m = withHabits();
  const auto habit = OverviewPage::costliest(**publishedOf(m).review, **publishedOf(m).book);
  ASSERT_TRUE(habit);
  // The view is given the rule of "b", the costliest habit, and its first step is about opening
  // that rule.
  StartHereView view(publishedOf(m), workspaceOf(m), rulesOf(m), walletsOf(m), settingsOf(m), habit->rule);
  // A top-level widget counts as hidden until it is shown. Without this call the isHidden() check
  // below would pass even if finishing the steps did nothing.
  view.show();
  ASSERT_NE(view.stepButton(1), nullptr);
  view.stepButton(1)->click();
  // One click has two effects: it records for good that the rule was opened, and it opens the rule
  // in the workspace pane.
  EXPECT_TRUE(*settingsOf(m).openedCostliest);
  ASSERT_TRUE(workspaceOf(m).pane->has_value());
  EXPECT_EQ((*workspaceOf(m).pane)->id, "b");
  EXPECT_EQ(view.stepButton(1), nullptr);  // done: no button
  EXPECT_EQ(view.countLabel()->text(), "1 of 3 done");

  // Step 1 is done from the click above, this flag completes step 2, and the adopted rule
  // completes step 3. With all three done the checklist hides itself.
  rulesOf(m).changedARule = true;
  rulesOf(m).adopted = std::vector<AdoptedRule>{AdoptedRule::make("b", RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Stop",
                                                          {}, kNow)};
  EXPECT_TRUE(view.isHidden());
  // Taking the adopted rule away opens step 3 again, so the checklist must return: hiding follows
  // the current facts and is not final. Only the close button stores that.
  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  EXPECT_FALSE(view.isHidden());

  view.closeButton()->click();
  EXPECT_TRUE(*settingsOf(m).startHereClosed);
}

TEST_F(OverviewViews, ChecklistMarksTheRuleOpenedWhenItComesOnScreenWhileTheRuleIsRecent) {
  AppModel& m = withHabits();
  const auto habit = OverviewPage::costliest(**publishedOf(m).review, **publishedOf(m).book);
  ASSERT_TRUE(habit);
  workspaceOf(m).openRule(habit->rule.id());  // another route: the sidebar, the command bar
  StartHereView view(publishedOf(m), workspaceOf(m), rulesOf(m), walletsOf(m), settingsOf(m), habit->rule);
  // The step already reads as done because the rule was opened recently, yet nothing lasting has
  // been stored: building the view does not write the setting.
  EXPECT_TRUE(view.shownSteps()[0].done);
  EXPECT_FALSE(*settingsOf(m).openedCostliest);
  // Showing the view turns the recent opening into the lasting flag, so the step stays done once
  // the rule is no longer among the recent ones.
  view.show();
  EXPECT_TRUE(*settingsOf(m).openedCostliest);
}

}  // namespace overview_page_tests
}  // namespace
}  // namespace qx::app
