// The stop for today in the tray panel, and the panel itself over a model, driven with clicks
// as the trader would: setting and ending the stop behind its confirmation, the panel's
// sections by state, a new read, the main window on the right page, and the tray item that
// opens the panel.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

#include "App/ModelHarness.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Workspace.h"
#include "Positions/BeforeYouBuy.h"
#include "Positions/MenuRuleRow.h"
#include "Positions/PreTradeResult.h"
#include "Shell/MainMenu.h"
#include "Shell/KeptDayRow.h"
#include "Shell/MainWindow.h"
#include "Shell/MenuBar.h"
#include "Shell/StandingPanel.h"
#include "Shell/StopControl.h"
#include "Shell/TrayTile.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {
namespace stop_control_tests {

// kNow is 2026-05-28 20:26:40 UTC; the next midnight there.
constexpr Date kMidnight = 1'780'012'800;

/// Trading allowed from 00:00 to 20:00 only: at kNow the day stands stopped by this rule.
AdoptedRule lateHours() {
  // The start date lies twenty days before kNow, so trades closed a day before kNow fall after the
  // rule was adopted. The clock time of kNow, 20:26:40, is what puts it outside the allowed hours.
  return AdoptedRule::make("late", RuleSpec{RuleSpec::TradingHours{5}}, std::nullopt, "Late hours", {},
                           kNow - 20 * 86'400);
}

// Matches the exact title and gives back the first hit. A null result means no such button, so the
// tests that click one through it check it for null first or rely on an earlier check of the same
// question.
QAbstractButton* buttonOf(QMessageBox& box, const QString& title) {
  for (QAbstractButton* button : box.buttons())
    if (button->text() == title) return button;
  return nullptr;
}

QString textOf(const QWidget& root, const char* name) {
  const auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<none>");
}

class StopControlTest : public ModelHarness {
 protected:
  /// The trader's own wallets (or the sample's) with a first review and, when asked, a
  /// followed rule.
  AppModel& ready(bool sample = false, bool following = false) {
    // The wallets are stored first and the model is built after, the same order the tests that
    // skip this helper follow.
    storeWallets(sample ? Sample::wallets() : std::vector<Wallet>{wallet(kAddress)});
    AppModel& m = build();
    // The review is published as a pointer to const, so a test that needs other trips changes its
    // own copy and publishes that as a new review.
    publishedOf(m).review = std::make_shared<const Review>(complete());
    if (following) rulesOf(m).adopted = std::vector<AdoptedRule>{lateHours()};
    return m;
  }
  // Boxes are deleted here because openQuestion() searches every top-level window of the
  // application: one left behind would be counted by a later test.
  void TearDown() override {
    // A question left open belongs to no test after this one.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(window)) delete window;
    // The hook is static and the tests put lambdas in it that capture a local counter by
    // reference. Left set, it would point at a variable that died with its test.
    MainWindow::reopen = nullptr;
    ModelHarness::TearDown();
  }
};

// ---- The stop control ----------------------------------------------------------------------------

TEST_F(StopControlTest, TheButtonSetsTheStopAndTheControlTurnsIntoTheHoldingRow) {
  AppModel& m = ready();
  StopControl control(publishedOf(m), dayOf(m), settingsOf(m));
  control.show();
  // With the trader's own wallets and no stop set, the control starts as the button.
  ASSERT_EQ(control.appearance(), StopControl::Appearance::setButton);
  ASSERT_NE(control.setButton(), nullptr);
  EXPECT_EQ(control.setButton()->accessibleName(), QStringLiteral("Stop for Today"));
  QTest::mouseClick(control.setButton(), Qt::LeftButton);
  EXPECT_TRUE(dayOf(m).stopHolds());
  // The stop runs from the moment of the click to the next midnight: 1'780'012'800 less kNow is
  // 12'800 seconds, or 3 hours 33 minutes 20 seconds.
  EXPECT_EQ(*dayOf(m).manualStop, (ManualStop{kNow, kMidnight}));
  EXPECT_EQ(control.appearance(), StopControl::Appearance::holdingRow);
  // Each accessor gives null while the other form is drawn, so the buttons are asked for again
  // after a change of form rather than kept in a variable.
  EXPECT_EQ(control.setButton(), nullptr);
  ASSERT_NE(control.endButton(), nullptr);
  EXPECT_EQ(control.endButton()->text(), QStringLiteral("End Stop…"));
  // The character before PM is a narrow no-break space, U+202F; an ordinary space here would fail
  // the comparison. The 40 seconds of kNow are dropped, not rounded up to 8:27.
  EXPECT_EQ(textOf(control, "stopLine"), QString::fromUtf8("You set a stop at 8:26\u202fPM."));

  // Once the stop runs out the button comes back by itself.
  tickClock(m, kMidnight);
  // The clock stands exactly at the stop's end, so this also pins down that the end is exclusive:
  // at kMidnight itself the stop no longer holds.
  EXPECT_EQ(control.appearance(), StopControl::Appearance::setButton);
  EXPECT_NE(control.setButton(), nullptr);
}

TEST_F(StopControlTest, TheSampleTraderGetsNoControlButAPreviewIsAlwaysDrawn) {
  AppModel& m = ready(true);
  StopControl none(publishedOf(m), dayOf(m), settingsOf(m));
  EXPECT_EQ(none.appearance(), StopControl::Appearance::nothing);
  EXPECT_TRUE(none.isHidden());
  // The fourth argument is a stop to draw in place of the model's own. It wins over the sample
  // wallets, which gave the control above nothing to show.
  StopControl preview(publishedOf(m), dayOf(m), settingsOf(m), ManualStop{kNow - 600, kMidnight});
  EXPECT_EQ(preview.appearance(), StopControl::Appearance::holdingRow);
  // Drawing a preview must leave the model alone: the stop passed in is shown but not set.
  EXPECT_FALSE(dayOf(m).stopHolds());
}

TEST_F(StopControlTest, AControlMadeBeforeItIsPlacedShowsWithItsPanelAndNeverAsAWindow) {
  AppModel& m = ready();
  // Built first and placed afterwards, as every panel and backdrop does.
  auto* control = new StopControl(publishedOf(m), dayOf(m), settingsOf(m), ManualStop{kNow - 600, kMidnight});
  // Without a parent a widget counts as a window in Qt, so the first half is true at this point
  // and the check rests on the control not having shown itself.
  EXPECT_FALSE(control->isWindow() && control->isVisible()) << "no window of its own";
  QWidget panel;
  auto* layout = new QVBoxLayout(&panel);
  // The layout belongs to the panel, so adding the control makes the panel its parent and owner.
  // That is why it is created with new and not deleted here.
  layout->addWidget(control);
  panel.show();
  // Showing a parent shows its children except those that were hidden explicitly. A control that
  // called hide() on itself while being built would stay invisible here.
  EXPECT_TRUE(control->isVisible());
  ASSERT_NE(control->endButton(), nullptr);
  EXPECT_TRUE(control->endButton()->isVisible());
}

TEST_F(StopControlTest, EndingTheStopAsksFirstAndOnlyEndStopEndsIt) {
  AppModel& m = ready();
  // The stop is set through the model before the control exists, so the control must read the
  // current state when built and not only react to later changes.
  dayOf(m).stopForToday();
  StopControl control(publishedOf(m), dayOf(m), settingsOf(m));
  control.show();
  ASSERT_NE(control.endButton(), nullptr);

  // "Keep the Stop" leaves it holding.
  QTest::mouseClick(control.endButton(), Qt::LeftButton);
  // The click has returned while the question is still open, which works only because the question
  // does not block in a loop of its own. With a blocking one the test would hang on the click.
  QMessageBox* asked = control.confirmation();
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->text(), QStringLiteral("End your stop now?"));
  EXPECT_EQ(asked->informativeText(),
            QStringLiteral("You set this stop to protect your day. Vornacle logs that you ended it."));
  ASSERT_NE(buttonOf(*asked, QStringLiteral("Keep the Stop")), nullptr);
  // The harmless answer has to be the default, so that a hasty Return does not end the stop.
  EXPECT_EQ(static_cast<QAbstractButton*>(asked->defaultButton()),
            buttonOf(*asked, QStringLiteral("Keep the Stop")));
  buttonOf(*asked, QStringLiteral("Keep the Stop"))->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(control.confirming());
  EXPECT_TRUE(dayOf(m).stopHolds());
  EXPECT_EQ(control.appearance(), StopControl::Appearance::holdingRow);

  // "End Stop" ends it and the button to set one returns.
  clock.set(kNow + 300);
  QTest::mouseClick(control.endButton(), Qt::LeftButton);
  // Fetched again because the first box has been answered; the old pointer must not be used past
  // that point.
  asked = control.confirmation();
  ASSERT_NE(asked, nullptr);
  buttonOf(*asked, QStringLiteral("End Stop"))->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(dayOf(m).stopHolds());
  // An ended stop stays in the model with its end cut from midnight to the moment of the answer,
  // here kNow + 300. So a value in manualStop does not mean that a stop holds; stopHolds() decides
  // that.
  EXPECT_EQ(*dayOf(m).manualStop, (ManualStop{kNow, kNow + 300}));
  EXPECT_EQ(control.appearance(), StopControl::Appearance::setButton);
}

/// The question to end the stop, open on the screen; none when no door opened one.
QMessageBox* openQuestion() {
  // The loop runs to the end instead of returning at the first hit, so that a second open question
  // is noticed.
  QMessageBox* found = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    // Visibility matters because an answered box can still exist, hidden, until its deferred
    // deletion runs.
    if (box && box->isVisible() && box->text() == QStringLiteral("End your stop now?")) {
      // EXPECT is used since ASSERT returns without a value and does not compile in a function
      // that returns one.
      EXPECT_EQ(found, nullptr) << "one question at a time";
      found = box;
    }
  }
  return found;
}

TEST_F(StopControlTest, EveryDoorAsksTheOneQuestionAndReturnOrEscapeKeepsTheStop) {
  AppModel& m = ready();
  dayOf(m).stopForToday();
  // The first star reads the model's field, the second the optional inside it. The result is a
  // copy, kept to show later that neither the start nor the end has moved.
  const ManualStop set = **dayOf(m).manualStop;
  // The stop is already set when the window is built, so its menus can carry the item that ends
  // it.
  MainWindow window(m);
  window.show();
  StopControl control(publishedOf(m), dayOf(m), settingsOf(m));
  control.show();
  QAction* menuItem = nullptr;
  // Only the direct entries of each menu are searched, so the item has to sit on the first level
  // and not in a submenu.
  for (QAction* action : window.menuBar()->actions())
    if (action->menu())
      for (QAction* inner : action->menu()->actions())
        if (inner->text() == QStringLiteral("End Stop…")) menuItem = inner;
  ASSERT_NE(menuItem, nullptr);
  // Each door is a closure that opens the question in its own way, which lets one loop hold them
  // all to the same checks. The closures capture locals by reference and are called only while
  // those live.
  const std::vector<std::pair<const char*, std::function<void()>>> doors = {
      {"File menu", [&] { menuItem->trigger(); }},
      {"tray menu",
       [&] {
         // The items are built anew on each call and matched by title, so this door does nothing
         // when no stop holds; the null check on the question in the loop would then report it.
         for (auto& item : TrayMenu::items(m))
           if (item.title == "End Stop…") item.run();
       }},
      {"panel", [&] { QTest::mouseClick(control.endButton(), Qt::LeftButton); }},
  };
  for (const auto& [door, open] : doors) {
    // Return and Enter are separate keys in Qt, the second being the one on the keypad, so both
    // are tried. Three doors with three keys make nine rounds, and each needs the stop still
    // holding from the round before.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      open();
      QMessageBox* asked = openQuestion();
      ASSERT_NE(asked, nullptr) << door;
      EXPECT_EQ(asked->informativeText(),
                QStringLiteral("You set this stop to protect your day. Vornacle logs that you ended it."));
      QAbstractButton* keep = buttonOf(*asked, QStringLiteral("Keep the Stop"));
      ASSERT_NE(keep, nullptr) << door;
      ASSERT_NE(buttonOf(*asked, QStringLiteral("End Stop")), nullptr) << door;
      EXPECT_EQ(static_cast<QAbstractButton*>(asked->defaultButton()), keep) << door;
      // Escape follows the box's escape button and Return its default button. Both must be the
      // keeping one for the two keys to give the same answer.
      EXPECT_EQ(asked->escapeButton(), keep) << door;
      QTest::keyClick(asked, key);
      QCoreApplication::processEvents();
      // processEvents() leaves deferred deletions alone when no event loop is running, so they are
      // delivered by hand. Otherwise answered boxes would pile up from round to round.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_EQ(openQuestion(), nullptr) << door << " " << key << ": the key answers the question";
      EXPECT_TRUE(dayOf(m).stopHolds()) << door << " " << key;
      // Stronger than the line above: a stop that was ended and set again would hold as well, but
      // the comparison demands the same start and end.
      EXPECT_EQ(*dayOf(m).manualStop, set) << door << " " << key;
    }
  }
  // Only "End Stop" itself ends it, from any door.
  menuItem->trigger();
  ASSERT_NE(openQuestion(), nullptr);
  buttonOf(*openQuestion(), QStringLiteral("End Stop"))->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(dayOf(m).stopHolds());
}

// ---- The panel over the model --------------------------------------------------------------------

TEST_F(StopControlTest, BeforeTheFirstReviewThePanelOffersTheStopAndANewRead) {
  // ready() is not used here because it publishes a review, and this test needs the state before
  // there is one.
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  const auto made = standingPanelOf(m);
  // The reference points into what made holds, so made has to stay in scope as long as the panel
  // is used.
  StandingPanel& panel = *made;
  EXPECT_EQ(textOf(panel, "panelHeadline"), QStringLiteral("No report"));
  EXPECT_EQ(textOf(panel, "panelLine"), QStringLiteral("Open Vornacle to read your wallets."));
  const auto* top = panel.findChild<StopControl*>(QStringLiteral("topStop"));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->appearance(), StopControl::Appearance::setButton);
  EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("rulesSection")), nullptr);
  // No time of reading, no rules and nothing to check before buying: these sections all depend on
  // a review that does not exist yet.
  EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("readAt")), nullptr);
  EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("beforeYouBuySection")), nullptr);
  EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("readAgain")), nullptr);
  EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("openVornacle")), nullptr);

  // A read under way: its line under the headline and the spinner in the button's place.
  reviewOf(m).progress = std::string("Reading your wallets…");
  // No events are processed after the assignment, so the panel has to follow a change in the model
  // at once.
  EXPECT_EQ(textOf(panel, "panelLine"), QStringLiteral("Reading your wallets…"));
  EXPECT_NE(panel.findChild<QProgressBar*>(QStringLiteral("readSpinner")), nullptr);
  // A replaced button must leave the panel's tree immediately. One that merely waited for its
  // deletion would still be a child and would be found here.
  EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("readAgain")), nullptr);
}

TEST_F(StopControlTest, TheStopControlMovesToTheTopWhileTheTradersStopHolds) {
  AppModel& m = ready(false, true);
  const auto made = standingPanelOf(m);
  StandingPanel& panel = *made;
  ASSERT_TRUE(panel.facts().summary.has_value());
  // Stopped by the rule alone: the control sits under the rules list.
  EXPECT_EQ(textOf(panel, "panelHeadline"), QStringLiteral("Stop for today"));
  EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("rulesSection")), nullptr);
  // The same type of control appears under two object names, and the name tells its place. Only
  // one of the two may exist at a time.
  EXPECT_EQ(panel.findChild<StopControl*>(QStringLiteral("topStop")), nullptr);
  EXPECT_NE(panel.findChild<StopControl*>(QStringLiteral("rulesStop")), nullptr);
  EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("othersClear")), nullptr) << "the one rule is all that stops";
  EXPECT_EQ(textOf(panel, "readAt"), QString::fromUtf8("Read at 8:26\u202fPM"));

  // The drift line shows once the trader's state has a drift reading.
  EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("panelStateLine")), nullptr);
  TraderState measured;
  dayOf(m).stateNow = DayModel::StateNow{measured, kNow};
  // A reading with no drift value is not the same as no reading, and neither draws the line.
  EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("panelStateLine")), nullptr) << "no drift in the reading";
  measured.drift = 1.5;
  // The filled-in reading is assigned to the model again, because the assignment is what the panel
  // reacts to.
  dayOf(m).stateNow = DayModel::StateNow{measured, kNow};
  EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("panelStateLine")), nullptr);

  dayOf(m).stopForToday();
  // The rule still stops the day as before; what moves the control to the top is that the trader's
  // own stop now holds too.
  const auto* top = panel.findChild<StopControl*>(QStringLiteral("topStop"));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->appearance(), StopControl::Appearance::holdingRow);
  EXPECT_EQ(panel.findChild<StopControl*>(QStringLiteral("rulesStop")), nullptr);
  EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("othersClear")), nullptr) << "the trader's stop stops too";
}

TEST_F(StopControlTest, TheRulesListGivesRoomToACheckResultAndARowOpensItsRule) {
  AppModel& m = ready(false, true);
  const auto made = standingPanelOf(m);
  StandingPanel& panel = *made;
  // The panel is shown because the clicks and keys below are sent to its widgets as a user would
  // send them.
  panel.show();
  const auto rows = panel.findChildren<MenuRuleRow*>(QStringLiteral("ruleRow"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("alwaysLabel")), nullptr) << "no rule that always applies";
  auto* check = panel.findChild<BeforeYouBuy*>();
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(panel.findChild<BoundedScroll*>(QStringLiteral("ruleScroll"))->limit(), 320);
  QTest::keyClicks(check->field(), "0x4ed4e862860bed51a9570b96d89af5e1b0efefed");

  // The panel's rebuild at a tick keeps the check and what was pasted into it, and the check's
  // "no result" when it shows again leaves the list its full room.
  tickClock(m, kNow + 60);
  // This compares pointers, not contents: the check must be the same object after the rebuild,
  // since a new one would lose the text and the typing position.
  EXPECT_EQ(panel.findChild<BeforeYouBuy*>(), check) << "a tick keeps the check";
  EXPECT_EQ(check->field()->text(), QStringLiteral("0x4ed4e862860bed51a9570b96d89af5e1b0efefed"));
  // Text in the field is not yet a result, so the list keeps the limit of 320 it had before.
  EXPECT_FALSE(panel.checked());
  EXPECT_EQ(panel.findChild<BoundedScroll*>(QStringLiteral("ruleScroll"))->limit(), 320);

  int opened = 0;
  MainWindow::reopen = [&] { ++opened; };
  // The rows are looked up again instead of taken from the list above, which was read before the
  // tick rebuilt the panel.
  QTest::mouseClick(panel.findChildren<MenuRuleRow*>(QStringLiteral("ruleRow")).front(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(workspaceOf(m).page->kind, Workspace::Page::Kind::rules);
}

TEST_F(StopControlTest, TheFootersButtonsReadAgainAndOpenTheMainWindow) {
  AppModel& m = ready(false, true);
  // A review is already published, so this is a failed later read: the panel has a report to show
  // and an error beside it.
  reviewOf(m).refreshError = std::string("Base: the node did not answer");
  const auto made = standingPanelOf(m);
  StandingPanel& panel = *made;
  panel.show();
  EXPECT_EQ(textOf(panel, "refreshError"),
            QStringLiteral("Vornacle can't read your wallets: Base: the node did not answer"));
  int opened = 0;
  MainWindow::reopen = [&] { ++opened; };
  QTest::mouseClick(panel.findChild<QAbstractButton*>(QStringLiteral("openVornacle")), Qt::LeftButton);
  EXPECT_EQ(opened, 1);

  // The count is taken just before the click, so reads made earlier do not matter and exactly one
  // new request is demanded.
  const auto asked = reviewer->requests().size();
  QTest::mouseClick(panel.findChild<QAbstractButton*>(QStringLiteral("readAgain")), Qt::LeftButton);
  settle();
  EXPECT_EQ(reviewer->requests().size(), asked + 1);
}

TEST_F(StopControlTest, OneBrokenPositionHeadsThePanelAndOpenGoesToThePositionsPage) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  Review review = complete();
  RoundTrip wif = openTrip("0xwif");
  wif.symbol = "WIF";
  wif.lots.edit().push_back({10, 10});
  // One lot at 10 and a mark of 7 give (7 - 10) / 10 = -30%, which is beyond the 20% that the rule
  // below allows.
  wif.markPrice = 7;  // down 30%
  review.trips = {wif};
  publishedOf(m).review = std::make_shared<const Review>(review);
  rulesOf(m).adopted = std::vector<AdoptedRule>{AdoptedRule::make("stop", RuleSpec{RuleSpec::PriceStop{0.2}}, std::nullopt,
                                                         "Price stop", {}, kNow - 20 * 86'400)};
  const auto made = standingPanelOf(m);
  StandingPanel& panel = *made;
  panel.show();
  // Checked first so that a wrong headline can be told apart from a position that the model does
  // not see as broken.
  ASSERT_EQ(positionsOf(m).undecided().size(), 1u);
  EXPECT_EQ(textOf(panel, "panelHeadline"), QStringLiteral("WIF is past your stop"));
  // The text holds a true minus sign, a word joiner after it and a no-break space before "hour",
  // so that the figure and its unit do not break across lines.
  EXPECT_EQ(textOf(panel, "panelLine"), QString::fromUtf8("\u2212\u206030% · open 1\u00a0hour"));
  EXPECT_NE(panel.findChild<QWidget*>(QStringLiteral("panelTrack")), nullptr);
  int opened = 0;
  MainWindow::reopen = [&] { ++opened; };
  auto* open = panel.findChild<QAbstractButton*>(QStringLiteral("decide"));
  ASSERT_NE(open, nullptr);
  QTest::mouseClick(open, Qt::LeftButton);
  EXPECT_EQ(workspaceOf(m).page->kind, Workspace::Page::Kind::positions);
  EXPECT_EQ(opened, 1);

  // A note on the position settles it: the day is clear again and the button goes.
  notesOf(m).notes = TripNotes{{wif.id(), TripNote::make({}, "Holding through the unlock.")}};
  EXPECT_EQ(textOf(panel, "panelHeadline"), QStringLiteral("You can trade"));
  EXPECT_EQ(panel.findChild<QAbstractButton*>(QStringLiteral("decide")), nullptr);
}

TEST_F(StopControlTest, YesterdaysRowOpensTheMainWindowOnTheTradesThatBrokeARule) {
  AppModel& m = ready(false, true);
  // Two trades closed yesterday under the followed rule, one of them breaking it.
  Review review = complete();
  RoundTrip kept = openTrip("0xkept");
  RoundTrip broke = openTrip("0xbroke");
  for (RoundTrip* trip : {&kept, &broke}) {
    trip->openedAt = kNow - 86'400 - 3'600;
    // Both trades close 24 hours before kNow, at 20:26:40 the day before, and open an hour
    // earlier. Their times are equal, so only the check-in below tells them apart.
    trip->closedAt = kNow - 86'400;
  }
  review.trips = {kept, broke};
  publishedOf(m).review = std::make_shared<const Review>(review);
  CheckIn checkIn;
  checkIn.rule = lateHours();
  // The verdict is written by hand: two trades judged, one broken. The row therefore works from
  // the check-in and the test does not depend on how the rule is judged.
  checkIn.judged = {kept.id(), broke.id()};
  checkIn.breaks = {CheckIn::Break{broke, std::nullopt}};
  rulesOf(m).checkIns = Adoption::All{{checkIn}};

  const auto made = standingPanelOf(m);
  StandingPanel& panel = *made;
  panel.show();
  auto* row = panel.findChild<KeptDayRow*>();
  ASSERT_NE(row, nullptr);
  int opened = 0;
  MainWindow::reopen = [&] { ++opened; };
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(workspaceOf(m).page->kind, Workspace::Page::Kind::trades);
  ASSERT_TRUE(workspaceOf(m).set->has_value());
  EXPECT_EQ((*workspaceOf(m).set)->title, "Yesterday");
  // Both trades were judged but only one id may be in the set, so a click that passed on all of
  // yesterday's trades would fail here.
  EXPECT_EQ((*workspaceOf(m).set)->trips, (std::set<std::string>{broke.id()})) << "the trades that broke it";
}

// ---- The tray item ---------------------------------------------------------------------------------

TEST_F(StopControlTest, TheTrayItemIsThereWhileARuleOrTheTradersStopGivesItSomethingToShow) {
  AppModel& m = ready();
  settingsOf(m).menuBar = true;
  MenuBarItem item(m);
  EXPECT_FALSE(item.inserted()) << "nothing followed, no stop";
  dayOf(m).stopForToday();
  ASSERT_TRUE(item.inserted());
  ASSERT_TRUE(item.shown().has_value());
  EXPECT_EQ(item.shown()->accessible, "Vornacle: stop for today");
  // Nothing is followed yet, so ending the stop takes away the last reason for the item and it
  // goes.
  dayOf(m).endStop();
  EXPECT_FALSE(item.inserted());
  rulesOf(m).adopted = std::vector<AdoptedRule>{lateHours()};
  EXPECT_TRUE(item.inserted());
  // The rule is still followed at this point, so the setting alone must be enough to remove the
  // item.
  settingsOf(m).menuBar = false;
  EXPECT_FALSE(item.inserted()) << "the trader turned the tray item off";
  // Turned on again because the panel is opened from the item in the steps below.
  settingsOf(m).menuBar = true;

  // A click opens a new panel and a second one closes it.
  item.togglePanel(QPoint(40, 40));
  ASSERT_NE(item.panelWindow(), nullptr);
  ASSERT_NE(item.panel(), nullptr);
  EXPECT_TRUE(item.panelWindow()->isVisible());
  item.togglePanel(QPoint(40, 40));
  // The closed window is deleted through a posted event, which no running loop would deliver here.
  // Without this line the window could still exist at the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(item.panelWindow(), nullptr);
}

TEST_F(StopControlTest, TheTrayItemGoesWhenTheStopLapsesThoughNoLoopMovesTheClock) {
  AppModel& m = ready();
  settingsOf(m).menuBar = true;
  MenuBarItem item(m);
  // The stop ends 50 milliseconds after the harness clock's present reading, so it holds when the
  // item is first checked.
  dayOf(m).manualStop = ManualStop{clock.now() - 60, clock.now() + 0.05};
  ASSERT_TRUE(item.inserted());
  const Date modelClock = *publishedOf(m).clock;
  clock.set(clock.now() + 1);  // the stop is over, and the model's clock has not moved
  // Each wait runs the event loop, which lets timers fire. The loop stops as soon as the item is
  // gone and gives up after 500 turns of 10 milliseconds, about five seconds.
  for (int turn = 0; turn < 500 && item.inserted(); ++turn) QTest::qWait(10);
  // Proves that the item did not leave because of a tick: the model's clock still has its old
  // value.
  EXPECT_EQ(*publishedOf(m).clock, modelClock);
  EXPECT_FALSE(item.inserted());
}

TEST_F(StopControlTest, TheSampleTraderHasNoTrayItem) {
  AppModel& m = ready(true);
  settingsOf(m).menuBar = true;
  // The setting is on and a rule is followed, which is enough to insert the item for a trader with
  // wallets of their own. The sample wallets are the only difference.
  rulesOf(m).adopted = std::vector<AdoptedRule>{lateHours()};
  MenuBarItem item(m);
  EXPECT_FALSE(item.inserted());
}

}  // namespace stop_control_tests
}  // namespace
}  // namespace qx::app
