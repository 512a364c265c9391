// The trades page over a model: day headings, sorting through the headers, clicks, the
// number keys with the Untagged filter, the empty states and the columns that fit.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QListView>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "App/Shots.h"
#include "Foundation/Fmt.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Theme/Theme.h"
#include "Trades/ListFrame.h"
#include "Trades/RowMenus.h"
#include "Trades/TradesView.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace trades_view_tests {  // the file's own names, apart from its folder's in the unity build

constexpr double kDay = 86'400;

class TradesViewHarness : public ModelHarness {
 protected:
  void TearDown() override {
    view.reset();
    Theme::shared().apply(Appearance::light);
    ModelHarness::TearDown();
  }
  /// Five closed trades over three days (two, two, one) and one open position.
  AppModel& reviewed() {
    AppModel& m = build();
    Review review = complete();
    const Date start = Calendar::utc().startOfDay(kNow) - 3 * kDay;
    const std::vector<std::pair<const char*, double>> days = {{"ALPHA", 0}, {"beta", 0}, {"Gamma", 1}, {"delta", 1}, {"EPS", 2}};
    int i = 0;
    for (const auto& [symbol, day] : days) {
      const Date closed = start + day * kDay + 3600 * (1 + i);
      review.trips.push_back(testing_trips::trip(symbol, closed - 600, closed, i % 2 ? 12.0 : -8.0));
      ++i;
    }
    review.trips.push_back(openTrip(kOther));
    publishedOf(m).review = std::make_shared<const Review>(review);
    return m;
  }
  TradesView& show(AppModel& m, int width = 1100) {
    view = std::make_unique<TradesView>(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), notesOf(m),
                                        TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), *publishedOf(m).review,
                                        *publishedOf(m).book, std::vector<Network>{Network::solana()});
    view->resize(width, 700);
    view->show();
    QApplication::processEvents();
    return *view;
  }
  std::vector<std::string> symbols() const {
    std::vector<std::string> out;
    for (const auto& trip : view->shown()) out.push_back(trip.symbol);
    return out;
  }
  int headings() const {
    int count = 0;
    for (int row = 0; row < view->items().rowCount(); ++row) count += view->items().item(row).heading ? 1 : 0;
    return count;
  }
  SortButton* headerButton(const QString& title) const {
    for (auto* button : view->header()->findChildren<SortButton*>()) {
      if (button->isVisible() && button->title() == title) return button;
    }
    return nullptr;
  }

  std::unique_ptr<TradesView> view;
};

TEST_F(TradesViewHarness, TheLatestCloseFirstUnderDayHeadingsAndTheHeadersSort) {
  AppModel& m = reviewed();
  TradesView& v = show(m);
  EXPECT_EQ(symbols(), (std::vector<std::string>{"EPS", "delta", "Gamma", "beta", "ALPHA"}));
  EXPECT_EQ(headings(), 3);
  EXPECT_EQ(v.items().rowCount(), 8);
  EXPECT_TRUE(v.items().item(0).heading);
  EXPECT_EQ(v.items().rowOf(1), 3);  // "delta": after the first day's heading, row and the second heading

  // "Closed" again: oldest first, still by day.
  ASSERT_NE(headerButton("Closed"), nullptr);
  headerButton("Closed")->click();
  QApplication::processEvents();  // the new headers show
  EXPECT_EQ(symbols(), (std::vector<std::string>{"ALPHA", "beta", "Gamma", "delta", "EPS"}));
  EXPECT_EQ(headings(), 3);
  // "Token": the new key sorts descending first, letter case aside, with no headings and
  // the closing column showing its date.
  ASSERT_NE(headerButton("Token"), nullptr);
  headerButton("Token")->click();
  QApplication::processEvents();
  EXPECT_EQ(symbols(), (std::vector<std::string>{"Gamma", "EPS", "delta", "beta", "ALPHA"}));
  EXPECT_EQ(headings(), 0);
  EXPECT_FALSE(v.columns().days);
  EXPECT_EQ(workspaceOf(m).sort->key, Workspace::SortKey::token);

  // The replay header says what the rules do, or only "Keeps" where the list is narrow.
  EXPECT_NE(headerButton("In the replay"), nullptr);
  view->resize(560, 700);
  QApplication::processEvents();
  EXPECT_FALSE(v.columns().word);
  EXPECT_NE(headerButton("Keeps"), nullptr);
}

TEST_F(TradesViewHarness, APressOpensTheRowAndTheListFollowsTheSelection) {
  AppModel& m = reviewed();
  workspaceOf(m).go(Workspace::Page::trades());
  TradesView& v = show(m);
  const int row = v.items().rowOf(0);
  emit v.list()->pressed(v.items().index(row));
  EXPECT_EQ(*workspaceOf(m).pane, std::optional(Workspace::Pane::trade(v.shown()[0].id())));
  EXPECT_TRUE(v.selected(v.shown()[0]));
  // A heading is not a row: pressing it does nothing.
  emit v.list()->pressed(v.items().index(0));
  EXPECT_EQ(*workspaceOf(m).selection, std::set<std::string>{v.shown()[0].id()});
  // Drawn with one row selected, in both appearances.
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    Theme::shared().apply(appearance);
    const auto image = shots::draw(v, appearance == Appearance::light ? "trades-view-light" : "trades-view-dark");
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::gain)), 10);
  }
}

TEST_F(TradesViewHarness, ATradesRowOpensByItsAccessibleActionAndADaysHeadingOffersNone) {
  AppModel& m = reviewed();
  workspaceOf(m).go(Workspace::Page::trades());
  TradesView& v = show(m);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(v.list());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->childCount(), v.items().rowCount());
  QAccessibleInterface* heading = list->child(0);
  ASSERT_NE(heading, nullptr);
  EXPECT_TRUE(heading->actionInterface()->actionNames().isEmpty()) << "a day's heading opens nothing";
  const int row = v.items().rowOf(1);
  QAccessibleInterface* trade = list->child(row);
  ASSERT_NE(trade, nullptr);
  EXPECT_EQ(trade->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  // Twice: a second press keeps the row open, where a second click would close it.
  for (int press = 0; press < 2; ++press) {
    trade->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(*workspaceOf(m).pane, std::optional(Workspace::Pane::trade(v.shown()[1].id()))) << press;
  }
  EXPECT_TRUE(trade->state().selected);
  // The rows are read again after the list is rebuilt: no item outlives its row.
  const QAccessible::Id made = QAccessible::uniqueId(trade);
  workspaceOf(m).text = "EPS";
  QApplication::processEvents();
  EXPECT_EQ(QAccessible::accessibleInterface(made), nullptr);
  EXPECT_EQ(list->childCount(), v.items().rowCount());
  ASSERT_EQ(v.shown().size(), 1u);
  EXPECT_EQ(list->child(v.items().rowOf(0))->text(QAccessible::Name).toStdString().rfind("EPS", 0), 0u);
}

TEST_F(TradesViewHarness, ATaggedRowLeavesTheUntaggedListAndTheNextOneOpens) {
  SavedState(*defaults).setTripNotes({{"unused", TripNote::make({"Late"}, "")}});
  AppModel& m = reviewed();
  undoOf(m).undoManager = std::make_shared<UndoManager>();
  workspaceOf(m).go(Workspace::Page::trades());
  workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::untagged()};
  TradesView& v = show(m);
  ASSERT_EQ(v.shown().size(), 5U);
  const auto ids = v.ids();
  workspaceOf(m).open(ids[1]);
  ASSERT_TRUE(v.tagKey(1, ids));
  EXPECT_EQ(v.shown().size(), 4U);
  EXPECT_EQ(*workspaceOf(m).pane, std::optional(Workspace::Pane::trade(ids[2])));  // the next row
  EXPECT_FALSE(v.tagKey(2, v.ids()));  // no tag on key 2

  // Tag every one: the list says so and offers to show all.
  for (const auto& id : v.ids()) notesOf(m).setNote(TripNote::make({"Late"}, ""), id);
  ASSERT_TRUE(v.shown().empty());
  ASSERT_NE(v.emptyState(), nullptr);
  EXPECT_TRUE(v.eachTagged());
  const auto labels = v.emptyState()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](const QLabel* label) { return label->text() == QStringLiteral("Every trade is tagged"); }));
  ASSERT_FALSE(v.emptyState()->buttons().empty());
  v.emptyState()->buttons().back()->click();  // "Show All Trades"
  EXPECT_TRUE(workspaceOf(m).filters->empty());
  EXPECT_EQ(v.shown().size(), 5U);
}

TEST_F(TradesViewHarness, AnEmptyReviewSaysNoClosedTradesYet) {
  AppModel& m = build();
  publishedOf(m).review = std::make_shared<const Review>(complete());
  TradesView& v = show(m);
  ASSERT_NE(v.emptyState(), nullptr);
  EXPECT_TRUE(v.emptyState()->buttons().empty());
  const auto labels = v.emptyState()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](const QLabel* label) { return label->text() == QStringLiteral("No closed trades yet."); }));
}

}  // namespace trades_view_tests
}  // namespace
}  // namespace qx::app
