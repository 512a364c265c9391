// The main window's navigation model: pages and panes, the history of places and the recent
// list, selection, narrowing and the query, the shortcut table and the sheet's host window.
#include <QApplication>
#include <QKeySequence>
#include <QWidget>

#include <gtest/gtest.h>

#include "Model/Workspace.h"
#include "Theme/WindowSheet.h"

namespace qx::app {
namespace {

using Page = Workspace::Page;
using Pane = Workspace::Pane;
using Recent = Workspace::Recent;
using SidebarItem = Workspace::SidebarItem;

TradeFocus focusOn(std::set<std::string> trips, TradeFocus::List list = TradeFocus::List::trades) {
  TradeFocus focus;
  focus.title = "Late exits";
  focus.trips = std::move(trips);
  focus.list = list;
  return focus;
}

const std::vector<std::string> kRows = {"r1", "r2", "r3", "r4", "r5"};

// ---- Pages and panes ------------------------------------------------------------------------

TEST(WorkspacePages, AChangeOfPageClearsWhatDoesNotBelongToIt) {
  Workspace w;
  w.go(Page::trades());
  w.open("r1");
  ASSERT_EQ(*w.pane, Pane::trade("r1"));
  w.go(Page::overview());
  EXPECT_FALSE(w.pane->has_value());
  EXPECT_TRUE(w.selection->empty());
  EXPECT_FALSE(w.anchor->has_value());

  // The second opinion stays open on every page.
  w.pane = Pane::opinion();
  w.go(Page::rules());
  EXPECT_EQ(*w.pane, Pane::opinion());

  // A focus set on the trades list survives the overview and the rules page, not positions.
  w.set = focusOn({"r1"});
  w.go(Page::overview());
  w.go(Page::rules());
  EXPECT_TRUE(w.set->has_value());
  w.go(Page::positions());
  EXPECT_FALSE(w.set->has_value());
}

TEST(WorkspacePages, ShowingSelectingAndOpening) {
  Workspace w;
  w.show(BandTab::of(BandTab::Case::rules));
  EXPECT_EQ(*w.page, Page::overview());  // the replay of the rules lives on the overview
  w.show(BandTab::of(BandTab::Case::habits));
  EXPECT_EQ(*w.page, Page::chart(BandTab::of(BandTab::Case::habits)));

  // go sets the list's focus request; a sidebar click on the same page does not.
  w.go(Page::positions());
  EXPECT_TRUE(*w.focusList);
  w.focusList = false;
  w.select(SidebarItem::of(Page::positions()));
  EXPECT_FALSE(*w.focusList);

  // open gives a position pane on the positions page, a trade pane elsewhere.
  w.open("p1");
  EXPECT_EQ(*w.pane, Pane::position("p1"));
  w.go(Page::overview());
  w.open("t1");
  EXPECT_EQ(*w.pane, Pane::trade("t1"));
  EXPECT_EQ(*w.selection, std::set<std::string>{"t1"});
  EXPECT_EQ(*w.anchor, std::optional<std::string>("t1"));

  // A followed rule's row opens its inspector; the rules row closes it again.
  w.select(SidebarItem::followed("stop"));
  EXPECT_EQ(*w.page, Page::rules());
  EXPECT_EQ(*w.pane, Pane::rule("stop"));
  w.select(SidebarItem::of(Page::rules()));
  EXPECT_EQ(*w.page, Page::rules());
  EXPECT_FALSE(w.pane->has_value());
}

TEST(WorkspacePages, TheSidebarRowOfThePlace) {
  Workspace w;
  const std::set<std::string> followed = {"stop"};
  w.openRule("stop");
  EXPECT_EQ(w.sidebarItem(followed), SidebarItem::followed("stop"));
  w.openRule("other");  // a rule that is not followed stands under the rules row
  EXPECT_EQ(w.sidebarItem(followed), SidebarItem::of(Page::rules()));
  w.show(BandTab::of(Lens::hour));
  EXPECT_EQ(w.sidebarItem(followed), SidebarItem::of(Page::moreCharts()));
  w.show(BandTab::of(BandTab::Case::days));
  EXPECT_EQ(w.sidebarItem(followed), SidebarItem::of(Page::chart(BandTab::of(BandTab::Case::days))));
  w.show(BandTab::of(Lens::fees));
  EXPECT_EQ(w.sidebarItem(followed), SidebarItem::of(Page::chart(BandTab::of(Lens::fees))));
}

TEST(WorkspacePages, TitlesKeysAndTheMoment) {
  EXPECT_EQ(Page::positions().title(), "Open positions");
  EXPECT_EQ(Page::moreCharts().title(), "More Charts");
  EXPECT_EQ(Page::chart(BandTab::of(BandTab::Case::habits)).shortcut(), Shortcut::habits);
  EXPECT_FALSE(Page::chart(BandTab::of(BandTab::Case::days)).shortcut().has_value());
  ASSERT_EQ(Page::keyed().size(), 5U);
  for (std::size_t i = 0; i < Page::keyed().size(); ++i) {
    EXPECT_EQ(Page::keyed()[i].shortcut()->key, static_cast<char>('1' + i));
  }

  Workspace w;
  w.go(Page::trades());
  w.open("t1");
  w.moment = HoldReport::Moment::ID{"t1", 3};
  w.pane = Pane::trade("t1");  // the same pane: the moment stays
  EXPECT_TRUE(w.moment->has_value());
  w.open("t2");
  EXPECT_FALSE(w.moment->has_value());
}

TEST(WorkspacePages, ThePeriodIsSavedAndReadOnce) {
  auto settings = std::make_shared<Defaults>();
  {
    Workspace w(settings);
    EXPECT_FALSE(w.period->has_value());
    w.period = TradePeriod::last7Days;
    EXPECT_EQ(settings->text(Workspace::periodKey), std::optional<std::string>("last7Days"));
  }
  {
    Workspace w(settings);
    EXPECT_EQ(*w.period, std::optional(TradePeriod::last7Days));
    w.period = std::nullopt;
    EXPECT_FALSE(settings->contains(Workspace::periodKey));
  }
  Workspace w(settings);
  EXPECT_FALSE(w.period->has_value());
  settings->set(Workspace::periodKey, std::string("fortnight"));
  EXPECT_FALSE(Workspace(settings).period->has_value());
}

// ---- History and recent places ------------------------------------------------------------------

TEST(WorkspaceHistory, BackRestoresTheFilteredListWithItsSelectionAndPane) {
  Workspace w;
  w.go(Page::overview());  // the page already shown
  EXPECT_TRUE(w.back().empty());

  w.go(Page::trades());
  w.filters = std::vector<TradeFilter>{TradeFilter::won()};  // a chip: no place of its own
  w.open("r2");
  ASSERT_EQ(w.back().size(), 1U);
  w.go(Page::overview());
  ASSERT_EQ(w.back().size(), 2U);

  w.goBack();
  EXPECT_EQ(*w.page, Page::trades());
  EXPECT_EQ(*w.filters, std::vector<TradeFilter>{TradeFilter::won()});
  EXPECT_EQ(*w.selection, std::set<std::string>{"r2"});
  EXPECT_EQ(*w.pane, Pane::trade("r2"));
  ASSERT_EQ(w.forward().size(), 1U);
  EXPECT_EQ(w.forward().back().page, Page::overview());

  w.goForward();
  EXPECT_EQ(*w.page, Page::overview());
  w.goBack();
  w.go(Page::rules());  // a new navigation forgets the way forward
  EXPECT_TRUE(w.forward().empty());

  // A pane alone records no place; an equal place is not recorded twice.
  const auto length = w.back().size();
  w.openRule("a");
  w.openRule("b");
  EXPECT_EQ(w.back().size(), length);
}

TEST(WorkspaceHistory, TheHistoryIsBoundedAndEmptyMovesDoNothing) {
  Workspace w;
  w.goBack();
  w.goForward();
  EXPECT_EQ(*w.page, Page::overview());
  EXPECT_TRUE(w.back().empty() && w.forward().empty());

  for (int i = 0; i < 51; ++i) {
    w.text = "t" + std::to_string(i);  // each place differs by its text
    w.go(i % 2 == 0 ? Page::trades() : Page::overview());
  }
  ASSERT_EQ(w.back().size(), Workspace::backLimit);
  EXPECT_EQ(w.back().front().text, "t1");  // "t0" went first
}

TEST(WorkspaceHistory, NarrowingRecordsOnlyThroughItsOperations) {
  Workspace w;
  w.go(Page::trades());
  const auto length = w.back().size();
  w.filters = std::vector<TradeFilter>{TradeFilter::tagged("Late")};  // the filter menu
  EXPECT_EQ(w.back().size(), length);
  w.openTag("Fomo");  // the same page, other filters: recorded
  EXPECT_EQ(w.back().size(), length + 1);
  EXPECT_EQ(w.back().back().filters, std::vector<TradeFilter>{TradeFilter::tagged("Late")});
  EXPECT_TRUE(*w.focusList);
  // Assigning a focus set directly records the place it leaves.
  w.set = focusOn({"r1"});
  EXPECT_EQ(w.back().size(), length + 2);
}

TEST(WorkspaceHistory, RecentKeepsTheEightNewest) {
  Workspace w;
  w.go(Page::trades());
  for (int i = 1; i <= 9; ++i) w.open("t" + std::to_string(i));
  ASSERT_EQ(w.recent().size(), Workspace::recentLimit);
  EXPECT_EQ(w.recent().front(), Recent::trade("t9"));
  EXPECT_EQ(w.recent().back(), Recent::trade("t2"));
  w.open("t5");
  EXPECT_EQ(w.recent().front(), Recent::trade("t5"));
  EXPECT_EQ(std::count(w.recent().begin(), w.recent().end(), Recent::trade("t5")), 1);
  // Closing a pane or opening the skipped pane remembers nothing.
  w.pane = Pane::skipped();
  EXPECT_EQ(w.recent().front(), Recent::trade("t5"));
}

TEST(WorkspaceHistory, ResetClearsOrPrunes) {
  Workspace w;
  w.go(Page::trades());
  w.text = "PEPE";
  w.period = TradePeriod::today;
  w.open("gone");
  w.go(Page::overview());
  w.openToken("WIF", true);
  w.go(Page::trades());
  w.open("kept");
  w.moment = HoldReport::Moment::ID{"kept", 1};
  w.openRule("adopted");
  const auto length = w.back().size();
  ASSERT_GE(length, 3U);

  // A new review without "gone" and without the rule in its book, the rule still adopted.
  w.reset(std::set<std::string>{"kept"}, {"adopted"});
  EXPECT_EQ(*w.pane, Pane::rule("adopted"));
  EXPECT_EQ(w.back().size(), length);  // places are pruned, never removed
  for (const auto& place : w.back()) {
    EXPECT_FALSE(place.selection.contains("gone"));
    EXPECT_NE(place.pane, std::optional(Pane::trade("gone")));
  }
  EXPECT_EQ(std::count(w.recent().begin(), w.recent().end(), Recent::trade("gone")), 0);
  EXPECT_EQ(std::count(w.recent().begin(), w.recent().end(), Recent::token("WIF")), 1);
  EXPECT_EQ(std::count(w.recent().begin(), w.recent().end(), Recent::trade("kept")), 1);

  // A focus set naming a missing trip goes; one with no trips stays.
  w.set = focusOn({"kept", "gone"});
  w.reset(std::set<std::string>{"kept"}, {});
  EXPECT_FALSE(w.set->has_value());
  EXPECT_FALSE(w.pane->has_value());  // the rule is neither adopted nor in the book now
  w.set = focusOn({});
  w.reset(std::set<std::string>{}, {});
  EXPECT_TRUE(w.set->has_value());

  // New wallets: everything but the page and the narrowing is cleared.
  w.go(Page::trades());
  w.open("kept");
  w.reset(std::nullopt, {});
  EXPECT_EQ(*w.page, Page::trades());
  EXPECT_EQ(*w.text, "WIF");
  EXPECT_FALSE(w.set->has_value());
  EXPECT_TRUE(w.selection->empty());
  EXPECT_FALSE(w.pane->has_value());
  EXPECT_FALSE(w.moment->has_value());
  EXPECT_TRUE(w.back().empty() && w.forward().empty() && w.recent().empty());
}

// ---- Selection ------------------------------------------------------------------------------------

TEST(WorkspaceSelection, ClicksWithAndWithoutModifiers) {
  struct Step {
    const char* what;
    std::string row;
    bool command;
    bool shift;
    std::set<std::string> selection;
    std::optional<Pane> pane;
  };
  Workspace w;
  w.go(Page::trades());
  const std::vector<Step> steps = {
      {"plain click opens", "r2", false, false, {"r2"}, Pane::trade("r2")},
      {"second plain click closes", "r2", false, false, {}, std::nullopt},
      {"plain click again", "r2", false, false, {"r2"}, Pane::trade("r2")},
      {"shift-click extends from the anchor", "r4", false, true, {"r2", "r3", "r4"}, std::nullopt},
      {"plain click inside the range", "r3", false, false, {"r3"}, Pane::trade("r3")},
      {"ctrl-click adds", "r5", true, false, {"r3", "r5"}, std::nullopt},
      {"ctrl-click removes", "r5", true, false, {"r3"}, std::nullopt},
      {"ctrl-click the only row", "r3", true, false, {}, std::nullopt},
      {"shift-click a row not listed", "zz", false, true, {}, std::nullopt},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    w.click(step.row, kRows, step.command, step.shift);
    EXPECT_EQ(*w.selection, step.selection);
    EXPECT_EQ(*w.pane, step.pane);
  }

  // Shift-click with no anchor selects the row and makes it the anchor.
  Workspace fresh;
  fresh.go(Page::trades());
  fresh.click("r3", kRows, false, true);
  EXPECT_EQ(*fresh.selection, std::set<std::string>{"r3"});
  EXPECT_EQ(*fresh.anchor, std::optional<std::string>("r3"));
}

TEST(WorkspaceSelection, ExtendPickAllAndTheCursor) {
  Workspace w;
  w.go(Page::trades());
  w.click("r3", kRows, false, false);
  EXPECT_EQ(w.cursor(), std::optional<std::string>("r3"));
  w.extend("r2", kRows);
  EXPECT_FALSE(w.pane->has_value());
  w.extend("r1", kRows);
  EXPECT_EQ(*w.selection, (std::set<std::string>{"r1", "r2", "r3"}));
  EXPECT_EQ(*w.anchor, std::optional<std::string>("r3"));
  EXPECT_EQ(*w.lead, std::optional<std::string>("r1"));
  EXPECT_EQ(w.cursor(), std::optional<std::string>("r1"));

  w.pane = Pane::opinion();  // not a row pane: range selections leave it open
  w.extend("r5", kRows);
  EXPECT_EQ(*w.pane, Pane::opinion());

  w.pickAll(kRows);
  EXPECT_EQ(w.selection->size(), kRows.size());
  EXPECT_EQ(*w.anchor, std::optional<std::string>("r1"));
  EXPECT_EQ(*w.lead, std::optional<std::string>("r5"));
  w.pickAll({});
  EXPECT_TRUE(w.selection->empty());
  EXPECT_FALSE(w.anchor->has_value());
  EXPECT_FALSE(w.lead->has_value());
  EXPECT_FALSE(w.cursor().has_value());
}

// ---- Narrowing and the query ------------------------------------------------------------------------

TEST(WorkspaceQuery, ThePositionsListKeepsOnlyWhatAppliesToOpenPositions) {
  Workspace w;
  const DayRange picked{1'700'000'000, 1'700'086'400};
  w.filters = std::vector<TradeFilter>{TradeFilter::won(), TradeFilter::tagged("Late"), TradeFilter::on(Network::base())};
  w.period = TradePeriod::last30Days;
  w.go(Page::trades());
  EXPECT_EQ(w.query().filters.size(), 3U);
  EXPECT_EQ(w.query().span, std::optional<TradeSpan>(TradePeriod::last30Days));
  w.days = picked;
  EXPECT_EQ(w.span(), std::optional<TradeSpan>(picked));  // a picked span wins

  w.go(Page::positions());
  const auto query = w.query();
  EXPECT_EQ(query.filters, (std::vector<TradeFilter>{TradeFilter::tagged("Late"), TradeFilter::on(Network::base())}));
  EXPECT_FALSE(query.span.has_value());

  w.loosen({TradeQuery::Loosening::Part::span});
  EXPECT_FALSE(w.period->has_value());
  EXPECT_FALSE(w.days->has_value());
  w.loosen({TradeQuery::Loosening::Part::filter, TradeFilter::won()});
  EXPECT_EQ(w.filters->size(), 2U);
}

TEST(WorkspaceQuery, OneStepNarrowingAndWidening) {
  Workspace w;
  // A token from the positions page stays there; from the overview it opens the trades.
  w.go(Page::positions());
  w.openToken("WIF", false);
  EXPECT_EQ(*w.page, Page::positions());
  EXPECT_EQ(*w.text, "WIF");
  EXPECT_EQ(w.recent().front(), Recent::token("WIF"));
  w.go(Page::overview());
  w.openToken("BONK", false);
  EXPECT_EQ(*w.page, Page::trades());

  // A focus set with a chosen trip: its list, the set, that one row and its pane.
  auto focus = focusOn({"r1", "r2"});
  focus.selected = "r2";
  w.go(Page::rules());
  w.apply(focus);
  EXPECT_EQ(*w.page, Page::trades());
  EXPECT_EQ(*w.set, std::optional(focus));
  EXPECT_TRUE(w.text->empty());
  EXPECT_EQ(*w.selection, std::set<std::string>{"r2"});
  EXPECT_EQ(*w.pane, Pane::trade("r2"));
  EXPECT_EQ(w.back().back().page, Page::rules());  // one place for the whole change
  EXPECT_TRUE(w.narrowed());

  w.showAll();
  EXPECT_FALSE(w.narrowed());
  EXPECT_EQ(*w.page, Page::trades());
  EXPECT_EQ(*w.selection, std::set<std::string>{"r2"});
  EXPECT_EQ(*w.pane, Pane::trade("r2"));
}

// ---- Shortcuts and the sheet's host ---------------------------------------------------------------

TEST(ShortcutTable, LabelsNameTheLinuxKeysAndReadBackAsKeySequences) {
  const std::vector<std::pair<Shortcut, std::string>> table = {
      {Shortcut::readAgain, "Ctrl+R"},   {Shortcut::addWallet, "Ctrl+Shift+N"}, {Shortcut::ownRules, "Ctrl+Alt+R"},
      {Shortcut::overview, "Ctrl+1"},    {Shortcut::habits, "Ctrl+5"},          {Shortcut::command, "Ctrl+K"},
      {Shortcut::back, "Ctrl+["},        {Shortcut::forward, "Ctrl+]"},         {Shortcut::findToken, "Ctrl+F"},
      {Shortcut::largerText, "Ctrl++"},  {Shortcut::smallerText, "Ctrl+-"},     {Shortcut::usualText, "Ctrl+0"},
  };
  for (const auto& [shortcut, label] : table) {
    SCOPED_TRACE(label);
    EXPECT_EQ(shortcut.label(), label);
    // Qt reads the label as the same key sequence and writes it back the same way, so the
    // menus show what the help texts say.
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(label), QKeySequence::PortableText);
    ASSERT_EQ(sequence.count(), 1);
    EXPECT_EQ(sequence.toString(QKeySequence::PortableText).toStdString(), label);
  }
  EXPECT_EQ(menuText("Buy & hold"), "Buy && hold");
}

TEST(WindowSheetHost, AFloatingActiveWindowHasNoSheets) {
  QWidget main;
  WindowSheet::setMainWindow(&main);
  EXPECT_EQ(WindowSheet::host(), nullptr);  // hidden
  main.show();
  QApplication::setActiveWindow(&main);
  QApplication::processEvents();
  EXPECT_EQ(WindowSheet::host(), &main);

  QWidget panel(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
  panel.show();
  QApplication::setActiveWindow(&panel);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &panel);
  EXPECT_EQ(WindowSheet::host(), nullptr);
  panel.hide();
  main.hide();
  WindowSheet::setMainWindow(nullptr);
}

}  // namespace
}  // namespace qx::app
