// The trades list's narrowing and keyboard: the filter field's suggestions, the filter menu
// and chips, the filter bar's rows by width, and the row keys over a shown list.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

#include "App/ModelHarness.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/TokenSearch.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/FilterBar.h"
#include "Trades/FilterField.h"
#include "Trades/RowKeys.h"
#include "Trades/RowMenus.h"
#include "Trades/TradesView.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace trade_filters_tests {  // the file's own names, apart from its folder's in the unity build

constexpr double kDay = 86'400;

std::string named(const TradeFilter& filter) {
  switch (filter.which) {
    case TradeFilter::Case::won: return "Wins";
    case TradeFilter::Case::lost: return "Losses";
    case TradeFilter::Case::unscored: return "Not counted";
    case TradeFilter::Case::broke: return filter.rule ? "Not followed: " + *filter.rule : "Not followed";
    case TradeFilter::Case::network: return filter.network->name();
    case TradeFilter::Case::tag: return "Tagged " + filter.tag;
    case TradeFilter::Case::untagged: return "No tag";
  }
  return {};
}

std::vector<std::string> names(const std::vector<TradeFilter>& filters) {
  std::vector<std::string> out;
  for (const auto& filter : filters) out.push_back(named(filter));
  return out;
}

TEST(FilterFieldSuggestions, TrimmedTextWordMatchesFirstAtMostSixNeverAnActiveFilter) {
  const std::vector<TradeFilter> offered = {
      TradeFilter::won(),           TradeFilter::lost(),          TradeFilter::broke(),
      TradeFilter::unscored(),      TradeFilter::tagged("late"),  TradeFilter::tagged("fomo"),
      TradeFilter::broke("Slow stop"), TradeFilter::broke("Stop loss"), TradeFilter::tagged("stopped out"),
      TradeFilter::tagged("a"), TradeFilter::tagged("b"), TradeFilter::tagged("c"), TradeFilter::untagged()};
  struct Case {
    std::string text;
    std::vector<TradeFilter> active;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"   \t ", {}, {}},
      {"  los ", {}, {"Losses", "Not followed: Stop loss"}},
      // "Tagged …" begins with the word: every tag filter is a word match, six at most.
      {"TAG", {}, {"Tagged late", "Tagged fomo", "Tagged stopped out", "Tagged a", "Tagged b", "Tagged c"}},
      // Only inside words: the offered order.
      {"top", {}, {"Not followed: Slow stop", "Not followed: Stop loss", "Tagged stopped out"}},
      // An active filter is never offered; a word match ("loss") ranks before matches inside
      // words ("followed", "slow") that stand before it in the offered list.
      {"lo", {TradeFilter::lost()}, {"Not followed: Stop loss", "Not followed", "Not followed: Slow stop"}},
      // A text with a blank is never a word match: every match ranks as inside.
      {"d out", {}, {"Tagged stopped out"}},
      {"zzz", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(FilterField::suggestions(c.text, c.active, offered, named)), c.expected) << '"' << c.text << '"';
  }
  // Word matches come first even from the end of the offered list.
  std::vector<TradeFilter> many;
  for (int i = 0; i < 7; ++i) many.push_back(TradeFilter::tagged("xnews" + std::to_string(i)));
  many.push_back(TradeFilter::tagged("news"));
  const auto listed = FilterField::suggestions("news", {}, many, named);
  ASSERT_EQ(listed.size(), 6U);
  EXPECT_EQ(named(listed.front()), "Tagged news");
}

TEST(FilterMenuEntries, SectionsRuleFiltersHiddenAndTheFaceCountsEveryFilter) {
  using K = FilterMenu::Entry::Kind;
  const std::vector<TradeFilter> offered = {TradeFilter::won(), TradeFilter::lost(), TradeFilter::broke(),
                                            TradeFilter::unscored(), TradeFilter::on(Network::base()),
                                            TradeFilter::tagged("fomo"), TradeFilter::untagged()};
  const auto entries = FilterMenu::entries({TradeFilter::lost()}, offered, named);
  std::vector<std::pair<K, std::string>> seen;
  for (const auto& e : entries) seen.emplace_back(e.kind, e.text);
  const std::vector<std::pair<K, std::string>> expected = {
      {K::section, "Result"},  {K::toggle, "Wins"},   {K::toggle, "Losses"},      {K::toggle, "Not counted"},
      {K::toggle, "Not followed"}, {K::section, "Network"}, {K::toggle, "Base"},  {K::section, "Tags"},
      {K::toggle, "Tagged fomo"},  {K::toggle, "No tag"},   {K::divider, ""},     {K::removeAll, "Remove the Filters"}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(entries[2].on);
  EXPECT_FALSE(entries[1].on);

  // Nothing offered or active: an empty menu. A rule filter alone: counted on the face, no toggle on.
  EXPECT_TRUE(FilterMenu::entries({}, {}, named).empty());
  const auto ruleOnly = FilterMenu::entries({TradeFilter::broke("r1")}, offered, named);
  EXPECT_TRUE(std::none_of(ruleOnly.begin(), ruleOnly.end(), [](const auto& e) { return e.on; }));
  EXPECT_EQ(FilterMenu::face({TradeFilter::broke("r1")}), "Filter · 1");
  EXPECT_EQ(FilterMenu::face({}), "Filter");

  // Chip colours: a named rule in the accent colours, everything else ink on well.
  EXPECT_EQ(ActiveFilters::colours(TradeFilter::broke("r1")), std::pair(PaletteColor::accentInk, PaletteColor::accentSoft));
  EXPECT_EQ(ActiveFilters::colours(TradeFilter::broke()), std::pair(PaletteColor::ink, PaletteColor::well));
  EXPECT_EQ(ActiveFilters::colours(TradeFilter::tagged("x")), std::pair(PaletteColor::ink, PaletteColor::well));
}

TEST(FilterBarRows, OneRowFromTheThresholdOnTwoBelowIt) {
  EXPECT_TRUE(FilterBar::oneRow(820, false));
  EXPECT_FALSE(FilterBar::oneRow(819, false));
  EXPECT_FALSE(FilterBar::oneRow(999, true));
  EXPECT_TRUE(FilterBar::oneRow(1000, true));
  // Above text size 1 the row's controls grow, and so does the width they take in one row:
  // at 1.5 the field, the menu and a chip lay over each other in an 880-point list.
  for (const auto& [zoom, oneAt, twoAt] : {std::tuple{1.5, 1230.0, 1229.0}, std::tuple{1.15, 943.0, 942.0}}) {
    TextZoom::shared().setScale(zoom);
    EXPECT_TRUE(FilterBar::oneRow(oneAt, false)) << zoom;
    EXPECT_FALSE(FilterBar::oneRow(twoAt, false)) << zoom;
  }
  // Below it the threshold stays the raw width.
  TextZoom::shared().setScale(0.85);
  EXPECT_TRUE(FilterBar::oneRow(820, false));
  EXPECT_FALSE(FilterBar::oneRow(819, false));
  TextZoom::shared().setScale(1.0);
}

TEST(RowKeysScroll, FirstTheRowAboveOrTheTopThenTheRow) {
  const std::vector<std::string> rows = {"a", "b", "c"};
  EXPECT_EQ(RowKeys::scrollPlan("a", rows), (RowKeys::ScrollPlan{std::nullopt, "a"}));
  EXPECT_EQ(RowKeys::scrollPlan("c", rows), (RowKeys::ScrollPlan{"b", "c"}));
  // Not listed: as if past the last row.
  EXPECT_EQ(RowKeys::scrollPlan("z", rows), (RowKeys::ScrollPlan{"c", "z"}));
  EXPECT_EQ(RowKeys::scrollPlan("a", {}), (RowKeys::ScrollPlan{std::nullopt, "a"}));
}

/// Records the key presses that reach a widget: what the list passed on.
class PassedOn : public QObject {
 public:
  std::vector<int> keys;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    return false;
  }
};

class TradeFiltersHarness : public ModelHarness {
 protected:
  void TearDown() override {
    // The application keeps the modifiers of the last key event: none are held after a test.
    if (view) QTest::keyRelease(view.get(), Qt::Key_Shift);
    view.reset();
    Theme::shared().apply(Appearance::light);
    ModelHarness::TearDown();
  }
  /// Twelve closed trades, one a day, alternating wins and losses, one of them tagged.
  AppModel& reviewed(std::size_t skipped = 0) {
    SavedState(*defaults).setTripNotes({{"unused", TripNote::make({"Late"}, "")}});
    AppModel& m = build();
    undoOf(m).undoManager = std::make_shared<UndoManager>();
    Review review = complete();
    const Date start = Calendar::utc().startOfDay(kNow) - 12 * kDay;
    for (int i = 0; i < 12; ++i) {
      const Date closed = start + i * kDay + 3600;
      review.trips.push_back(testing_trips::trip("T" + std::to_string(i), closed - 600, closed, i % 2 ? 12.0 : -8.0));
    }
    review.skipped.resize(skipped);
    publishedOf(m).review = std::make_shared<const Review>(review);
    notesOf(m).setNote(TripNote::make({"Late"}, ""), review.trips[5].id());
    workspaceOf(m).go(Workspace::Page::trades());
    return m;
  }
  TradesView& show(AppModel& m, int width = 1100, int height = 700) {
    view = std::make_unique<TradesView>(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), notesOf(m),
                                        TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), *publishedOf(m).review,
                                        *publishedOf(m).book, std::vector<Network>{Network::solana()});
    view->resize(width, height);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QApplication::processEvents();
    view->list()->setFocus();
    return *view;
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text, repeat);
    QApplication::sendEvent(view->list(), &down);
    // The application keeps the modifiers of the last key event: let go of them.
    if (modifiers != Qt::NoModifier) QTest::keyRelease(view->list(), Qt::Key_Shift);
    QApplication::processEvents();
  }
  std::unique_ptr<TradesView> view;
};

TEST_F(TradeFiltersHarness, TypingNarrowsReturnTakesTheFirstSuggestionAndTheClearButtonEmptiesTheText) {
  AppModel& m = reviewed();
  TradesView& v = show(m);
  FilterField* field = v.filterBar()->field();
  field->focusEntry();
  QApplication::processEvents();
  QTest::keyClicks(field->entry(), "  lo");
  EXPECT_EQ(*workspaceOf(m).text, "  lo");
  ASSERT_NE(field->suggestionList(), nullptr);
  EXPECT_EQ(names(field->shownSuggestions()).front(), "Losses");
  ASSERT_NE(field->clearButton(), nullptr);
  QTest::keyClick(field->entry(), Qt::Key_Return);
  EXPECT_EQ(*workspaceOf(m).filters, std::vector<TradeFilter>{TradeFilter::lost()});
  EXPECT_EQ(*workspaceOf(m).text, "");
  EXPECT_EQ(field->entry()->text(), QString());
  EXPECT_EQ(field->suggestionList(), nullptr);
  EXPECT_EQ(v.shown().size(), 6U);  // the losers

  // Text that matches no filter stays as a symbol search.
  QTest::keyClicks(field->entry(), "T1");
  QTest::keyClick(field->entry(), Qt::Key_Return);
  EXPECT_EQ(*workspaceOf(m).text, "T1");
  EXPECT_EQ(workspaceOf(m).filters->size(), 1U);
  EXPECT_EQ(v.shown().size(), 1U);  // of T1, T10 and T11 only T10 lost
  QTest::mouseClick(field->clearButton(), Qt::LeftButton);
  EXPECT_EQ(*workspaceOf(m).text, "");

  // A click on any suggestion takes it.
  QTest::keyClicks(field->entry(), "tag");
  ASSERT_NE(field->suggestionList(), nullptr);
  auto buttons = field->suggestionList()->findChildren<QAbstractButton*>();
  ASSERT_FALSE(buttons.empty());
  QTest::mouseClick(buttons.front(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(workspaceOf(m).filters->back(), TradeFilter::tagged("Late"));
  EXPECT_EQ(*workspaceOf(m).text, "");
}

TEST_F(TradeFiltersHarness, TheMenuTogglesTheChipsRemoveEveryCopyAndTheFocusChipClears) {
  AppModel& m = reviewed();
  TradesView& v = show(m);
  FilterMenu* menu = v.filterBar()->menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->text().endsWith(QStringLiteral("Filter")), true);
  menu->popup()->aboutToShow();
  QAction* wins = nullptr;
  for (auto* action : menu->popup()->actions())
    if (action->text() == QStringLiteral("Wins")) wins = action;
  ASSERT_NE(wins, nullptr);
  wins->trigger();
  EXPECT_EQ(*workspaceOf(m).filters, std::vector<TradeFilter>{TradeFilter::won()});
  EXPECT_TRUE(v.filterBar()->menu()->text().endsWith(QStringLiteral("Filter · 1")));

  // The same filter twice: one chip close removes both.
  workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::won(), TradeFilter::lost(), TradeFilter::won()};
  auto chips = v.filterBar()->chips()->chips();
  ASSERT_EQ(chips.size(), 3U);
  EXPECT_EQ(chips[0]->closeButton()->accessibleName(), QStringLiteral("Remove Wins"));
  QTest::mouseClick(chips[0]->closeButton(), Qt::LeftButton);
  EXPECT_EQ(*workspaceOf(m).filters, std::vector<TradeFilter>{TradeFilter::lost()});

  // "Remove the Filters" empties them.
  v.filterBar()->menu()->popup()->aboutToShow();
  const auto actions = v.filterBar()->menu()->popup()->actions();
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back()->text(), QStringLiteral("Remove the Filters"));
  actions.back()->trigger();
  EXPECT_TRUE(workspaceOf(m).filters->empty());

  // A focus set: its chip names it with the count and clears it.
  TradeFocus focus;
  focus.title = "Three";
  focus.trips = {v.shown()[0].id(), v.shown()[1].id(), v.shown()[2].id()};
  workspaceOf(m).apply(focus);
  ASSERT_NE(v.filterBar()->focusChip(), nullptr);
  EXPECT_TRUE(v.filterBar()->focusChip()->text().startsWith(QStringLiteral("Three")));
  EXPECT_TRUE(v.filterBar()->focusChip()->text().contains(QStringLiteral("3")));
  EXPECT_EQ(v.filterBar()->focusChip()->closeButton()->toolTip(), QStringLiteral("Show all trades"));
  EXPECT_EQ(v.filterBar()->focusAbout(), nullptr);  // a focus without rules has no explanation
  QTest::mouseClick(v.filterBar()->focusChip()->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(workspaceOf(m).set->has_value());
}

TEST_F(TradeFiltersHarness, TheBarTakesTwoRowsBelowTheThresholdAndTheSecondOnlyWithFiltersOrSkipped) {
  AppModel& m = reviewed();
  TradesView& v = show(m, 700);
  EXPECT_FALSE(v.filterBar()->inOneRow());
  EXPECT_EQ(v.filterBar()->rowCount(), 1);  // no filter, nothing skipped: no second row
  workspaceOf(m).filters = std::vector<TradeFilter>{TradeFilter::won()};
  EXPECT_EQ(v.filterBar()->rowCount(), 2);
  view->resize(1300, 700);
  QApplication::processEvents();
  EXPECT_TRUE(v.filterBar()->inOneRow());
  view.reset();

  AppModel& skipped = reviewed(1);
  TradesView& w = show(skipped, 700);
  EXPECT_EQ(w.filterBar()->rowCount(), 2);  // the link to the skipped transactions brings it back
}

TEST_F(TradeFiltersHarness, ArrowsOpenRowsShiftExtendsAndEveryRepeatMoves) {
  AppModel& m = reviewed();
  TradesView& v = show(m, 1100, 300);
  const auto ids = v.ids();
  auto& w = workspaceOf(m);
  press(Qt::Key_Down);  // no cursor: the first row
  EXPECT_EQ(*w.pane, std::optional(Workspace::Pane::trade(ids[0])));
  EXPECT_EQ(v.list()->verticalScrollBar()->value(), 0);  // the top of the list in view
  press(Qt::Key_Down, Qt::ControlModifier);  // Command-Down moves like Down
  press(Qt::Key_Down, Qt::AltModifier, true);  // and so does an auto-repeat with Option
  EXPECT_EQ(w.cursor(), ids[2]);
  press(Qt::Key_Down, Qt::ShiftModifier);
  press(Qt::Key_Down, Qt::ShiftModifier, true);
  EXPECT_EQ(*w.selection, (std::set<std::string>{ids[2], ids[3], ids[4]}));
  EXPECT_EQ(*w.anchor, ids[2]);
  EXPECT_FALSE(w.pane->has_value());
  for (int i = 0; i < 20; ++i) press(Qt::Key_Down, Qt::NoModifier, true);
  EXPECT_EQ(*w.pane, std::optional(Workspace::Pane::trade(ids.back())));  // held at the last row
  QApplication::processEvents();
  const QRect last = v.list()->visualRect(v.items().index(v.items().rowCount() - 1));
  EXPECT_TRUE(v.list()->viewport()->rect().contains(last.center()));  // scrolled into view

  w.pane = std::nullopt;
  w.anchor = std::nullopt;
  w.lead = std::nullopt;
  press(Qt::Key_Up);  // no cursor: the last row
  EXPECT_EQ(w.cursor(), ids.back());
}

TEST_F(TradeFiltersHarness, CharacterKeysPassOnUnderMenuModifiersAndWhenTheyDoNotApply) {
  AppModel& m = reviewed();
  TradesView& v = show(m);
  PassedOn passed;
  view->installEventFilter(&passed);
  const auto ids = v.ids();
  auto& w = workspaceOf(m);

  press(Qt::Key_X, Qt::NoModifier, false, "x");  // no cursor row: passes on
  EXPECT_EQ(passed.keys, std::vector<int>{Qt::Key_X});
  w.open(ids[1]);
  press(Qt::Key_X, Qt::ShiftModifier, false, "X");  // Shift does not block it
  EXPECT_TRUE(w.selection->empty());
  press(Qt::Key_X, Qt::NoModifier, false, "x");
  EXPECT_EQ(*w.selection, std::set<std::string>{ids[1]});
  EXPECT_EQ(passed.keys.size(), 1U);

  // A cursor row the filter removed: passes on.
  w.open(ids[1]);
  w.text = std::string("nothing like it");
  press(Qt::Key_X, Qt::NoModifier, false, "x");
  EXPECT_EQ(passed.keys.size(), 2U);
  w.text = std::string();

  press(Qt::Key_1, Qt::ControlModifier, false, "1");  // Command-1 always passes on
  press(Qt::Key_2, Qt::NoModifier, false, "2");  // no tag on key 2
  press(Qt::Key_BracketRight, Qt::NoModifier, false, "]");  // no hold report
  EXPECT_EQ(passed.keys, (std::vector<int>{Qt::Key_X, Qt::Key_X, Qt::Key_1, Qt::Key_2, Qt::Key_BracketRight}));
  press(Qt::Key_Slash, Qt::ControlModifier, false, "/");
  EXPECT_EQ(passed.keys.back(), Qt::Key_Slash);
  EXPECT_TRUE(v.list()->hasFocus());

  // Key 1 holds "Late": the cursor row is tagged and the key is used.
  w.open(ids[3]);
  press(Qt::Key_1, Qt::NoModifier, false, "1");
  EXPECT_TRUE(hasTag(notesOf(m).note(ids[3]), "Late"));
  EXPECT_EQ(passed.keys.size(), 6U);

  // Slash moves the focus to the filter field, and so does the token search the shown page
  // offers to the View menu's Find Token (whose Ctrl+F the window's tests press).
  press(Qt::Key_Slash, Qt::NoModifier, false, "/");
  EXPECT_TRUE(v.filterBar()->field()->entry()->hasFocus());
  v.list()->setFocus();
  ASSERT_TRUE(TokenSearch::shared().available());
  EXPECT_TRUE(TokenSearch::shared().turnOn());
  EXPECT_TRUE(v.filterBar()->field()->entry()->hasFocus());
  v.hide();
  EXPECT_FALSE(TokenSearch::shared().available()) << "a hidden page offers no search";
  v.show();
  EXPECT_TRUE(TokenSearch::shared().available());
}

TEST_F(TradeFiltersHarness, EscapeClosesAndEmptiesSelectAllAndTheFocusRequestAndRing) {
  AppModel& m = reviewed();
  TradesView& v = show(m);
  const auto ids = v.ids();
  auto& w = workspaceOf(m);
  EXPECT_TRUE(v.rowKeys()->ringShown());  // focused, no cursor row
  w.open(ids[2]);
  EXPECT_FALSE(v.rowKeys()->ringShown());
  w.pane = Workspace::Pane::rule("r");
  press(Qt::Key_Escape);
  EXPECT_FALSE(w.pane->has_value());
  EXPECT_TRUE(w.selection->empty());
  EXPECT_EQ(w.cursor(), ids[2]);  // the anchor survives: the next arrow goes on from it
  press(Qt::Key_Down);
  EXPECT_EQ(w.cursor(), ids[3]);

  press(Qt::Key_A, Qt::ControlModifier, false, QStringLiteral("a"));
  EXPECT_EQ(w.selection->size(), ids.size());
  EXPECT_EQ(*w.anchor, ids.front());
  EXPECT_EQ(*w.lead, ids.back());
  EXPECT_FALSE(w.pane->has_value());

  // The workspace's request gives the list the focus and is lowered.
  v.filterBar()->field()->focusEntry();
  ASSERT_FALSE(v.list()->hasFocus());
  w.focusList = true;
  EXPECT_TRUE(v.list()->hasFocus());
  EXPECT_FALSE(*w.focusList);
}

}  // namespace trade_filters_tests
}  // namespace
}  // namespace qx::app
