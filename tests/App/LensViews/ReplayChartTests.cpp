// The replay chart's key and method texts, and the chip that says whether the rules held up
// on the held-out trades.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Charts/GapChart.h"
#include "Evaluation/Validation.h"
#include "Foundation/Fmt.h"
#include "LensViews/ReplayChart.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Theme/Components.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

// The method text starts with this in every case tested; a reason for the missing held-out test is
// added after it.
const std::string kFirst =
    "Estimate from your public trades, not financial advice. Trades missing price history may show an inflated replay "
    "result.";

TEST(ReplayChart, TheCountShowsOnlyWhenTheCallerCoversOtherTrades) {
  // Without a number from the caller, or with one equal to the chart's own, there is no difference
  // to explain and no text comes back.
  EXPECT_FALSE(ReplayChartText::count(std::nullopt, 12));
  EXPECT_FALSE(ReplayChartText::count(12, 12));
  EXPECT_EQ(ReplayChartText::count(0, 12), "All 12 trades");
  EXPECT_EQ(ReplayChartText::count(0, 1), "All 1 trade");
}

TEST(ReplayChart, TheMethodSaysWhyThereIsNoHeldOutTest) {
  RuleBook withRules = bookOf({}, {floorRule("stop", {})});
  RuleBook bare = bookOf({}, {});
  RuleBook validated = withRules;
  // An empty validation is enough: that it is there already means no excuse is needed.
  validated.validation = Validation{};
  EXPECT_EQ(ReplayChartText::method(validated, 10), kFirst);
  // With no rules there is nothing to test, so no reason is given even at 10 trades.
  EXPECT_EQ(ReplayChartText::method(bare, 10), kFirst);
  // 49 and 50 are the two sides of the limit. Once the number of trades suffices, the text turns
  // to the other reason, trades still open when the recent window began.
  EXPECT_EQ(ReplayChartText::method(withRules, 49),
            kFirst + " Can't test on recent trades yet: Vornacle needs about 50 closed trades (you have 49).");
  EXPECT_EQ(ReplayChartText::method(withRules, 50),
            kFirst +
                " Can't test on recent trades: too many earlier trades were still open when the recent window began.");
}

TEST(HeldOutChip, ToneTurnsAtHalfACentEitherWay) {
  // Half a cent itself already counts as a gain or a loss; 0.004 either way stays neutral.
  const std::pair<double, CardTone> cases[] = {
      {0.005, CardTone::gain},     {0.004, CardTone::neutral}, {0, CardTone::neutral},
      {-0.004, CardTone::neutral}, {-0.005, CardTone::loss},   {-40, CardTone::loss},
  };
  for (const auto& [kept, tone] : cases) {
    SCOPED_TRACE(kept);
    EXPECT_EQ(HeldOut::tone(kept), tone);
  }
  EXPECT_EQ(HeldOut::title(CardTone::gain), "Holds up on new trades");
  EXPECT_EQ(HeldOut::title(CardTone::neutral), "No change on new trades");
  EXPECT_EQ(HeldOut::title(CardTone::loss), "Doesn't hold up on new trades");
  EXPECT_EQ(HeldOut::symbol(CardTone::loss), "exclamationmark.shield");
  EXPECT_EQ(HeldOut::symbol(CardTone::neutral), "checkmark.shield");
}

TEST(HeldOutChip, HelpSaysWhatTheRulesKeepOnTheLaterTrades) {
  // The locale is shared by the whole process, so it is set here and the amounts don't depend on
  // the machine or on an earlier test.
  Fmt::setCurrentLocale("en_US");
  EXPECT_EQ(HeldOut::help(64, 28, 0.006),
            "Vornacle found rules in your first 64 trades, then replayed them on your last 28, where they keep "
            "+\u2060$0.01.");
  // The wording changes at the same half cent as the tone, so the sentence and the colour can't
  // contradict each other.
  EXPECT_TRUE(HeldOut::help(64, 28, 0.005).find("where they keep") != std::string::npos);
  EXPECT_EQ(HeldOut::help(64, 28, -12),
            "Vornacle found rules in your first 64 trades, then replayed them on your last 28, where they keep "
            "\u2212\u2060$12.00.");
  for (const double kept : {0.004, -0.004})
    EXPECT_EQ(HeldOut::help(64, 28, kept),
              "Vornacle found rules in your first 64 trades, then replayed them on your last 28, where they had no "
              "effect.");
}

TEST(HeldOutChip, SpeaksOnlyForRulesWithALaterReplay) {
  Fmt::setCurrentLocale("en_US");
  const RoundTrip later = trip("WIF", 10, 20, -10);
  Validation validation;
  validation.earlier = 40;
  validation.later = 17;
  // The cut is the trade's own opening time, so a trade opened exactly at the cut has to count as
  // later. Otherwise nothing would be kept below.
  validation.cut = later.openedAt;
  Validation::Result held;
  // The floor rule replays the trade at 0 instead of −10, so the rule keeps 0 − (−10) = 10.
  held.replay = floorRule("held", {later.id()}).insight.replay;
  validation.results["held"] = held;
  validation.results["bare"] = Validation::Result{};  // found, but no later replay

  // The book holds no rules at all: results are found by id in the validation alone.
  RuleBook book = bookOf({later}, {});
  EXPECT_FALSE(HeldOut::look(book, {"held"}));  // no validation: nothing at all
  book.validation = validation;
  EXPECT_FALSE(HeldOut::look(book, {"bare", "unknown"}));
  // One rule with a later replay is enough; the bare one beside it neither hides the chip nor
  // changes the amount.
  const auto look = HeldOut::look(book, {"held", "bare"});
  ASSERT_TRUE(look);
  EXPECT_DOUBLE_EQ(look->kept, 10);
  EXPECT_EQ(look->tone, CardTone::gain);
  // The counts 40 and 17 come from the validation and not from the book, which has a single trade.
  EXPECT_EQ(look->help, HeldOut::help(40, 17, 10));

  // With nothing to say the chip hides and asks for no space, so it leaves no gap in a layout.
  HeldOutChip empty(book, {"bare"});
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
  EXPECT_TRUE(empty.isHidden());
  HeldOutChip chip(book, {"held"});
  EXPECT_GT(chip.sizeHint().width(), 0);
  EXPECT_EQ(chip.toolTip().toStdString(), look->help);
}

class ReplayChartModel : public ModelHarness {};

TEST_F(ReplayChartModel, TheChartFollowsTheRulesThatAreOn) {
  AppModel& m = build();
  const std::vector<RoundTrip> trips{trip("WIF", kNow - 9'000, kNow - 8'000, -40),
                                     trip("BONK", kNow - 5'000, kNow - 4'000, 25)};
  publishedOf(m).review = std::make_shared<const Review>(complete());
  auto book = std::make_shared<const RuleBook>(bookOf(trips, {floorRule("stop", {trips[0].id()})}));
  publishedOf(m).book = book;
  // The rule is on without being set. The figures below rest on that, so the test stops here if it
  // isn't so.
  ASSERT_TRUE(rulesOf(m).rulesOn().contains("stop"));

  // The caller's count of 1 differs from the chart's 2 trades, which is why the count label has a
  // text.
  ReplayChart chart(publishedOf(m), rulesOf(m), 1, 230);
  ASSERT_EQ(chart.chart()->points().size(), 2U);
  // The stop brings the loss of 40 to 0 and leaves the gain alone: 0 + 25 = 25.
  EXPECT_DOUBLE_EQ(chart.chart()->points().back().replayed, 25);
  EXPECT_EQ(chart.countLabel()->text(), QStringLiteral("All 2 trades"));
  EXPECT_EQ(chart.about()->explanation().toStdString(),
            kFirst + " Can't test on recent trades yet: Vornacle needs about 50 closed trades (you have 0).");

  // The same chart is asked again, with no event loop run in between, so it has to redraw its
  // points within this call. Without the rule the trades stand as they were: −40 + 25 = −15.
  rulesOf(m).set(book->rules[0], RuleState::off);
  EXPECT_DOUBLE_EQ(chart.chart()->points().back().replayed, -15);
}

}  // namespace
}  // namespace qx::app
