// The toolbar's controls: when the wallets were last read, the read-again button's states,
// the search button, the rules menu's items and copy, the period menu and the drawn strip.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "App/ModelHarness.h"
#include "App/Shots.h"
#include "Foundation/Fmt.h"
#include "Model/Day/DayModel.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Shortcut.h"
#include "Model/ToolbarReads.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Shell/ModelToolbar.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/BookSupport.h"
#include "Trades/TradesList.h"
#include "Trades/TripSupport.h"
#include "Workspace/Subtitle.h"
#include "Workspace/Toolbar.h"
#include "Workspace/ToolbarMaker.h"

namespace qx::app {
namespace {

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

// Each test builds an AppModel through the harness, sets model fields by hand, and then reads what
// a toolbar widget shows: its text, tooltip, enabled state or geometry. The button, menu and
// search tests use one control alone, while the strip tests put them together in a ToolbarStrip
// whose subtitle comes from a ToolbarMaker. The review and book have to be published before a
// rules menu or strip is built, because both take them as constructor arguments. Dates count in
// seconds, so kHour is 3,600 and a day is written as 86'400.
constexpr double kHour = 3600;

/// The shell's toolbar maker, with a page subtitle of the test's own.
class SubtitledToolbar final : public ModelToolbar {
 public:
  using Line = std::function<std::string(const Workspace::Page&)>;
  SubtitledToolbar(AppModel& model, Line line) : ModelToolbar(model), line_(std::move(line)) {}
  // Ignores the review, the book and the widget, so the line depends only on the page and on what
  // the callable captured. Whatever it captured by reference has to outlive the strip that asks
  // for the line.
  std::string subtitle(const Workspace::Page& page, const Review&, const RuleBook&, const QWidget*) override {
    return line_(page);
  }

 private:
  Line line_;
};

// Returns the base type because that is what the strip is handed; tests that need the line worked
// out from the model pass a plain ModelToolbar instead.
std::shared_ptr<ToolbarMaker> subtitled(AppModel& model, SubtitledToolbar::Line line) {
  return std::make_shared<SubtitledToolbar>(model, std::move(line));
}

class ToolbarHarness : public ModelHarness {
 protected:
  void TearDown() override {
    // The text scale is shared by the whole process, so a test that sets 1.3 or 1.5 would change
    // the sizes in the tests after it. TearDown runs even when an ASSERT ends the test early,
    // which a reset at the end of the test body would not.
    TextZoom::shared().setScale(1.0);
    ModelHarness::TearDown();
  }
  /// A review read at `readAt`.
  void reviewReadAt(AppModel& m, Date readAt) {
    Review review = complete();
    // The build time is put a minute before the read time, so a test can tell which of the two was
    // used.
    review.generatedAt = readAt - 60;
    review.readAt = readAt;
    publishedOf(m).review = std::make_shared<const Review>(review);
  }
  /// Two losing trips and one rule over each, with a window's undo history.
  AppModel& withRules() {
    AppModel& m = build();
    // The fixture holds its own reference, so the manager lives through the whole test whatever
    // the model keeps.
    undoOf(m).undoManager = undo;
    // Opened 50 hours ago, closed 48 hours ago, lost 40. The second trip runs from 30 to 28 hours
    // ago, so the two don't overlap and `a` is plainly the older.
    const RoundTrip a = trip("AAA", kNow - 50 * kHour, kNow - 48 * kHour, -40);
    const RoundTrip b = trip("BBB", kNow - 30 * kHour, kNow - 28 * kHour, -25);
    Review review = complete();
    review.trips = {a, b};
    // The copied playbook names the span between these two dates. Both are opening times: the last
    // activity here is 30 hours ago, not the 28 hours ago when `b` closed.
    review.stats.firstActivity = a.openedAt;
    review.stats.lastActivity = b.openedAt;
    // This copies the review into the shared object, so the local one can still be read below to
    // build the book from the same trips.
    publishedOf(m).review = std::make_shared<const Review>(review);
    // Each rule points at its trip by id: "ra" at the first, "rb" at the second. Tests reach them
    // as rules[0] and rules[1] and also by id, so keep the order and the ids in step.
    publishedOf(m).book = std::make_shared<const RuleBook>(
        bookOf(review.trips, {floorRule("ra", {a.id()}, 0, RuleSpec{RuleSpec::PriceStop{0.15}}),
                              floorRule("rb", {b.id()}, 0, RuleSpec{RuleSpec::PriceStop{0.15}})}));
    return m;
  }
  // Writes a divider as "—", so a single comparison checks the wording, the order and the grouping
  // of the items.
  static std::vector<std::string> texts(const std::vector<RulesMenu::Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.divider ? "—" : item.text);
    return out;
  }
  // The result points into `items`, so with a temporary such as menu.items() it can be used only
  // within the same expression. A text that isn't there gives null, which is how the tests show
  // that an item is left out rather than merely disabled.
  static const RulesMenu::Item* find(const std::vector<RulesMenu::Item>& items, std::string_view text) {
    for (const auto& item : items)
      if (item.text == text) return &item;
    return nullptr;
  }
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
};

// ---- Read again -------------------------------------------------------------------------------

TEST_F(ToolbarHarness, WithoutWalletsOrReviewTheButtonIsOffAndOffersAFirstRead) {
  AppModel& m = build();
  FreshnessButton button(publishedOf(m), reviewOf(m));
  // With no review and no later check there is no time to name, so currentAt() and read() both
  // come back empty and the button has no value to show.
  EXPECT_FALSE(currentAt(publishedOf(m), reviewOf(m)).has_value());
  EXPECT_FALSE(FreshnessButton::read(publishedOf(m), reviewOf(m), kNow).has_value());
  EXPECT_FALSE(button.isEnabled());
  EXPECT_EQ(button.toolTip().toStdString(),
            "Read your wallets and build a report (" + Shortcut::readAgain.label() + ")");
  EXPECT_TRUE(button.value().isEmpty());
}

TEST_F(ToolbarHarness, TheLastReadShowsTheTimeTodayAndTheDayOnceMidnightPasses) {
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  const Calendar& calendar = publishedOf(m).calendar();
  // The first moment of the day after kNow's, counting 24 hours to the day. The read is put two
  // hours before it, at 22:00.
  const Date midnight = calendar.startOfDay(kNow) + 86'400;
  const Date readAt = midnight - 2 * kHour;
  reviewReadAt(m, readAt);
  FreshnessButton button(publishedOf(m), reviewOf(m));

  // refresh() is handed the current time, so the test can cross midnight without waiting. At 23:59
  // the read is from the same day and shows its time; at 25 seconds past midnight it is barely two
  // hours old, yet shows its day. The calendar day decides, not the age.
  button.refresh(midnight - 60);
  const std::string today = "Read " + Fmt::time(readAt, calendar);
  EXPECT_EQ(button.value().toStdString(), today);
  EXPECT_EQ(button.toolTip().toStdString(),
            today + ". Rescan your wallets and rebuild the report (" + Shortcut::readAgain.label() + ").");
  EXPECT_TRUE(button.isEnabled());

  // The next periodic rebuild after midnight names the day.
  button.refresh(midnight + 25);
  EXPECT_EQ(button.value().toStdString(), "Read " + Fmt::day(readAt, calendar));
  // Makes sure the two wordings differ for this date; otherwise the check above could pass with
  // the button still showing the time.
  EXPECT_NE(Fmt::day(readAt, calendar), Fmt::time(readAt, calendar));
}

TEST_F(ToolbarHarness, ALaterCheckForTradesCountsAsTheLastRead) {
  AppModel& m = build();
  reviewReadAt(m, kNow - 5 * kHour);
  reviewOf(m).checkedAt = kNow - kHour;
  // The later of the two times wins. Read 5 hours ago and checked 1 hour ago gives 1 hour ago;
  // with the check moved back to 9 hours ago, the read's 5 hours stands.
  EXPECT_EQ(currentAt(publishedOf(m), reviewOf(m)), kNow - kHour);
  // An older check leaves the review's read time.
  reviewOf(m).checkedAt = kNow - 9 * kHour;
  EXPECT_EQ(currentAt(publishedOf(m), reviewOf(m)), kNow - 5 * kHour);
  // Without a read time the build time stands in.
  Review review = complete();
  // The check from 9 hours ago is still set, so the build time at 7 hours ago has to win as the
  // later one, not merely because nothing else is there.
  review.generatedAt = kNow - 7 * kHour;
  publishedOf(m).review = std::make_shared<const Review>(review);
  EXPECT_EQ(currentAt(publishedOf(m), reviewOf(m)), kNow - 7 * kHour);
}

TEST_F(ToolbarHarness, WhileAReadRunsTheSpinnerStandsInAndTheProgressLineIsTold) {
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewReadAt(m, kNow - kHour);
  FreshnessButton button(publishedOf(m), reviewOf(m));
  // Shows that the button is on before the read starts, so its being off below can come only from
  // the progress line.
  ASSERT_TRUE(button.isEnabled());
  // Setting the line is enough: the button follows it with no call to refresh() and no turn of the
  // event loop. The tags in the text are there to test the tooltip.
  reviewOf(m).progress = std::string("Reading Base <b>wallet</b>…");
  EXPECT_TRUE(button.busy());
  EXPECT_FALSE(button.isEnabled());
  EXPECT_EQ(button.value().toStdString(), "Reading Base <b>wallet</b>…");
  // The tooltip shows the line as written, never as markup.
  EXPECT_EQ(button.toolTip(), plainToolTip("Reading Base <b>wallet</b>…"));
  // The button's own text goes while the read runs; the line is found through value() and the
  // tooltip instead.
  EXPECT_TRUE(button.text().isEmpty());
  reviewOf(m).progress = std::nullopt;
  EXPECT_FALSE(button.busy());
  EXPECT_TRUE(button.isEnabled());
  EXPECT_TRUE(button.text().contains("Read Again"));
}

// ---- Search -----------------------------------------------------------------------------------

TEST_F(ToolbarHarness, SearchOpensTheCommandBarAndNamesItsKey) {
  AppModel& m = build();
  SearchButton button(workspaceOf(m), false);
  EXPECT_FALSE(button.compact());
  EXPECT_TRUE(button.text().isEmpty());  // the full form draws its own face
  EXPECT_TRUE(button.isEnabled());
  EXPECT_EQ(button.toolTip().toStdString(),
            "Search rules, tokens, tags, charts or commands (" + Shortcut::command.label() + ")");
  button.click();
  EXPECT_TRUE(*workspaceOf(m).commanding);
  button.click();  // a second click while open changes nothing
  EXPECT_TRUE(*workspaceOf(m).commanding);
  // Compact, the label is the button's own text, so text() tells the two forms apart. Going back
  // to the full form has to empty it again.
  button.setCompact(true);
  EXPECT_TRUE(button.compact());
  EXPECT_TRUE(button.text().contains("Search"));
  button.setCompact(false);
  EXPECT_TRUE(button.text().isEmpty());
}

// ---- Rules menu -------------------------------------------------------------------------------

TEST_F(ToolbarHarness, RulesMenuItemsFollowTheTrialsChoicesAndFollowedRules) {
  AppModel& m = withRules();
  // The last argument is the share action. Even one that does nothing makes the menu offer "Share
  // Card…"; an empty one leaves the item out.
  RulesMenu menu(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), weekOf(m), *publishedOf(m).review,
                 *publishedOf(m).book, [] {});
  // The book starts both rules in Test; nothing adopted, no choices yet.
  auto items = menu.items();
  EXPECT_EQ(texts(items), (std::vector<std::string>{"Write Your Own Rules…", "Follow All 2 Rules in Test", "—",
                                                    "Copy the Rules You Follow", "Share Card…", "Second Opinion"}));
  // The item stays in the menu with nothing to copy, but disabled, as neither rule is followed
  // yet.
  EXPECT_FALSE(find(items, "Copy the Rules You Follow")->enabled);
  // Compared with the model's own answer instead of a fixed value. The checks further down pin
  // both ends: disabled with both rules off, enabled with both in Test.
  EXPECT_EQ(find(items, "Share Card…")->enabled, !rulesOf(m).rulesOn().empty());

  const RuleBook& book = **publishedOf(m).book;
  // One rule off leaves one in Test, so the item changes from "Follow All 2 Rules in Test" to the
  // singular wording.
  rulesOf(m).set(book.rules[1], RuleState::off);
  items = menu.items();
  EXPECT_NE(find(items, "Follow the Rule in Test"), nullptr);
  // A choice was made: the reset item and its divider close the menu.
  EXPECT_EQ(texts(items).back(), "Reset Rules to Defaults");
  EXPECT_EQ(texts(items).end()[-2], "—");

  // With no rule left in Test the follow item is gone in both wordings, not shown as disabled.
  rulesOf(m).set(book.rules[0], RuleState::off);
  items = menu.items();
  EXPECT_EQ(find(items, "Follow the Rule in Test"), nullptr);
  EXPECT_EQ(find(items, "Follow All 2 Rules in Test"), nullptr);
  EXPECT_FALSE(find(items, "Share Card…")->enabled);

  // `trying` is the state the menu calls Test, so setting both rules to it brings the plural item
  // back.
  rulesOf(m).set(book.rules[0], RuleState::trying);
  rulesOf(m).set(book.rules[1], RuleState::trying);
  EXPECT_NE(find(menu.items(), "Follow All 2 Rules in Test"), nullptr);
  EXPECT_TRUE(find(menu.items(), "Share Card…")->enabled);

  // The menu's actions are the items.
  QMenu* popup = menu.popup();
  QStringList shown;
  for (QAction* action : popup->actions()) shown << (action->isSeparator() ? QStringLiteral("—") : action->text());
  // Dividers count too: each becomes a separator action, so the two sizes have to match.
  EXPECT_EQ(shown.size(), static_cast<int>(menu.items().size()));

  // Moves both rules from Test to followed. That removes the follow item and gives the copy item
  // something to copy.
  rulesOf(m).followAllTrying();
  items = menu.items();
  EXPECT_EQ(find(items, "Follow All 2 Rules in Test"), nullptr);
  EXPECT_TRUE(find(items, "Copy the Rules You Follow")->enabled);
}

TEST_F(ToolbarHarness, CopyingPutsThePlaybookOnTheClipboardAndReadsDoneUntilTheFollowedRulesChange) {
  AppModel& m = withRules();
  const RuleBook& book = **publishedOf(m).book;
  rulesOf(m).set(book.rules[0], RuleState::following);
  RulesMenu menu(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), weekOf(m), *publishedOf(m).review,
                 *publishedOf(m).book, {});
  // Puts other text on the clipboard first, so the match below can come only from copyFollowed().
  QGuiApplication::clipboard()->setText("something else");

  menu.copyFollowed();
  const auto span = ::qx::app::Display::span((*publishedOf(m).review)->stats.firstActivity,
                                             (*publishedOf(m).review)->stats.lastActivity, publishedOf(m).calendar());
  // Builds the expected text straight from the book, with "ra" as the one followed rule, and the
  // same span and adoption data the model holds.
  const std::string expected = book.playbook({"ra"}, span, *rulesOf(m).adopted);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
  EXPECT_TRUE(menu.copied());
  // "Done" takes the place of the copy item's text, so looking for the copy item's wording finds
  // nothing until the flag drops.
  EXPECT_NE(find(menu.items(), "Done"), nullptr);

  // Other model changes keep "Done"; following another rule brings the copy item back.
  workspaceOf(m).pane = Workspace::Pane::opinion();
  EXPECT_TRUE(menu.copied());
  // The clipboard now lacks a followed rule, so the menu drops "Done" by itself, with no call made
  // on it.
  rulesOf(m).set(book.rules[1], RuleState::following);
  EXPECT_FALSE(menu.copied());
  EXPECT_NE(find(menu.items(), "Copy the Rules You Follow"), nullptr);
}

TEST_F(ToolbarHarness, RulesMenuActionsReachTheModel) {
  AppModel& m = withRules();
  int shared = 0;
  RulesMenu menu(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), weekOf(m), *publishedOf(m).review,
                 *publishedOf(m).book, [&] { ++shared; });
  // Leaves only rules[0] in Test, which gives the menu the singular follow item triggered at the
  // end.
  rulesOf(m).set((**publishedOf(m).book).rules[1], RuleState::off);
  // Asks for the popup anew on each call, so the actions match the model as it stands by then. It
  // stops at the first match, before the loop can go on to other actions after the model has
  // changed, and returns false for a text that isn't there.
  auto trigger = [&](const QString& text) {
    for (QAction* action : menu.popup()->actions())
      if (action->text() == text) {
        action->trigger();
        return true;
      }
    return false;
  };
  ASSERT_TRUE(trigger("Write Your Own Rules…"));
  EXPECT_TRUE(*ownRulesOf(m).editingRules);
  ASSERT_TRUE(trigger("Share Card…"));
  EXPECT_EQ(shared, 1);
  ASSERT_TRUE(trigger("Follow the Rule in Test"));
  // rules[1] was turned off above, so the one rule the item could follow is rules[0].
  EXPECT_EQ(rulesOf(m).state((**publishedOf(m).book).rules[0]), RuleState::following);
}

TEST_F(ToolbarHarness, SecondOpinionOpensItsPaneAndNoItemWaitsForALaterVersion) {
  AppModel& m = withRules();
  rulesOf(m).set((**publishedOf(m).book).rules[0], RuleState::following);
  // Without a share action the menu offers no card at all.
  RulesMenu menu(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), weekOf(m), *publishedOf(m).review,
                 *publishedOf(m).book, {});
  const auto items = menu.items();
  EXPECT_EQ(find(items, "Share Card…"), nullptr);
  for (const auto& item : items) {
    EXPECT_EQ(item.help.find("later version"), std::string::npos) << item.text;
    if (!item.divider) { EXPECT_TRUE(item.enabled || item.text == "Copy the Rules You Follow") << item.text; }
  }
  QAction* opinion = nullptr;
  // Items and actions are checked separately, since an action's tooltip is set apart from its
  // item's help text.
  for (QAction* action : menu.popup()->actions()) {
    EXPECT_FALSE(action->toolTip().contains(QStringLiteral("later version"))) << action->text().toStdString();
    if (action->text() == "Second Opinion") opinion = action;
  }
  ASSERT_NE(opinion, nullptr);
  EXPECT_TRUE(opinion->isEnabled());
  opinion->trigger();
  // The star unwraps the model's field, not the optional inside it, so the expected pane is
  // wrapped in an optional as well.
  EXPECT_EQ(*workspaceOf(m).pane, std::optional(Workspace::Pane::opinion()));
}

// ---- Period menu ------------------------------------------------------------------------------

TEST_F(ToolbarHarness, PeriodMenuLabelsAndEntries) {
  // A fixed calendar, so the labels don't change with the time zone of the machine running the
  // test.
  const Calendar calendar = Calendar::utc();
  const DayRange days = DayRange::make(kNow - 4 * 86'400, kNow, calendar);
  EXPECT_EQ(PeriodMenu::label(std::nullopt, std::nullopt, calendar), "All time");
  EXPECT_EQ(PeriodMenu::label(TradePeriod::last7Days, std::nullopt, calendar), title(TradePeriod::last7Days));
  // Both a period and picked days are given here, and the days win the label.
  EXPECT_EQ(PeriodMenu::label(TradePeriod::last7Days, days, calendar), TradesList::title(days, calendar));

  // Counts the entries that are on, so two on at once would fail as surely as none.
  auto onCount = [](const std::vector<PeriodMenu::Entry>& entries) {
    return std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.on; });
  };
  const auto all = PeriodMenu::entries(std::nullopt, std::nullopt);
  // One entry for each period, plus "All time", which comes first and is on when no period is set.
  ASSERT_EQ(all.size(), allTradePeriods().size() + 1);
  EXPECT_TRUE(all[0].on);
  EXPECT_EQ(onCount(all), 1);
  const auto week = PeriodMenu::entries(TradePeriod::thisWeek, std::nullopt);
  EXPECT_EQ(onCount(week), 1);
  EXPECT_FALSE(week[0].on);
  // A picked span of days leaves no entry on.
  EXPECT_EQ(onCount(PeriodMenu::entries(TradePeriod::thisWeek, days)), 0);
}

TEST_F(ToolbarHarness, ChoosingAPeriodClearsThePickedDays) {
  AppModel& m = build();
  // Days are picked first so that choosing a period has something to clear. Were they left in
  // place, the label would go on naming them instead of the period.
  workspaceOf(m).days = DayRange::make(kNow - 86'400, kNow, publishedOf(m).calendar());
  // forWorkspace() returns a bare pointer and no parent is given, so the test takes ownership and
  // deletes the menu at its end.
  std::unique_ptr<PeriodMenu> menu(PeriodMenu::forWorkspace(workspaceOf(m), publishedOf(m).calendar()));
  EXPECT_EQ(menu->accessibleDescription().toStdString(),
            TradesList::title(**workspaceOf(m).days, publishedOf(m).calendar()));
  const auto actions = menu->popup()->actions();
  // Found by its title, so the test doesn't depend on where the period stands in the menu.
  QAction* last30 = nullptr;
  for (QAction* action : actions)
    if (action->text().toStdString() == title(TradePeriod::last30Days)) last30 = action;
  ASSERT_NE(last30, nullptr);
  last30->trigger();
  EXPECT_FALSE(workspaceOf(m).days->has_value());
  EXPECT_EQ(*workspaceOf(m).period, TradePeriod::last30Days);
  EXPECT_EQ(menu->accessibleDescription().toStdString(), title(TradePeriod::last30Days));
  // "All time" clears the period.
  menu->popup()->actions().front()->trigger();
  EXPECT_FALSE(workspaceOf(m).period->has_value());
  EXPECT_EQ(menu->accessibleDescription().toStdString(), "All time");
}

// ---- The strip --------------------------------------------------------------------------------

TEST_F(ToolbarHarness, StripFollowsThePageHistoryAndPane) {
  AppModel& m = withRules();
  publishedOf(m).wallets = {wallet(kAddress)};
  ToolbarStrip strip(publishedOf(m), workspaceOf(m), navigatorOf(m), dayOf(m), toolbarReadsOf(m),
                     subtitled(m, [](const Workspace::Page& page) { return page.title() + " · 3 trades"; }),
                     *publishedOf(m).review, *publishedOf(m).book);
  // A fresh workspace: back and forward are off; the overview shows the period.
  EXPECT_FALSE(strip.backButton()->isEnabled());
  EXPECT_FALSE(strip.forwardButton()->isEnabled());
  EXPECT_TRUE(strip.backButton()->toolTip().isEmpty());
  EXPECT_FALSE(strip.periodCapsule()->isHidden());
  EXPECT_TRUE(strip.rulesCapsule()->isHidden());
  EXPECT_FALSE(strip.searchButton()->compact());
  EXPECT_EQ(strip.subtitleLabel()->text(), "Overview · 3 trades");
  EXPECT_TRUE(strip.freshnessButton()->isEnabled());
  // Kept to compare after the page changes: the strip has to reuse this same button, not build
  // another.
  QToolButton* fresh = strip.freshnessButton();

  workspaceOf(m).go(Workspace::Page::rules());
  // One turn of the event loop lets work queued by the page change run before the buttons, tooltip
  // and title are read.
  QApplication::processEvents();
  EXPECT_TRUE(strip.backButton()->isEnabled());
  EXPECT_EQ(strip.backButton()->toolTip(), plainToolTip("Back to Overview (" + Shortcut::back.label() + ")"));
  EXPECT_EQ(strip.titleLabel()->text(), "Rules");
  EXPECT_TRUE(strip.periodCapsule()->isHidden());
  EXPECT_FALSE(strip.rulesCapsule()->isHidden());
  // A change of page keeps the controls; it shows and hides them.
  EXPECT_EQ(strip.freshnessButton(), fresh);

  // Opening a rule is enough to make the search button compact; the strip isn't resized here.
  workspaceOf(m).openRule("ra");
  EXPECT_TRUE(strip.searchButton()->compact());

  workspaceOf(m).go(Workspace::Page::chart(BandTab::of(BandTab::Case::days)));
  EXPECT_FALSE(strip.periodCapsule()->isHidden());
  workspaceOf(m).go(Workspace::Page::positions());
  EXPECT_TRUE(strip.periodCapsule()->isHidden());
  QApplication::processEvents();

  // The buttons go back and forward.
  strip.backButton()->click();
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::chart(BandTab::of(BandTab::Case::days)));
  QApplication::processEvents();
  EXPECT_TRUE(strip.forwardButton()->isEnabled());
  EXPECT_EQ(strip.forwardButton()->toolTip(), plainToolTip("Forward to Open positions (" + Shortcut::forward.label() + ")"));
  strip.forwardButton()->click();
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::positions());

  // The period menu sets the workspace's period.
  workspaceOf(m).go(Workspace::Page::trades());
  for (QAction* action : strip.periodMenu()->popup()->actions())
    if (action->text().toStdString() == title(TradePeriod::thisWeek)) action->trigger();
  EXPECT_EQ(*workspaceOf(m).period, TradePeriod::thisWeek);
  // The menu has to work both ways: choosing an entry writes the workspace's period, and the
  // menu's own label then follows it.
  EXPECT_TRUE(strip.periodMenu()->text().contains(QString::fromStdString(title(TradePeriod::thisWeek))));
}

TEST_F(ToolbarHarness, TheSubtitleFollowsTheReadsProgressLineToItsEnd) {
  AppModel& m = withRules();
  publishedOf(m).wallets = {wallet(kAddress)};
  const auto review = *publishedOf(m).review;
  const auto book = *publishedOf(m).book;
  ToolbarStrip strip(publishedOf(m), workspaceOf(m), navigatorOf(m), dayOf(m), toolbarReadsOf(m),
                     std::make_shared<ModelToolbar>(m), review, book);
  const QString own = strip.subtitleLabel()->text();
  // A blank line here would let the comparison after the read pass without showing anything.
  ASSERT_FALSE(own.isEmpty());
  // Each progress line in turn, then the page's own line once the read is over, on the page
  // the trader stayed on.
  for (const char* line : {"Reading your wallets…", "Checking each rule…"}) {
    reviewOf(m).progress = std::string(line);
    EXPECT_EQ(strip.subtitleLabel()->text().toStdString(), line);
  }
  // Clearing the progress line is what ends the read for the subtitle; the page's own line has to
  // come back without a change of page.
  reviewOf(m).progress = std::nullopt;
  EXPECT_EQ(strip.subtitleLabel()->text(), own);
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::overview());
}

TEST_F(ToolbarHarness, TheSubtitleFollowsWhatTheTraderChangesOnThePage) {
  AppModel& m = withRules();
  publishedOf(m).wallets = {wallet(kAddress)};
  const auto review = *publishedOf(m).review;
  const auto book = *publishedOf(m).book;
  ToolbarStrip strip(publishedOf(m), workspaceOf(m), navigatorOf(m), dayOf(m), toolbarReadsOf(m),
                     std::make_shared<ModelToolbar>(m), review, book);
  workspaceOf(m).go(Workspace::Page::rules());
  const QString both = strip.subtitleLabel()->text();
  // Both rules are still in Test, and rules in Test count in the replay, hence 2.
  ASSERT_TRUE(both.contains(QStringLiteral("2 in the replay"))) << both.toStdString();
  // A rule taken out of the replay on the page: the line counts what the replay keeps now.
  rulesOf(m).set(book->rules[1], RuleState::off);
  // The expected line is worked out afresh from the model, while the label had to change by
  // itself. The check for "1 in the replay" then pins the figure, so two lines that agree on a
  // stale count would still fail.
  EXPECT_EQ(strip.subtitleLabel()->text().toStdString(),
            subtitle(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), positionsOf(m), notesOf(m), lensesOf(m),
                     *workspaceOf(m).page, *review, *book));
  EXPECT_TRUE(strip.subtitleLabel()->text().contains(QStringLiteral("1 in the replay")));
  rulesOf(m).set(book->rules[1], RuleState::following);
  EXPECT_EQ(strip.subtitleLabel()->text().toStdString(),
            subtitle(publishedOf(m), workspaceOf(m), reviewOf(m), rulesOf(m), positionsOf(m), notesOf(m), lensesOf(m),
                     *workspaceOf(m).page, *review, *book));

  // A note kept on a position changes the decisions the line counts.
  ToolbarStrip notes(publishedOf(m), workspaceOf(m), navigatorOf(m), dayOf(m), toolbarReadsOf(m),
                     subtitled(m, [&m](const Workspace::Page&) {
                       // Reads the notes each time it is called, so the label can change only if
                       // the strip asks for its line again.
                       return std::to_string(notesOf(m).notes->size()) + " notes";
                     }), review, book);
  EXPECT_EQ(notes.subtitleLabel()->text(), QStringLiteral("0 notes"));
  notesOf(m).changeNote(TripNote::make({}, "Keep it"), review->trips[0].id(), "Note added");
  EXPECT_EQ(notes.subtitleLabel()->text(), QStringLiteral("1 notes"));
}

// Draws the strip and fails for every text its painters had to shorten, cut or draw over
// another, naming the width it was drawn at.
void expectNothingCut(ToolbarStrip& strip, int width) {
  // Recording has to surround the grab, because grab() paints the strip at once and the painters
  // report their misses while they draw. Each miss is added as a failure that doesn't stop the
  // test, so one run lists them all.
  TextFit::startRecording();
  strip.grab();
  for (const auto& miss : TextFit::stopRecording())
    ADD_FAILURE() << width << ": " << miss.painter.toStdString() << " " << miss.text.toStdString();
}

TEST_F(ToolbarHarness, ANarrowStripGivesTheSubtitleASecondLineRatherThanHideItsFigure) {
  AppModel& m = withRules();
  workspaceOf(m).go(Workspace::Page::rules());
  const std::string line = "28 from your trades \u00b7 15 in the replay keep +$3,330";
  // Here each width gets a strip of its own, sized from its own hint. 900 has room for the line in
  // one row and 560 doesn't.
  for (const int width : {900, 560}) {
    ToolbarStrip strip(publishedOf(m), workspaceOf(m), navigatorOf(m), dayOf(m), toolbarReadsOf(m),
                     subtitled(m, [&line](const Workspace::Page&) { return line; }),
                     *publishedOf(m).review, *publishedOf(m).book);
    strip.resize(width, strip.sizeHint().height());
    strip.show();
    QApplication::processEvents();
    // Nothing of the line ends in an ellipsis, and no text is cut or drawn over another.
    expectNothingCut(strip, width);
    const QLabel* subtitle = strip.subtitleLabel();
    const double oneLine = QFontMetricsF(subtitle->font()).height();
    // Measures the text against the label's real width. The check below then proves that the two
    // widths do cover both cases, so a change of font or layout can't quietly leave the second
    // line untested.
    const bool wide = QFontMetricsF(subtitle->font()).horizontalAdvance(subtitle->text()) <= subtitle->contentsRect().width();
    EXPECT_EQ(wide, width == 900) << width;
    // Narrow, the label holds the second line, inside the strip.
    if (!wide) {
      // Room for two lines of text, less one point for rounding.
      EXPECT_GE(subtitle->height(), 2 * oneLine - 1) << width;
    }
    EXPECT_LE(subtitle->geometry().bottom(), strip.height()) << width;
  }
}

TEST_F(ToolbarHarness, ASubtitleTheTitleColumnCannotHoldMovesBelowTheRowWholeAndBackWhenThereIsRoom) {
  AppModel& m = withRules();
  workspaceOf(m).go(Workspace::Page::rules());
  const std::string line = "28 from your trades \u00b7 15 in the replay keep +$3,330 \u00b7 2 followed";
  // The same strip goes through every width, so the test covers the line's return to the row as
  // well as its move below.
  ToolbarStrip strip(publishedOf(m), workspaceOf(m), navigatorOf(m), dayOf(m), toolbarReadsOf(m),
                     subtitled(m, [&line](const Workspace::Page&) { return line; }),
                     *publishedOf(m).review, *publishedOf(m).book);
  // The narrowest window leaves the title column some 50 points; then a roomy one; then narrow
  // again at the largest text size, as beside a pane.
  for (const auto& [width, zoom] : std::vector<std::pair<int, double>>{{420, 1.0}, {1100, 1.0}, {640, 1.5}}) {
    // Set before the resize, so the layout that follows already works with the new text size.
    TextZoom::shared().setScale(zoom);
    // Only the width is forced. The present height is passed back in, and the strip has to find
    // its own new height.
    strip.resize(width, strip.height());
    strip.show();
    // The column's width decides where the line goes, and the strip's new height is laid out
    // after that: two turns of the event loop, as a window has them before it paints.
    QApplication::processEvents();
    QApplication::processEvents();
    expectNothingCut(strip, width);
    const QLabel* subtitle = strip.subtitleLabel();
    EXPECT_EQ(subtitle->text().toStdString(), line) << width;
    EXPECT_TRUE(subtitle->isVisibleTo(&strip)) << width;
    const bool below = width != 1100;
    // Below the row the line starts under the title's leading edge, and the strip grows to hold it.
    EXPECT_EQ(subtitle->objectName() == QStringLiteral("subtitleBelow"), below) << width;
    // zoomed(52) is the strip's height with a single row at the current text size. Taller than
    // that means a line below, and at 1100 the strip has to have shrunk back.
    EXPECT_EQ(strip.height() > static_cast<int>(zoomed(52)), below) << width;
    EXPECT_LE(subtitle->geometry().bottom(), strip.height()) << width;
    if (below) {
      // Under the controls' capsules, not over them.
      EXPECT_GT(subtitle->geometry().top(), strip.searchButton()->parentWidget()->geometry().bottom()) << width;
      EXPECT_GT(subtitle->geometry().top(), strip.titleLabel()->geometry().bottom()) << width;
      // The label is inset by its left margin, not by its position, so that margin is what has to
      // match the left edge of the title's column.
      EXPECT_EQ(subtitle->contentsMargins().left(), strip.titleLabel()->parentWidget()->geometry().left()) << width;
    }
  }
  TextZoom::shared().usual();
}

TEST_F(ToolbarHarness, StripDrawsAtTheUsualAndALargerTextSize) {
  AppModel& m = withRules();
  for (const double zoom : {1.0, 1.3}) {
    TextZoom::shared().setScale(zoom);
    // Built after the scale is set, so its first layout already uses that size.
    ToolbarStrip strip(publishedOf(m), workspaceOf(m), navigatorOf(m), dayOf(m), toolbarReadsOf(m),
                     subtitled(m, [](const Workspace::Page&) { return std::string("2 rules on"); }),
                     *publishedOf(m).review, *publishedOf(m).book);
    strip.resize(900, strip.sizeHint().height());
    // The zoom is part of the name, so the two drawings are told apart.
    const QImage image = shots::draw(strip, QStringLiteral("toolbar-strip-%1").arg(zoom));
    // This subtitle is short enough to stay in the row, so the height is exactly that of one row
    // at either size.
    EXPECT_EQ(image.height(), static_cast<int>(zoomed(52)));
    // The capsules' surface is drawn.
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::surface, 0.85)), 50);
  }
}

}  // namespace
}  // namespace qx::app
