// The habits page: which findings go in which list and in which order, the summary's figures,
// the more/less button, the examined list, the habit rows and the other results' popover.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>

#include <limits>

#include "App/HabitFixtures.h"
#include "App/ModelHarness.h"
#include "App/Shots.h"
#include "Model/Day/DayModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Overview/HabitRow.h"
#include "Overview/HabitsPage.h"
#include "Theme/Components.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace habits_page_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using habit_fixtures::finding;
using habit_fixtures::ruleFor;

std::vector<std::string> ids(const std::vector<Insight>& list) {
  std::vector<std::string> out;
  for (const auto& insight : list) out.push_back(insight.id);
  return out;
}

TEST(HabitsLists, PartitionAndOrder) {
  Review review;
  review.insights = {finding("a", -10),
                     finding("luckiest", -500),
                     finding("none", std::nullopt),
                     finding("edge", -40),
                     finding("benchmark", -30),
                     finding("b", -90),
                     finding("plus", 5),
                     finding("nan", std::numeric_limits<double>::quiet_NaN()),
                     finding("keep", 12, Insight::Kind::strength),
                     finding("edge2", 3, Insight::Kind::note),
                     finding("c", -90)};
  review.insights[3].id = "edge";
  Insight edgeStrength = finding("sol.edge", 20, Insight::Kind::strength);
  edgeStrength.network = Network::solana();
  review.insights.push_back(edgeStrength);
  const auto book = bookOf({}, {ruleFor("luckiest", {"t"}, Trust::Grade::luck), ruleFor("b", {"t"}, Trust::Grade::shaky)});
  Insight extra = finding("day-note", std::nullopt, Insight::Kind::note);

  const auto lists = Habits::lists(review, book, {extra});
  // Luck last; costliest first; a missing or unusable figure counts as 0 (after every cost,
  // before a gain); equal ones keep the review's order.
  EXPECT_EQ(ids(lists.habits), (std::vector<std::string>{"b", "c", "a", "none", "nan", "plus", "luckiest"}));
  EXPECT_EQ(ids(lists.good), (std::vector<std::string>{"keep", "sol.edge"}));
  EXPECT_EQ(ids(lists.other), (std::vector<std::string>{"edge", "edge2", "day-note"}));

  EXPECT_DOUBLE_EQ(Habits::topCost(lists.habits), 500);
  // The five costliest of this order leave the luck habit out; figures without a number add nothing.
  EXPECT_DOUBLE_EQ(Habits::summaryCost(lists.habits), -190);
  EXPECT_EQ(Habits::summaryCount(lists.habits.size()), 5u);
  // The sum counts a shared trade in each habit, and the line under it says so; one habit is
  // its own cost.
  EXPECT_EQ(Habits::summaryUnder(5), "Summed: a trade two of them share counts in each");
  EXPECT_EQ(Habits::summaryUnder(1), std::nullopt);
  EXPECT_DOUBLE_EQ(Habits::topCost({finding("x", std::nullopt)}), 1);
  EXPECT_DOUBLE_EQ(Habits::topCost({}), 1);
}

TEST(HabitsLists, MoreLessAndExamined) {
  struct Case {
    std::size_t count;
    bool all;
    std::size_t shown;
    std::optional<std::string> title;
  };
  for (const auto& c : std::vector<Case>{{1, false, 1, std::nullopt},
                                         {5, false, 5, std::nullopt},
                                         {6, false, 5, "1 more habit"},
                                         {6, true, 6, "Less"},
                                         {7, false, 5, "2 more habits"},
                                         {7, true, 7, "Less"}}) {
    EXPECT_EQ(Habits::shownCount(c.count, c.all), c.shown) << c.count << c.all;
    EXPECT_EQ(Habits::moreTitle(c.count, c.all), c.title) << c.count << c.all;
  }
  EXPECT_TRUE(Habits::examinedOpen(std::nullopt, true));
  EXPECT_FALSE(Habits::examinedOpen(std::nullopt, false));
  EXPECT_FALSE(Habits::examinedOpen(false, true));
  EXPECT_TRUE(Habits::examinedOpen(true, false));

  std::vector<Examined> examined(4);
  examined[0].result = Examined::Needs{20, 3, Examined::Unit::trades};
  examined[1].result = Examined::Cost{};
  examined[2].result = Examined::NoCost{};
  examined[3].result = Examined::Needs{5, 1, Examined::Unit::days};
  EXPECT_EQ(Habits::examinedRun(examined), 2u);

  Insight onChain = finding("x", -1);
  onChain.network = Network::solana();
  EXPECT_EQ(Habits::subtitle(onChain, false), "On Solana · It cost you.");
  EXPECT_EQ(Habits::subtitle(onChain, true), "On Solana · It cost you. More follows.");
  Insight bare = finding("y", -1);
  bare.detail = "no sentence end here";
  EXPECT_EQ(Habits::subtitle(bare, false), "no sentence end here");

  EXPECT_EQ(Habits::otherColumns(640), 2);
  EXPECT_EQ(Habits::otherColumns(639), 1);
}

TEST(HabitRowLook, RankBarAndWidths) {
  EXPECT_EQ(HabitRowLook::rank(0), "01");
  EXPECT_EQ(HabitRowLook::rank(9), "10");
  EXPECT_EQ(HabitRowLook::rank(99), "100");

  EXPECT_DOUBLE_EQ(HabitRowLook::fillWidth(260, 80, 80), 260);   // the top cost fills the bar
  EXPECT_DOUBLE_EQ(HabitRowLook::fillWidth(260, 40, 80), 130);
  EXPECT_DOUBLE_EQ(HabitRowLook::fillWidth(260, 0, 80), 4);      // a sliver, never nothing
  EXPECT_DOUBLE_EQ(HabitRowLook::fraction(0.005, 0.001), 0.5);   // a top under 0.01 counts as 0.01
  EXPECT_DOUBLE_EQ(HabitRowLook::fraction(900, 80), 1);
  EXPECT_DOUBLE_EQ(HabitRowLook::fillWidth(160, std::numeric_limits<double>::quiet_NaN(), 80), 4);

  struct Case {
    double width;
    std::optional<double> bar;
    bool trades;
  };
  for (const auto& c : std::vector<Case>{{1000, 260, true}, {950, 160, true}, {800, 160, false}, {700, std::nullopt, false}}) {
    const auto columns = HabitRowLook::columns(c.width);
    EXPECT_EQ(columns.bar, c.bar) << c.width;
    EXPECT_EQ(columns.trades, c.trades) << c.width;
  }

  EXPECT_EQ(HabitRowLook::trustHelp(Trust::Grade::luck), "Luck: result could just be luck");
  EXPECT_EQ(HabitRowLook::trustHelp(Trust::Grade::solid), Trust::name(Trust::Grade::solid));
}

class HabitsViews : public ModelHarness {
 protected:
  /// A model whose review finds `count` costly habits, the first without a rule and the
  /// second with a rule without trips; the others with a rule over one losing trip each.
  AppModel& withHabits(int count, std::vector<Examined> examined = {}) {
    AppModel& m = build();
    std::vector<RoundTrip> trips;
    Review review = complete();
    std::vector<RuleBook::Rule> rules;
    for (int i = 0; i < count; ++i) {
      const std::string id = "h" + std::to_string(i);
      trips.push_back(trip("T" + std::to_string(i), kNow - 9000 + i * 10, kNow - 8000 + i * 10, -10.0 - i));
      review.insights.push_back(finding(id, -10.0 - i));
      if (i == 1) rules.push_back(ruleFor(id, 0));
      if (i >= 2) rules.push_back(ruleFor(id, {trips.back().id()}));
    }
    review.insights.push_back(finding("note1", std::nullopt, Insight::Kind::note));
    review.insights.push_back(finding("note2", std::nullopt, Insight::Kind::note));
    review.trips = trips;
    review.examined = examined;
    publishedOf(m).review = std::make_shared<const Review>(review);
    publishedOf(m).book = std::make_shared<const RuleBook>(bookOf(trips, rules));
    return m;
  }
  std::vector<TradeFocus> shown;
  HabitsPage::Show show = [this](const TradeFocus& focus) { shown.push_back(focus); };
};

TEST_F(HabitsViews, MoreAndLessShowFiveThenAll) {
  AppModel& m = withHabits(6);
  {
    HabitsPage five(rulesOf(m), dayOf(m), std::make_shared<const Review>([&] {
                      Review r = **publishedOf(m).review;
                      r.insights.erase(r.insights.begin());
                      return r;
                    }()),
                    *publishedOf(m).book, show);
    EXPECT_EQ(five.rows().size(), 5u);
    EXPECT_EQ(five.moreButton(), nullptr);
  }
  auto page = std::make_unique<HabitsPage>(rulesOf(m), dayOf(m), *publishedOf(m).review, *publishedOf(m).book, show);
  EXPECT_EQ(page->rows().size(), 5u);
  ASSERT_NE(page->moreButton(), nullptr);
  EXPECT_TRUE(page->moreButton()->text().endsWith("1 more habit"));
  page->moreButton()->click();
  EXPECT_EQ(page->rows().size(), 6u);
  ASSERT_NE(page->moreButton(), nullptr);
  EXPECT_TRUE(page->moreButton()->text().endsWith("Less"));

  // A new review builds the page again before the old one goes: the choice to see all stays.
  Review next = **publishedOf(m).review;
  next.insights.push_back(finding("h9", -1));
  auto replacement = std::make_unique<HabitsPage>(rulesOf(m), dayOf(m), std::make_shared<const Review>(next),
                                                  *publishedOf(m).book, show);
  page.reset();
  EXPECT_TRUE(replacement->allShown());
  EXPECT_EQ(replacement->rows().size(), 7u);
  // Once no page is left, a new one starts with five.
  replacement.reset();
  EXPECT_FALSE(HabitsPage(rulesOf(m), dayOf(m), *publishedOf(m).review, *publishedOf(m).book, show).allShown());
}

TEST_F(HabitsViews, RowsClickOnlyWithARuleAndTradesAndShareOneHover) {
  AppModel& m = withHabits(4);
  HabitsPage page(rulesOf(m), dayOf(m), *publishedOf(m).review, *publishedOf(m).book, show);
  ASSERT_EQ(page.rows().size(), 4u);
  // Costliest first: h3, h2, h1 (rule without trips), h0 (no rule).
  HabitRow* ruled = page.rows()[0];
  HabitRow* tripless = page.rows()[2];
  HabitRow* unruled = page.rows()[3];
  EXPECT_EQ(ruled->id(), "h3");
  EXPECT_EQ(ruled->rankLabel()->text(), "01");
  EXPECT_NE(unruled->findChild<QLabel*>("no-rule"), nullptr);
  EXPECT_EQ(tripless->findChild<QLabel*>("no-rule"), nullptr);

  ruled->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].trips.size(), 1u);
  tripless->click();
  unruled->click();
  EXPECT_EQ(shown.size(), 1u);

  // The pointer moves from one row to the next: the second's enter comes before the first's leave.
  page.rows()[0]->setHovered(true);
  page.rows()[1]->setHovered(true);
  page.rows()[0]->setHovered(false);
  EXPECT_EQ(page.hovered(), "h2");
  EXPECT_FALSE(page.rows()[0]->highlighted());
  EXPECT_TRUE(page.rows()[1]->highlighted());
  ASSERT_NE(page.rows()[1]->tradesPill(), nullptr);
  EXPECT_FALSE(page.rows()[1]->tradesPill()->isHidden());
  tripless->setHovered(true);  // no trades: no reaction
  EXPECT_EQ(page.hovered(), "h2");
  EXPECT_EQ(tripless->tradesPill(), nullptr);
}

TEST_F(HabitsViews, TheKeysMoveBetweenTheRowsAndReturnOpensOne) {
  AppModel& m = withHabits(4);
  HabitsPage page(rulesOf(m), dayOf(m), *publishedOf(m).review, *publishedOf(m).book, show);
  page.resize(900, 700);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  ASSERT_EQ(page.rows().size(), 4u);
  page.rows()[0]->setFocus(Qt::TabFocusReason);
  // Down and Up go through the rows in their order and stop at either end.
  QTest::keyClick(page.rows()[0], Qt::Key_Up);
  EXPECT_TRUE(page.rows()[0]->hasFocus());
  for (std::size_t i = 1; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(page.rows()[i]->hasFocus()) << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(page.rows()[3]->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  ASSERT_TRUE(page.rows()[0]->hasFocus());
  // The row in focus shows it: the ring is drawn over it.
  const QImage ringed = page.rows()[0]->grab().toImage();
  EXPECT_GT(shots::count(ringed, Theme::color(PaletteColor::focusRing)), 20);
  // Return opens it as a click does.
  QTest::keyClick(page.rows()[0], Qt::Key_Return);
  ASSERT_EQ(shown.size(), 1u);
}

TEST_F(HabitsViews, RowsDropTheTradesColumnThenTheBarAsThePageNarrows) {
  AppModel& m = withHabits(3);
  HabitsPage page(rulesOf(m), dayOf(m), *publishedOf(m).review, *publishedOf(m).book, show);
  struct Case {
    double width;
    int bar;
    bool pill;
  };
  for (const auto& c : std::vector<Case>{{1000, 260, true}, {950, 160, true}, {800, 160, false}, {700, 0, false}}) {
    page.setPageWidth(c.width);
    HabitRow* row = page.rows()[0];
    EXPECT_EQ(row->bar() ? row->bar()->width() : 0, static_cast<int>(zoomed(c.bar))) << c.width;
    EXPECT_EQ(row->tradesPill() != nullptr, c.pill) << c.width;
  }
}

TEST_F(HabitsViews, OneOtherResultPopoverAtATime) {
  AppModel& m = withHabits(2);
  HabitsPage page(rulesOf(m), dayOf(m), *publishedOf(m).review, *publishedOf(m).book, show);
  page.show();
  page.openResult("note1");
  ASSERT_NE(page.popover(), nullptr);
  QFrame* first = page.popover();
  page.openResult("note2");
  EXPECT_EQ(page.opened(), "note2");
  ASSERT_NE(page.popover(), nullptr);
  EXPECT_NE(page.popover(), first);
  EXPECT_FALSE(first->isVisible());
  page.popover()->hide();  // dismissed
  EXPECT_FALSE(page.opened().has_value());
  EXPECT_EQ(page.popover(), nullptr);
  page.openResult("gone");  // a stale id shows nothing
  EXPECT_EQ(page.popover(), nullptr);
}

TEST_F(HabitsViews, ExaminedListOpensByItselfWithoutHabitsAndThenHoldsTheChoice) {
  std::vector<Examined> examined(2);
  examined[0].check = "timeStop";
  examined[0].result = Examined::Needs{20, 3, Examined::Unit::trades};
  examined[1].check = "sizeCap";
  examined[1].result = Examined::Needs{10, 2, Examined::Unit::days};
  AppModel& m = withHabits(0, examined);
  {
    HabitsPage page(rulesOf(m), dayOf(m), *publishedOf(m).review, *publishedOf(m).book, show);
    EXPECT_EQ(page.summaryCard(), nullptr);
    EXPECT_NE(page.findChild<QLabel*>("no-habits"), nullptr);
    ASSERT_NE(page.examinedRows(), nullptr);
    EXPECT_EQ(page.findChild<QLabel*>("examined-count")->text(), "0 of 2 checks ran");
    for (auto* icon : page.examinedRows()->findChildren<QLabel*>("icon")) EXPECT_EQ(icon->text(), QString(u'\u25F7'));
    ASSERT_NE(page.examinedHeader(), nullptr);
    page.examinedHeader()->click();  // closes what the page had opened by itself
    EXPECT_EQ(page.examinedRows(), nullptr);
    EXPECT_EQ(page.examinedChoice(), false);
    page.setPageWidth(600);  // a new layout keeps the choice
    EXPECT_EQ(page.examinedRows(), nullptr);
  }
  Review costly = **publishedOf(m).review;
  costly.insights.push_back(finding("x", -5));
  HabitsPage withCosts(rulesOf(m), dayOf(m), std::make_shared<const Review>(costly), *publishedOf(m).book, show);
  EXPECT_EQ(withCosts.examinedRows(), nullptr);  // closed while there are costly habits
}

}  // namespace habits_page_tests
}  // namespace
}  // namespace qx::app
