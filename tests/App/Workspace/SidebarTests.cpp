// The sidebar: its sections and rows from the model, the ready mark, the not-found rules, the
// row menus, the charts tip and the buttons of its header and footer.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "App/BookHarness.h"
#include "App/ModelHarness.h"
#include "App/Shots.h"
#include "Model/BandReads.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Shell/ModelPages.h"
#include "Theme/Components.h"
#include "Theme/StateDot.h"
#include "Theme/Theme.h"
#include "Trades/BookSupport.h"
#include "Trades/RowMenus.h"
#include "Trades/TripSupport.h"
#include "Workspace/Sidebar.h"

namespace qx::app {
namespace {
namespace sidebar_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using Item = Workspace::SidebarItem;
using Page = Workspace::Page;

// Dates here are counted in seconds, so kNow - 14 * kDay is 14 days ago and kNow - 7200 is two
// hours ago.
constexpr double kDay = 86'400;
/// A rule with a spec can be followed.
const RuleSpec kStop{RuleSpec::PriceStop{0.15}};

// Keeps the order of the rows, so one comparison checks both which rows there are and how they are
// sorted.
std::vector<std::string> titles(const Sidebar::Part& part) {
  std::vector<std::string> out;
  for (const auto& row : part.rows) out.push_back(row.title);
  return out;
}

// Some tests ask the static functions for sections worked out from the model, others build the
// widget and check that it keeps up with the model. Both need withBook first, which sets up the
// model, the review and the book.
class SidebarTest : public BookHarness {
 protected:
  // Worked out anew on each call, so a change to the model shows in the next call without any
  // widget being told.
  std::vector<Sidebar::Part> parts() {
    return Sidebar::sections(publishedOf(*model), rulesOf(*model), bandReadsOf(*model), positionsOf(*model),
                             lensesOf(*model), *review, *book);
  }
  // The id ties an adoption to a rule of the book, so tests pass the rule's pinID() for a rule
  // that should be found and a made-up id for one that should not. The name becomes "Stop " and
  // the id.
  static AdoptedRule adoption(const std::string& id, Date at = kNow - 20 * kDay) {
    return AdoptedRule::make(id, RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Stop " + id, {}, at);
  }
  /// What the window's sidebar asks, answered over the model as the shell does.
  static std::unique_ptr<SidebarAsks> asks(AppModel& m) { return std::make_unique<ModelSidebarAsks>(m); }
  // Only the number of breaks matters here, so the list is filled with default entries. Five
  // trades with one break mean the rule was followed in four of five.
  static CheckIn checkIn(const AdoptedRule& rule, std::int64_t trades = 0, std::size_t breaks = 0) {
    CheckIn c;
    c.rule = rule;
    c.trades = trades;
    c.breaks.resize(breaks);
    return c;
  }

};

TEST_F(SidebarTest, EmptyReviewGivesThreeSectionsWithZeroFiguresAndNoMoreCharts) {
  // No trades and no rules: the sections must still all be there, with zeros where a figure
  // belongs.
  withBook({}, {});
  const auto p = parts();
  ASSERT_EQ(p.size(), 3U);
  EXPECT_EQ(p[0].id, "pages");
  EXPECT_FALSE(p[0].title.has_value());
  EXPECT_EQ(titles(p[0]), (std::vector<std::string>{"Overview", "Trades", "Open positions"}));
  // Overview carries no figure at all, which is different from the 0 that Trades and Open
  // positions show.
  EXPECT_EQ(p[0].rows[0].trailing, Sidebar::Trailing::none());
  EXPECT_EQ(p[0].rows[1].trailing, Sidebar::Trailing::of(0));
  EXPECT_EQ(p[0].rows[2].trailing, Sidebar::Trailing::of(0));

  EXPECT_EQ(p[1].id, "rules");
  EXPECT_EQ(p[1].title, "Rules");
  EXPECT_TRUE(p[1].write);
  // With nothing followed, the section holds just the row that leads to the rules page.
  ASSERT_EQ(p[1].rows.size(), 1U);
  EXPECT_EQ(p[1].rows[0].item, Item::of(Page::rules()));
  EXPECT_EQ(p[1].rows[0].trailing, Sidebar::Trailing::of(0));

  EXPECT_EQ(p[2].id, "charts");
  EXPECT_EQ(p[2].title, "Charts");
  for (const auto& row : p[2].rows) {
    // With no charts beyond the listed ones to lead to, the row for more charts must be left out.
    EXPECT_NE(row.item, Item::of(Page::moreCharts()));
    EXPECT_EQ(row.trailing, Sidebar::Trailing::none()) << row.title;  // no leak habit counts
  }
}

TEST_F(SidebarTest, AShadowReportAddsTheOtherRulesChart) {
  AppModel& m = withBook({}, {});
  // Asks for the tabs again at each call, so the second call sees the report set in between.
  const auto has = [&] {
    const auto all =
        Sidebar::tabs(publishedOf(m), bandReadsOf(m), positionsOf(m), lensesOf(m), *review, *book);
    return std::find(all.begin(), all.end(), BandTab::of(BandTab::Case::shadows)) != all.end();
  };
  EXPECT_FALSE(has());
  // An empty report is enough: the tab depends on there being a report, not on what it holds.
  rulesOf(m).shadows = std::make_shared<const ShadowReport>();
  EXPECT_TRUE(has());
}

TEST_F(SidebarTest, FiguresCountClosedAndOpenTripsAndHabits) {
  // This insight and the next differ only in their id, yet only this one is counted. Being a leak
  // is therefore not enough to make an insight a habit in the figure.
  Insight leak{.id = "late-sell", .kind = Insight::Kind::leak};
  Insight outcome{.id = "edge", .kind = Insight::Kind::leak};
  Insight strength{.id = "patience", .kind = Insight::Kind::strength};
  // The third trip has no closing time and is still open. Trades therefore shows 2 and Open
  // positions 1, and no trip is counted in both.
  withBook({trip("A", kNow - 7200, kNow - 3600, 5), trip("B", kNow - 7000, kNow - 3000, -2),
            trip("C", kNow - 600, std::nullopt, 0)},
           {}, {leak, outcome, strength});
  const auto p = parts();
  EXPECT_EQ(p[0].rows[1].trailing, Sidebar::Trailing::of(2));
  EXPECT_EQ(p[0].rows[2].trailing, Sidebar::Trailing::of(1));
  for (const auto& row : p[2].rows) {
    if (row.item == Item::of(Page::chart(BandTab::of(BandTab::Case::habits)))) {
      EXPECT_EQ(row.trailing, Sidebar::Trailing::of(1));  // the outcome and the strength don't count
    }
  }
}

// All three conditions must hold together. The second case fails on 13 days although every trade
// followed the rule, the third on four trades, and the fourth on 3 of 5, which is 60 percent. The
// cases 4 of 5, 8 of 10 and 12 of 15 are exactly 80 percent, so the limit itself counts as ready.
TEST(SidebarReady, FourFifthsOverFourteenDaysAndFiveTrades) {
  struct Case {
    std::int64_t days, trades, followed;
    bool ready;
  };
  for (const auto& c : std::vector<Case>{{14, 5, 4, true},
                                         {13, 5, 5, false},
                                         {14, 4, 4, false},
                                         {14, 5, 3, false},
                                         {30, 10, 8, true},
                                         {30, 10, 7, false},
                                         {14, 15, 12, true}}) {
    // The numbers are printed on failure because every case fails at this same line.
    EXPECT_EQ(Sidebar::ready({c.days, c.trades, c.followed}), c.ready)
        << c.days << " days, " << c.followed << " of " << c.trades;
  }
}

TEST_F(SidebarTest, FollowedRowsShowKeepsAndOnlyTheReadyRuleCarriesTheSeal) {
  const auto a = trip("A", kNow - 7200, kNow - 3600, -12.5);
  auto lossy = floorRule("r1", {a.id()}, 0, kStop);
  // The three rules cover the three kinds of figure: a negative amount, a zero, and none set. Zero
  // must be shown as a figure, while an unset one leaves the row without any.
  lossy.keeps = -12.5;
  auto even = floorRule("r2", {a.id()}, 0, kStop);
  even.keeps = 0;
  auto bare = floorRule("r3", {a.id()}, 0, kStop);
  AppModel& m = withBook({a}, {lossy, even, bare});
  // r2 adopted last, 14 days ago: it is the last followed rule.
  const auto first = adoption(lossy.pinID(), kNow - 30 * kDay);
  // Fourteen days is just enough for the ready mark, so the trades and breaks in the cases below
  // decide alone.
  const auto second = adoption(even.pinID(), kNow - 14 * kDay);
  const auto third = adoption(bare.pinID(), kNow - 40 * kDay);
  rulesOf(m).adopted = {first, second, third};

  struct Case {
    std::int64_t trades;
    std::size_t breaks;
    bool ready;
  };
  // One break in five trades leaves 4 of 5 followed, which is ready. Two breaks leave 3 of 5,
  // which is too few, and four trades are too few even without a break.
  for (const auto& c : std::vector<Case>{{5, 1, true}, {5, 2, false}, {4, 0, false}}) {
    // The first rule has 9 trades, no breaks and 30 days, so it would pass the limits by itself.
    // It must still show the plain pin, because the mark belongs to the rule adopted last.
    rulesOf(m).checkIns = Adoption::All{{checkIn(first, 9), checkIn(second, c.trades, c.breaks), checkIn(third)}};
    const auto rows = parts()[1].rows;
    // Three followed rules and, after them, the row for all rules.
    ASSERT_EQ(rows.size(), 4U);
    EXPECT_EQ(rows[0].symbol, "pin.fill");
    // A negative figure is passed on with its sign. The help text writes it with a real minus sign
    // and a word joiner, which keeps the sign and the amount on one line.
    EXPECT_EQ(rows[0].trailing, Sidebar::Trailing::keeps(-12.5));
    // Its help says the figure is what the rule keeps, apart from what its broken trades cost
    // (the needs-you list's).
    EXPECT_TRUE(rows[0].help->ends_with("It keeps \u2212\u2060$12.50 over all your trades.")) << *rows[0].help;
    EXPECT_EQ(rows[0].tint, PaletteColor::accent);
    EXPECT_EQ(rows[1].symbol, c.ready ? "checkmark.seal.fill" : "pin.fill");
    EXPECT_EQ(rows[1].trailing, Sidebar::Trailing::keeps(0));
    const bool ends = rows[1].help->ends_with(": " + even.text + " You can follow the next rule.");
    // Compared with the case and not simply expected, so the sentence must be there when the rule
    // is ready and missing when it isn't.
    EXPECT_EQ(ends, c.ready) << *rows[1].help;
    EXPECT_FALSE(rows[0].help->ends_with("You can follow the next rule."));
    // This rule never had its keeps set, so its row has no figure, unlike the zero one row above.
    EXPECT_EQ(rows[2].trailing, Sidebar::Trailing::none());
    EXPECT_EQ(rows[3].item, Item::of(Page::rules()));
    EXPECT_EQ(rows[3].trailing, Sidebar::Trailing::of(3));
  }
}

TEST_F(SidebarTest, CheckInsOfRulesTheBookDoesNotCarryAreNotFound) {
  const auto a = trip("A", kNow - 7200, kNow - 3600, -3);
  const auto inBook = floorRule("r1", {a.id()}, 0, kStop);
  AppModel& m = withBook({a}, {inBook});
  const auto kept = adoption(inBook.pinID());
  // No rule in the book has this id, so the adoption is all the sidebar knows about the rule.
  const auto lost = adoption("solana.gone");
  rulesOf(m).adopted = {lost};  // the book's rule is not followed, yet its check-in is still found
  rulesOf(m).checkIns = Adoption::All{{checkIn(kept), checkIn(lost)}};

  // Goes by the check-ins and the book, not by what is adopted: r1 is in the book and so is not
  // gone, even though nobody follows it.
  const auto gone = Sidebar::gone(rulesOf(m), *book);
  ASSERT_EQ(gone.size(), 1U);
  EXPECT_EQ(gone[0].rule.id, "solana.gone");
  EXPECT_EQ(Sidebar::followed(rulesOf(m), *book), (std::set<std::string>{"solana.gone"}));

  const auto rows = parts()[1].rows;
  // One row for the lost rule and one for all rules. The rule in the book gets no row, because it
  // isn't followed.
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].item, Item::followed("solana.gone"));
  // The name comes from the adoption, here "Stop solana.gone", since the book has no rule to take
  // one from.
  EXPECT_EQ(rows[0].title, lost.name);
  // The outlined pin in muted ink sets this row apart from a followed rule the book does carry,
  // which has a filled pin in the accent colour.
  EXPECT_EQ(rows[0].symbol, "pin");
  EXPECT_EQ(rows[0].tint, PaletteColor::muted);
  EXPECT_EQ(rows[0].trailing, Sidebar::Trailing::note("Not found"));
  EXPECT_EQ(rows[0].help, "This rule doesn't show up in these trades. Its track record continues.");
}

TEST_F(SidebarTest, AFollowToldTwiceBuildsTheRowsOnceAndAPageChangeAgain) {
  const auto a = trip("A", kNow - 7200, kNow - 3600, -3);
  auto rule = floorRule("r1", {a.id()}, 0, kStop);
  rule.name = "Price stop";
  AppModel& m = withBook({a}, {rule});
  Sidebar sidebar(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m), review, book, true);
  // Taken after construction, so the checks below count only the builds that come later, however
  // many the constructor needed.
  const int built = sidebar.builds();
  // The two counts are added up so that one number shows both properties telling their listeners
  // once each.
  const auto told = rulesOf(m).adopted.notifications() + rulesOf(m).checkIns.notifications();

  rulesOf(m).set(book->rules.front(), RuleState::following);
  ASSERT_EQ(rulesOf(m).state(book->rules.front()), RuleState::following);
  // The adopted rules and their follow-up both tell the sidebar; the rows are made once.
  EXPECT_EQ(rulesOf(m).adopted.notifications() + rulesOf(m).checkIns.notifications(), told + 2);
  // Building once per notification would give built + 2 here.
  EXPECT_EQ(sidebar.builds(), built + 1);
  EXPECT_EQ(titles(sidebar.parts()[1]), (std::vector<std::string>{"Price stop", "All rules"}));
  // Guards against rows made at the first notification and left stale after the second: what the
  // sidebar holds must equal sections worked out now.
  EXPECT_EQ(sidebar.parts(),
            Sidebar::sections(publishedOf(m), rulesOf(m), bandReadsOf(m), positionsOf(m), lensesOf(m), *review, *book));

  // A change that moves the selection makes them again; one that changes nothing does not.
  workspaceOf(m).go(Page::rules());
  // One build more than after the follow, as the selected row has changed.
  EXPECT_EQ(sidebar.builds(), built + 2);
  EXPECT_EQ(sidebar.current(), Item::of(Page::rules()));
  workspaceOf(m).pane = std::nullopt;
  EXPECT_EQ(sidebar.builds(), built + 2);
  int selected = 0;
  // A widget given to deleteLater stays a child until this event is handled. Without this step
  // findChildren could still return rows of an earlier build, and their selection would be counted
  // too.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (auto* row : sidebar.findChildren<SidebarRow*>()) selected += row->selected() ? 1 : 0;
  EXPECT_EQ(selected, 1);
}

TEST_F(SidebarTest, MenusOnlyForFollowedRows) {
  const auto a = trip("A", kNow - 7200, kNow - 3600, -3);
  const auto rule = floorRule("r1", {a.id()}, 0, kStop);
  AppModel& m = withBook({a}, {rule});
  const auto lost = adoption("gone.rule");
  // Two followed rules, one in the book and one not, so that both kinds of row get their menu
  // checked.
  rulesOf(m).adopted = {adoption(rule.pinID()), lost};
  rulesOf(m).checkIns = Adoption::All{{checkIn(lost)}};
  Sidebar sidebar(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m),
                  review, book, false);

  int ruleMenus = 0;
  const auto parts = sidebar.parts();  // a copy: the actions below rebuild the sidebar
  for (const auto& part : parts) {
    for (const auto& row : part.rows) {
      // The caller owns the menu, so it is held here and freed at the end of each turn. A null
      // result means the row has no menu.
      std::unique_ptr<QMenu> menu(sidebar.menu(row));
      if (row.item.kind == Item::Kind::page) {
        EXPECT_EQ(menu, nullptr) << row.title;
      } else if (row.item.rule == rule.id()) {
        // A row for a rule in the book carries the rule's own id, although the adoption was made
        // with its pinID(). The cast also gives null for a missing menu, so this covers that case
        // as well.
        EXPECT_NE(dynamic_cast<RuleMenu*>(menu.get()), nullptr);
        ++ruleMenus;
      } else {
        ASSERT_NE(menu, nullptr);
        const auto actions = menu->actions();
        ASSERT_EQ(actions.size(), 2);
        // Only the end of the text is fixed, so something may stand before the word.
        EXPECT_TRUE(actions[0]->text().endsWith("Open"));
        EXPECT_EQ(actions[1]->text(), "Do Not Follow");
        // Open selects the lost rule's own row, even though there is no rule in the book to show.
        actions[0]->trigger();
        EXPECT_EQ(sidebar.current(), Item::followed("gone.rule"));
        // Takes the adoption away, which leaves one of the two. This must come after Open, since
        // the row it selects is gone afterwards.
        actions[1]->trigger();
        EXPECT_EQ(rulesOf(m).adopted->size(), 1U);
      }
    }
  }
  // Shows that the loop did meet the book's rule. Without the count, a missing row would skip its
  // checks and the test would still pass.
  EXPECT_EQ(ruleMenus, 1);
  // With the last argument true the sidebar offers no menus, not even for followed rows, and no
  // tip.
  Sidebar drawn(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m), review, book, true);
  for (const auto& row : drawn.parts()[1].rows) EXPECT_EQ(drawn.menu(row), nullptr);
  EXPECT_FALSE(drawn.tipShown());
}

TEST_F(SidebarTest, ClickSelectsAndSelectionFollowsTheWorkspace) {
  AppModel& m = withBook({trip("A", kNow - 7200, kNow - 3600, 1)}, {});
  Sidebar sidebar(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m), review, book, true);
  EXPECT_EQ(sidebar.current(), Item::of(Page::overview()));
  // The rows come in the order in which they were added, so index 1 is Trades. At least four are
  // expected: three pages and the row for all rules.
  auto rows = sidebar.findChildren<SidebarRow*>();
  ASSERT_GE(rows.size(), 4);
  // The click goes through the row's button, the way a user reaches it. The pointers in this list
  // must not be used afterwards, because a page change makes the rows anew.
  rows[1]->button()->click();  // Trades
  EXPECT_EQ(*workspaceOf(m).page, Page::trades());
  EXPECT_EQ(sidebar.current(), Item::of(Page::trades()));
  // The other direction: the workspace moves by itself and the sidebar has to follow.
  workspaceOf(m).go(Page::rules());
  EXPECT_EQ(sidebar.current(), Item::of(Page::rules()));
  int selected = 0;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (auto* row : sidebar.findChildren<SidebarRow*>()) selected += row->selected() ? 1 : 0;
  EXPECT_EQ(selected, 1);
}

TEST_F(SidebarTest, TheChartsTipGoesOnceAChartPageIsShown) {
  AppModel& m = withBook({}, {});
  Sidebar sidebar(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m),
                  review, book, false);
  // The tip needs a sidebar built with false as its last argument.
  EXPECT_TRUE(sidebar.tipShown());
  // Moving between pages that are not charts must leave the tip where it is.
  workspaceOf(m).go(Page::trades());
  workspaceOf(m).go(Page::overview());
  EXPECT_TRUE(sidebar.tipShown());
  // Any way of reaching a chart page will do: this one goes through the workspace and not through
  // a click in the sidebar.
  workspaceOf(m).go(Page::chart(BandTab::of(BandTab::Case::days)));
  EXPECT_FALSE(sidebar.tipShown());
  // Recorded: a new sidebar shows no tip either.
  Sidebar later(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m), review, book, false);
  EXPECT_FALSE(later.tipShown());
}

TEST_F(SidebarTest, TheChartsTipCountsAChartPageThatArrivesAfterTheSidebar) {
  // The other-rules report is worked out after the review: its chart page joins the count.
  AppModel& m = withBook({}, {});
  Sidebar sidebar(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m),
                  review, book, false);
  // The label is found by the fixed start of its text, as the rest holds a number that changes.
  // The words "no tip" make a failure readable when there is no such label.
  const auto tipText = [&]() -> std::string {
    for (auto* label : sidebar.findChildren<QLabel*>())
      if (label->text().startsWith("Each chart has a place")) return label->text().toStdString();
    return "no tip";
  };
  // The number is worked out at the time of the call, so the same lambda gives the expected text
  // both before and after the report arrives.
  const auto counted = [&] {
    return "Each chart has a place\nHabits, Days and " +
           std::to_string(
               Sidebar::moreCharts(publishedOf(m), bandReadsOf(m), positionsOf(m), lensesOf(m), *review, *book)) +
           " more.";
  };
  // Kept so that the ASSERT below can prove the number really moved. If it had stayed the same, an
  // old tip would match the expected text and the last check would prove nothing.
  const auto before =
      Sidebar::moreCharts(publishedOf(m), bandReadsOf(m), positionsOf(m), lensesOf(m), *review, *book);
  EXPECT_EQ(tipText(), counted());
  rulesOf(m).shadows = std::make_shared<const ShadowReport>();
  ASSERT_EQ(Sidebar::moreCharts(publishedOf(m), bandReadsOf(m), positionsOf(m), lensesOf(m), *review, *book),
            before + 1);
  // Nothing here tells the sidebar to refresh: it has to notice the new report and write the tip
  // again by itself.
  EXPECT_EQ(tipText(), counted());
}

TEST_F(SidebarTest, HeaderAndFooterButtonsOpenTheEditorAndTheAddWalletSheet) {
  AppModel& m = withBook({}, {});
  Sidebar sidebar(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m),
                  review, book, false);
  auto buttons = sidebar.findChildren<IconButton*>();
  // Exactly two icon buttons are expected. Both are clicked in turn, so the test doesn't depend on
  // which comes first.
  ASSERT_EQ(buttons.size(), 2);
  for (auto* button : buttons) button->click();
  // Each click only raises a flag in its own model, so the second button still works after the
  // first.
  EXPECT_TRUE(*ownRulesOf(m).editingRules);
  EXPECT_TRUE(*walletsOf(m).addingWallet);
  for (auto* button : buttons) EXPECT_TRUE(button->toolTip().contains("("));
}

TEST_F(SidebarTest, DrawsALossInLossInkAndAGainInAccentInk) {
  const auto a = trip("A", kNow - 7200, kNow - 3600, -12.5);
  auto rule = floorRule("r1", {a.id()}, 0, kStop);
  rule.name = "Price stop";
  // The figure set on the rule is what the row draws. The trade lost the same 12.50, which is why
  // the second half changes only the rule.
  rule.keeps = -12.5;
  AppModel& m = withBook({a}, {rule});
  rulesOf(m).adopted = {adoption(rule.pinID())};
  // Drawn at the usual size and at 1.3 times, since larger text could push the figure out of the
  // row and the loss colour would then be missing.
  for (const double zoom : {1.0, 1.3}) {
    TextZoom::shared().setScale(zoom);
    Sidebar window(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m),
                   review, book, false);
    // The width grows with the zoom as the text does, while the height stays at 480.
    window.resize(static_cast<int>(zoomed(240)), 480);
    const QImage loss = shots::draw(window, QString("sidebar-zoom-%1").arg(zoom));
    // Counts the pixels of exactly this colour. Any number above zero will do, as the count
    // changes with the font and the zoom.
    EXPECT_GT(shots::count(loss, Theme::color(PaletteColor::lossInk)), 0) << zoom;
  }
  // The zoom is shared by the whole program, so leaving it at 1.3 would change the drawing below
  // and in later tests.
  TextZoom::shared().usual();
  // Only the rule's figure turns positive and the trade is still a loss, so the colour must come
  // from what the rule keeps.
  rule.keeps = 4;
  withBook({a}, {rule});
  Sidebar drawn(workspaceOf(m), rulesOf(m), positionsOf(m), lensesOf(m), bandReadsOf(m), asks(m), review, book, true);
  drawn.resize(240, 480);
  const QImage gain = shots::draw(drawn, "sidebar-drawn");
  EXPECT_GT(shots::count(gain, Theme::color(PaletteColor::accentInk)), 0);
  // No pixel of loss ink may appear anywhere in the sidebar, which a check for accent ink alone
  // would not show.
  EXPECT_EQ(shots::count(gain, Theme::color(PaletteColor::lossInk)), 0);
}

}  // namespace sidebar_tests
}  // namespace
}  // namespace qx::app
