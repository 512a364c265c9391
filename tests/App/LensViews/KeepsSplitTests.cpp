// The panel of each rule's part of what the rules keep: its tints and help, the footnote on
// overlapping rules, its row order and what a click on a row does.
#include <gtest/gtest.h>

#include <limits>

#include "App/LayoutProblems.h"
#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "LensViews/KeepsSplit.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Theme/Components.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

TEST(KeepsSplit, TintAndHelpTurnAtOneDollarEitherWay) {
  struct Case {
    double adds;
    PaletteColor tint;
    bool plainName;
  };
  const Case cases[] = {
      {0.99, PaletteColor::muted, false},     {-0.99, PaletteColor::muted, false},
      {0, PaletteColor::muted, false},        {1.00, PaletteColor::accentInk, true},
      {-1.00, PaletteColor::lossInk, true},   {-250, PaletteColor::lossInk, true},
      {std::numeric_limits<double>::quiet_NaN(), PaletteColor::muted, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adds);
    EXPECT_EQ(Split::tint(c.adds), c.tint);
    EXPECT_EQ(Split::help(c.adds, "Price stop on Base"),
              c.plainName ? "Price stop on Base" : "Price stop on Base adds less than $1 to the other rules.");
  }
}

TEST(KeepsSplit, TheFootnoteReconcilesOverlapsOfHalfADollarOrMore) {
  Fmt::setCurrentLocale("en_US");
  for (const double overlap : {0.5, -0.5, 12.0}) EXPECT_TRUE(Split::footnote(overlap)) << overlap;
  for (const double overlap : {0.49, -0.49, 0.0}) EXPECT_FALSE(Split::footnote(overlap)) << overlap;
  // Together = overlap + Σ alone, over every share (also one whose rule is not in the book).
  const RuleShares split{{{"a", 10, 30}, {"b", 5, 25}, {"gone", 0, 5}}, -20};
  EXPECT_EQ(Split::footnoteText(split),
            "Multiple rules affect some of these trades. Together, they keep +\u2060$40.00. The \u201cOnly this rule\u201d "
            "values add up to +\u2060$60.00.");
  EXPECT_EQ(Split::spokenValue({"a", -3, 0.004}), "Adds \u2212\u2060$3.00 on top of the other rules. Standalone: $0.00.");
}

class KeepsSplitPanel : public ModelHarness {
 protected:
  /// Two losses of 40 each floored at 0 by "b" and "a" (equal adds), a gain of 10 that "c"
  /// skips (a rule that costs), and "far", on but touching none of the rows.
  AppModel& withRules() {
    AppModel& m = build();
    trips = {trip("WIF", kNow - 9'000, kNow - 8'000, -40), trip("PEPE", kNow - 7'000, kNow - 6'000, -40),
             trip("BONK", kNow - 5'000, kNow - 4'000, 10)};
    RuleBook::Rule skip = floorRule("c", {});
    skip.insight.replay = Replay{};
    skip.insight.replay->effects.emplace(trips[2].id(), Replay::Skip{});
    skip.trips = {trips[2].id()};
    publishedOf(m).review = std::make_shared<const Review>(complete());
    book = std::make_shared<const RuleBook>(bookOf(
        trips, {floorRule("b", {trips[0].id()}), skip, floorRule("far", {"elsewhere:x:1.0"}), floorRule("a", {trips[1].id()})}));
    publishedOf(m).book = book;
    return m;
  }
  static std::vector<std::string> names(const KeepsSplit& panel) {
    std::vector<std::string> out;
    for (const auto* row : panel.rowButtons()) out.push_back(row->accessibleName().toStdString());
    return out;
  }
  std::vector<RoundTrip> trips;
  std::shared_ptr<const RuleBook> book;
};

TEST_F(KeepsSplitPanel, RowsComeByWhatEachRuleAddsThenById) {
  AppModel& m = withRules();
  ASSERT_EQ(rulesOf(m).rulesOn().size(), 4U);
  KeepsSplit panel(publishedOf(m), workspaceOf(m), rulesOf(m), book, trips, [] {});
  // Equal adds by id; the rule that costs after every rule that keeps; no row for "far".
  EXPECT_EQ(names(panel), (std::vector<std::string>{"Rule a", "Rule b", "Rule c"}));
  EXPECT_EQ(panel.rowButtons()[2]->toolTip(), QStringLiteral("Rule c"));  // −10: loss ink, plain name
  // The rules touch different trips: no overlap, no footnote.
  EXPECT_TRUE(panel.footnoteLabel()->isHidden());

  // Turning rules off redraws the split; with none on, only the title and the header remain.
  for (const auto& rule : book->rules) rulesOf(m).set(rule, RuleState::off);
  EXPECT_TRUE(panel.rowButtons().empty());
  EXPECT_TRUE(panel.footnoteLabel()->isHidden());
}

TEST_F(KeepsSplitPanel, ItsHeadingsFitTheirColumnsAtEveryTextSize) {
  AppModel& m = withRules();
  for (const double zoom : {1.0, 1.3, 1.5}) {
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    KeepsSplit panel(publishedOf(m), workspaceOf(m), rulesOf(m), book, trips, [] {});
    const auto problems = layoutProblems(panel);
    EXPECT_TRUE(problems.empty()) << zoom << ": " << problems.front();
  }
  TextZoom::shared().usual();
}

TEST_F(KeepsSplitPanel, OneRuleAloneAddsWhatItKeeps) {
  AppModel& m = withRules();
  for (const auto& rule : book->rules)
    if (rule.id() != "a") rulesOf(m).set(rule, RuleState::off);
  KeepsSplit panel(publishedOf(m), workspaceOf(m), rulesOf(m), book, trips, [] {});
  ASSERT_EQ(panel.split().shares.size(), 1U);
  EXPECT_DOUBLE_EQ(panel.split().shares[0].adds, panel.split().shares[0].alone);
  EXPECT_DOUBLE_EQ(panel.split().overlap, 0);
  // No trips at all: no rows either.
  KeepsSplit none(publishedOf(m), workspaceOf(m), rulesOf(m), book, {}, [] {});
  EXPECT_TRUE(none.rowButtons().empty());
}

TEST_F(KeepsSplitPanel, AClickClosesThePopoverThenOpensTheRule) {
  AppModel& m = withRules();
  std::optional<Workspace::Page> pageWhenClosed;
  KeepsSplit panel(publishedOf(m), workspaceOf(m), rulesOf(m), book, trips,
                   [&] { pageWhenClosed = *workspaceOf(m).page; });
  panel.rowButtons()[1]->click();
  ASSERT_TRUE(pageWhenClosed);
  EXPECT_FALSE(*pageWhenClosed == Workspace::Page::rules());  // closed before navigating
  EXPECT_TRUE(*workspaceOf(m).page == Workspace::Page::rules());
  ASSERT_TRUE(workspaceOf(m).pane->has_value());
  EXPECT_TRUE(**workspaceOf(m).pane == Workspace::Pane::rule("b"));
}

}  // namespace
}  // namespace qx::app
