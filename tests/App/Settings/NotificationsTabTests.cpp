// The settings window's Notifications tab: its switches with nothing stored, the login item's
// status as the desktop reports it, the refused notifications, the two deletions behind their
// confirmation, and the Shortcut pickers.
#include "Settings/NotificationsTab.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "App/ModelHarness.h"
#include "Model/Day/DayModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "SavedState/SavedState.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {
namespace notifications_tab_tests {

using Status = LoginItem::Status;

/// A login item whose status and failures the test sets.
struct LoginState {
  Status status = Status::notRegistered;
  /// Registering gives this status (the desktop may want the trader's approval).
  Status registered = Status::enabled;
  // While this is set, registering and unregistering both throw it and leave the status as it was.
  std::optional<std::string> failure{};
  // Counts attempts, failed ones included, as the fake raises it before it throws.
  int registers = 0;
  int unregisters = 0;
};

// Shares its state with the test through a shared pointer. The tab owns the item it gets from the
// factory, yet the test can still change the status or the failure afterwards and read the
// counters, and a second item would see the same state.
class FakeLoginItem final : public LoginItem {
 public:
  explicit FakeLoginItem(std::shared_ptr<LoginState> state) : state_(std::move(state)) {}
  Status status() const override { return state_->status; }
  void registerItem() override {
    ++state_->registers;
    // Thrown before the status is touched, so a failed call looks to the tab like a desktop where
    // nothing has changed.
    if (state_->failure) throw Failure(*state_->failure);
    state_->status = state_->registered;
  }
  void unregisterItem() override {
    ++state_->unregisters;
    if (state_->failure) throw Failure(*state_->failure);
    state_->status = Status::notRegistered;
  }

 private:
  std::shared_ptr<LoginState> state_;
};

// The switch depends on the status alone: enabled and waiting for approval are both on, and a
// failure text never moves it. The detail line shows the approval hint first, then the failure,
// and nothing if there is neither.
TEST(NotificationsTabRules, TheLoginSwitchShowsWhatTheDesktopReports) {
  const std::string approval = "Allow Vornacle to open at login in your desktop's startup applications settings.";
  struct Case {
    Status status;
    std::optional<std::string> failure;
    bool on;
    std::optional<std::string> detail;
  };
  const std::vector<Case> cases{
      {Status::notRegistered, std::nullopt, false, std::nullopt},
      {Status::enabled, std::nullopt, true, std::nullopt},
      {Status::requiresApproval, std::nullopt, true, approval},
      {Status::notFound, std::nullopt, false, std::nullopt},
      {Status::notRegistered, "denied", false, "denied"},
      {Status::enabled, "denied", true, "denied"},
      // Approval outranks a failure text.
      {Status::requiresApproval, "denied", true, approval},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NotificationsTabRules::loginOn(c.status), c.on) << static_cast<int>(c.status);
    EXPECT_EQ(NotificationsTabRules::loginDetail(c.status, c.failure), c.detail) << static_cast<int>(c.status);
  }
}

// An item pairs the text shown with the shortcut it stands for, and "No Shortcut" with an empty
// value comes first in every list. A chosen shortcut that isn't listed is added at the end, so the
// picker can still show it; one that is listed must not appear twice.
TEST(NotificationsTabRules, PickerItemsKeepAChosenShortcutTheListLacks) {
  using Item = NotificationsTabRules::PickerItem;
  const Item none{"No Shortcut", std::nullopt};
  const std::vector<std::string> listed{"Close Apps", "Focus On"};
  struct Case {
    std::vector<std::string> listed;
    std::optional<std::string> chosen;
    std::vector<Item> items;
  };
  const std::vector<Case> cases{
      {{}, std::nullopt, {none}},
      {{}, "Gone", {none, {"Gone", "Gone"}}},
      {listed, std::nullopt, {none, {"Close Apps", "Close Apps"}, {"Focus On", "Focus On"}}},
      {listed, "Focus On", {none, {"Close Apps", "Close Apps"}, {"Focus On", "Focus On"}}},
      {listed, "Gone", {none, {"Close Apps", "Close Apps"}, {"Focus On", "Focus On"}, {"Gone", "Gone"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NotificationsTabRules::pickerItems(c.listed, c.chosen), c.items) << c.chosen.value_or("(none)");
}

class NotificationsTabTest : public ModelHarness {
 protected:
  // The tab reaches the desktop through replaceable functions shared by the process. They are
  // swapped here, before a test can build a tab, so no test touches the real login item, shortcuts
  // or settings.
  void SetUp() override {
    ModelHarness::SetUp();
    NotificationsTab::loginItems() = [state = login] { return std::make_unique<FakeLoginItem>(state); };
    // Captures the fixture, not the list, so a test can still fill the list later: it is read when
    // the tab asks for it.
    NotificationsTab::shortcutLister() = [this] { return listed; };
    NotificationsTab::notificationSettings() = [this] { ++settingsOpened; };
    // A desktop that offers every feature, whatever session the tests run in.
    NotificationsTab::sessionOffers() = [] { return DesktopSession::Offers{}; };
  }
  // Puts the originals back while the fixture still exists. Two of the replacements hold its
  // address and would dangle in the next test.
  void TearDown() override {
    NotificationsTab::loginItems() = savedLogin_;
    NotificationsTab::shortcutLister() = savedLister_;
    NotificationsTab::notificationSettings() = savedSettings_;
    NotificationsTab::sessionOffers() = savedOffers_;
    ModelHarness::TearDown();
  }
  // Gives the texts in the order of the picker, so a comparison checks the order and finds
  // duplicates too.
  static QStringList items(QComboBox* picker) {
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
    return texts;
  }
  // Finds a button by its exact text, which the tests use for "Delete All"; Cancel is a standard
  // button and is fetched by its identifier. The result is null if no text matches.
  static QAbstractButton* dialogButton(QMessageBox* box, const QString& text) {
    for (auto* button : box->buttons())
      if (button->text() == text) return button;
    return nullptr;
  }

  std::shared_ptr<LoginState> login = std::make_shared<LoginState>();
  std::vector<std::string> listed{};
  int settingsOpened = 0;

 private:
  // These initialisers run when the fixture is constructed, before SetUp replaces the functions,
  // so they hold the originals.
  std::function<std::unique_ptr<LoginItem>()> savedLogin_ = NotificationsTab::loginItems();
  std::function<std::vector<std::string>()> savedLister_ = NotificationsTab::shortcutLister();
  std::function<void()> savedSettings_ = NotificationsTab::notificationSettings();
  std::function<DesktopSession::Offers()> savedOffers_ = NotificationsTab::sessionOffers();
};

// Runs one check over a table that ties each switch to the model value behind it. The first pass
// reads the initial state of all rows before anything is clicked, the second flips them one by
// one, and the stored values are read at the end.
TEST_F(NotificationsTabTest, WithNothingStoredTheTrayAndStampKeysAreOnAndEverySwitchStores) {
  AppModel& m = build();
  NotificationsTab tab(dayOf(m), positionsOf(m), sealsOf(m), notesOf(m), settingsOf(m));
  struct Row {
    const char* name;
    SettingsToggle* toggle;
    // A pointer to the observed value, hence the double star below: the first reaches the observed
    // object, the second reads its present value.
    Observed<bool>* setting;
    bool initially;
  };
  const std::vector<Row> rows{
      {"menu bar", tab.menuBarToggle(), &settingsOf(m).menuBar, true},
      {"notify", tab.notifyToggle(), &settingsOf(m).notify, false},
      {"ask tags", tab.askTagsToggle(), &notesOf(m).askTags, false},
      {"clipboard", tab.clipboardToggle(), &settingsOf(m).watchClipboard, false},
      {"keep looks", tab.keepLooksToggle(), &positionsOf(m).keepLooks, false},
      {"examine", tab.examineToggle(), &dayOf(m).examine, false},
      {"seal outside", tab.sealOutsideToggle(), &sealsOf(m).sealOutside, false},
      {"card on pages", tab.cardOnPagesToggle(), &settingsOf(m).cardOnPages, false},
      {"hot keys", tab.hotKeysToggle(), &settingsOf(m).hotKeys, true},
      {"ask thesis", tab.askThesisToggle(), &settingsOf(m).askThesis, false},
      {"session", tab.sessionToggle(), &settingsOf(m).sessionHUD, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.toggle->control()->isChecked(), row.initially) << row.name;
    EXPECT_TRUE(row.toggle->control()->isEnabled()) << row.name;
  }
  EXPECT_FALSE(tab.loginToggle()->control()->isChecked()) << "not registered";
  EXPECT_TRUE(tab.loginDetail()->isHidden());
  EXPECT_EQ(tab.stopPicker()->currentText().toStdString(), "No Shortcut");
  EXPECT_EQ(tab.endPicker()->currentText().toStdString(), "No Shortcut");
  EXPECT_FALSE(tab.notificationsSection()->pill());
  EXPECT_TRUE(tab.openSettingsButton()->isHidden());
  // Both delete buttons start hidden and appear at the end only because their own switches, "keep
  // looks" and "examine", were turned on in the loop.
  EXPECT_TRUE(tab.deleteLooksButton()->isHidden()) << "not kept and none listed";
  EXPECT_TRUE(tab.deletePulsesButton()->isHidden()) << "not monitoring";

  for (const auto& row : rows) {
    QTest::mouseClick(row.toggle->control(), Qt::LeftButton);
    // The change may end after the click: turning on notifications, for one, first asks for
    // permission.
    settle();
    EXPECT_EQ(**row.setting, !row.initially) << row.name;
    EXPECT_EQ(row.toggle->control()->isChecked(), !row.initially) << row.name << ": the switch follows the model";
  }
  // The menu bar and the hot keys start on, so reading false for them proves that a value was
  // written and the default no longer applies.
  const SavedState stored(*defaults);
  EXPECT_FALSE(stored.menuBar());
  EXPECT_FALSE(stored.hotKeys());
  EXPECT_TRUE(stored.notify());
  EXPECT_TRUE(stored.keepLooks());
  EXPECT_TRUE(stored.sessionHUD());
  EXPECT_FALSE(tab.deleteLooksButton()->isHidden()) << "shown while looks are kept";
  EXPECT_FALSE(tab.deletePulsesButton()->isHidden()) << "shown while monitoring";
}

TEST_F(NotificationsTabTest, TheLoginSwitchFollowsTheDesktopAndShowsItsFailures) {
  // Set before the tab is built, which reads the status while it is being constructed.
  login->status = Status::requiresApproval;
  AppModel& m = build();
  NotificationsTab tab(dayOf(m), positionsOf(m), sealsOf(m), notesOf(m), settingsOf(m));
  EXPECT_TRUE(tab.loginToggle()->control()->isChecked()) << "waiting for approval counts as on";
  EXPECT_EQ(tab.loginDetail()->text().toStdString(),
            "Allow Vornacle to open at login in your desktop's startup applications settings.");

  // Off: unregistered, then on again where the desktop takes it at once.
  login->registered = Status::enabled;
  // The switch counts as on while approval is pending, so the first click unregisters. The status
  // becomes notRegistered, and with it the approval hint goes.
  QTest::mouseClick(tab.loginToggle()->control(), Qt::LeftButton);
  EXPECT_EQ(login->unregisters, 1);
  EXPECT_FALSE(tab.loginToggle()->control()->isChecked());
  EXPECT_TRUE(tab.loginDetail()->isHidden());
  QTest::mouseClick(tab.loginToggle()->control(), Qt::LeftButton);
  EXPECT_EQ(login->registers, 1);
  EXPECT_TRUE(tab.loginToggle()->control()->isChecked());

  // A failed unregistration: the text shows and the switch keeps the status reported.
  login->failure = "The autostart folder is read-only";
  // The click itself flips the control, but the fake throws and the status stays enabled. The tab
  // has to set the switch back to what the desktop reports instead of leaving it where the click
  // put it.
  QTest::mouseClick(tab.loginToggle()->control(), Qt::LeftButton);
  EXPECT_TRUE(tab.loginToggle()->control()->isChecked()) << "still registered";
  EXPECT_FALSE(tab.loginDetail()->isHidden());
  EXPECT_EQ(tab.loginDetail()->text().toStdString(), "The autostart folder is read-only");
  EXPECT_EQ(tab.loginFailure(), login->failure);

  // Coming on screen again reads only the status; the next success clears the text.
  tab.readLogin();
  EXPECT_EQ(tab.loginDetail()->text().toStdString(), "The autostart folder is read-only");
  login->failure.reset();
  QTest::mouseClick(tab.loginToggle()->control(), Qt::LeftButton);
  EXPECT_FALSE(tab.loginToggle()->control()->isChecked());
  EXPECT_TRUE(tab.loginDetail()->isHidden());
  EXPECT_FALSE(tab.loginFailure());
}

TEST_F(NotificationsTabTest, RefusedNotificationsSwitchBackOffAndOfferTheDesktopsSettings) {
  // Decides the answer to the permission question, so it has to be in place before the click that
  // asks.
  Notifier::shared().setAsker([] { return Notifier::Permission::denied; });
  AppModel& m = build();
  NotificationsTab tab(dayOf(m), positionsOf(m), sealsOf(m), notesOf(m), settingsOf(m));
  // isVisible is true only if the parents are on screen as well, so this test shows the tab. The
  // tests that ask isHidden can do without it.
  tab.show();
  QTest::mouseClick(tab.notifyToggle()->control(), Qt::LeftButton);
  // The answer comes after the click. First the refusal is recorded, then the setting and the
  // switch must both be back at off.
  until([&] { return *settingsOf(m).notifyDenied; });
  settle();
  EXPECT_FALSE(*settingsOf(m).notify);
  EXPECT_FALSE(tab.notifyToggle()->control()->isChecked());
  ASSERT_TRUE(tab.notificationsSection()->pill());
  EXPECT_EQ(tab.notificationsSection()->pill()->text().toStdString(), "No notification service");
  EXPECT_TRUE(tab.notificationsSection()->pill()->isVisible()) << "a header redrawn on screen shows";
  EXPECT_TRUE(tab.openSettingsButton()->isVisible());
  QTest::mouseClick(tab.openSettingsButton(), Qt::LeftButton);
  EXPECT_EQ(settingsOpened, 1);
  // A desktop without a place for notification settings gets no button that does nothing.
  {
    // Empties the function and keeps the old one in a single step. The second tab is built while
    // it is empty, so it sees a desktop with no settings to open, although the refusal still
    // stands.
    const auto opener = std::exchange(NotificationsTab::notificationSettings(), nullptr);
    NotificationsTab bare(dayOf(m), positionsOf(m), sealsOf(m), notesOf(m), settingsOf(m));
    bare.show();
    EXPECT_FALSE(bare.openSettingsButton()->isVisible());
    NotificationsTab::notificationSettings() = opener;
  }

  // Allowed now: switching on keeps it on and the pill and the button go.
  Notifier::shared().setAsker([] { return Notifier::Permission::granted; });
  // An earlier refusal is not final: switching on asks again, and the new answer replaces the old
  // one.
  QTest::mouseClick(tab.notifyToggle()->control(), Qt::LeftButton);
  until([&] { return !*settingsOf(m).notifyDenied; });
  settle();
  EXPECT_TRUE(*settingsOf(m).notify);
  EXPECT_TRUE(tab.notifyToggle()->control()->isChecked());
  EXPECT_FALSE(tab.notificationsSection()->pill());
  EXPECT_TRUE(tab.openSettingsButton()->isHidden());
}

TEST_F(NotificationsTabTest, DeletingCheckedTokensAsksFirstAndCancellingKeepsThem) {
  AppModel& m = build();
  const Look look("look-1", AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa"), kNow - 600,
                  Look::Source::copied, std::nullopt, std::nullopt, {}, std::nullopt);
  // The token goes into the look book and into the list the model publishes, because the deletion
  // has to empty both and the test checks them separately.
  positionsOf(m).lookBook->merge({look});
  positionsOf(m).lookList = std::vector<Look>{look};
  NotificationsTab tab(dayOf(m), positionsOf(m), sealsOf(m), notesOf(m), settingsOf(m));
  ASSERT_FALSE(tab.deleteLooksButton()->isHidden()) << "not kept, but the list still holds a token";

  QTest::mouseClick(tab.deleteLooksButton(), Qt::LeftButton);
  // The click returns while the question is still open, so the dialog doesn't block and can be
  // answered from here. confirmation is null when none is open.
  ASSERT_TRUE(tab.confirmation());
  EXPECT_EQ(tab.confirmation()->text().toStdString(), "Delete the list of checked tokens?");
  EXPECT_EQ(tab.confirmation()->informativeText().toStdString(), "This can't be undone.");
  tab.confirmation()->button(QMessageBox::Cancel)->click();
  // The dialog goes away only after events have run, so the null check has to wait for this.
  settle();
  EXPECT_FALSE(tab.confirmation());
  EXPECT_EQ(positionsOf(m).lookBook->all(kNow).size(), 1u) << "cancelled: nothing deleted";
  EXPECT_EQ(positionsOf(m).lookList->size(), 1u);

  // Asks a second time from the start: the cancelled dialog is gone, and a new one has to come up.
  QTest::mouseClick(tab.deleteLooksButton(), Qt::LeftButton);
  ASSERT_TRUE(tab.confirmation());
  auto* erase = dialogButton(tab.confirmation(), "Delete All");
  ASSERT_TRUE(erase);
  erase->click();
  // The deletion ends some time after the click. The list is waited for first, then the book and
  // the button are checked.
  until([&] { return positionsOf(m).lookList->empty(); });
  settle();
  EXPECT_FALSE(tab.confirmation());
  EXPECT_TRUE(positionsOf(m).lookBook->all(kNow).empty());
  EXPECT_TRUE(tab.deleteLooksButton()->isHidden()) << "not kept and now empty";
}

TEST_F(NotificationsTabTest, DeletingTheSignsRemovesTheirLogAndTheButtonStaysWhileMonitoring) {
  AppModel& m = build();
  // Monitoring stays on through the whole test, so the button is visible from the start and has to
  // remain after the deletion. The button for checked tokens differs: it goes once the list is
  // empty and looks aren't kept.
  dayOf(m).examine = true;
  settle();
  const auto file = folders_ / "pulse-v1.jsonl";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the tab is built.
  std::ofstream(file) << "{\"kind\":\"unknown\"}\n";
  NotificationsTab tab(dayOf(m), positionsOf(m), sealsOf(m), notesOf(m), settingsOf(m));
  ASSERT_FALSE(tab.deletePulsesButton()->isHidden());

  QTest::mouseClick(tab.deletePulsesButton(), Qt::LeftButton);
  ASSERT_TRUE(tab.confirmation());
  EXPECT_EQ(tab.confirmation()->text().toStdString(), "Delete your trading signals?");
  tab.confirmation()->button(QMessageBox::Cancel)->click();
  settle();
  EXPECT_TRUE(std::filesystem::exists(file)) << "cancelled: nothing deleted";

  QTest::mouseClick(tab.deletePulsesButton(), Qt::LeftButton);
  ASSERT_TRUE(tab.confirmation());
  dialogButton(tab.confirmation(), "Delete All")->click();
  // The file is removed after the click returns, so its absence is waited for and not checked at
  // once.
  until([&] { return !std::filesystem::exists(file); });
  settle();
  EXPECT_FALSE(tab.deletePulsesButton()->isHidden()) << "still monitoring";
}

TEST_F(NotificationsTabTest, PickersOfferTheListedShortcutsAndKeepASavedOneTheListLacks) {
  // Saved before the model is built, so the model starts with a shortcut that the list set below
  // doesn't contain.
  SavedState(*defaults).setStopShortcut(std::string("Gone"));
  listed = {"Close Apps", "Focus On"};
  AppModel& m = build();
  NotificationsTab tab(dayOf(m), positionsOf(m), sealsOf(m), notesOf(m), settingsOf(m));
  // The list is not loaded by building the tab. Until loadShortcuts is called, the picker holds
  // only the empty choice and the saved name.
  EXPECT_EQ(items(tab.stopPicker()), (QStringList{"No Shortcut", "Gone"})) << "before the list came";
  EXPECT_EQ(tab.stopPicker()->currentText(), "Gone");

  tab.loadShortcuts();
  // The names arrive later, so the test waits for them before it reads the pickers.
  until([&] { return !tab.shortcuts().empty(); });
  EXPECT_EQ(items(tab.stopPicker()), (QStringList{"No Shortcut", "Close Apps", "Focus On", "Gone"}));
  EXPECT_EQ(tab.stopPicker()->currentText(), "Gone");
  // Nothing is saved for this picker, so "Gone" must not show up here: the extra item belongs to
  // the picker whose choice it is.
  EXPECT_EQ(items(tab.endPicker()), (QStringList{"No Shortcut", "Close Apps", "Focus On"}));
  EXPECT_EQ(tab.endPicker()->currentText(), "No Shortcut");

  tab.stopPicker()->setFocus();
  // Up moves from "Gone", the fourth item, to "Focus On", the third. The choice is stored in the
  // model and the items are rebuilt, and "Gone" drops out because nothing refers to it any more.
  QTest::keyClick(tab.stopPicker(), Qt::Key_Up);
  EXPECT_EQ(*dayOf(m).stopShortcut, std::optional<std::string>("Focus On"));
  EXPECT_EQ(items(tab.stopPicker()), (QStringList{"No Shortcut", "Close Apps", "Focus On"}));
  EXPECT_EQ(tab.stopPicker()->currentText(), "Focus On");

  // Two more steps lead from the third item over "Close Apps" to "No Shortcut", which must clear
  // the value in the model and in the store instead of saving its text as a name.
  QTest::keyClick(tab.stopPicker(), Qt::Key_Up);
  QTest::keyClick(tab.stopPicker(), Qt::Key_Up);
  EXPECT_FALSE(dayOf(m).stopShortcut->has_value()) << "No Shortcut stands for none";
  EXPECT_FALSE(SavedState(*defaults).stopShortcut());

  tab.endPicker()->setFocus();
  // One step down from "No Shortcut" reaches the first listed name, which shows that the second
  // picker writes to a setting of its own.
  QTest::keyClick(tab.endPicker(), Qt::Key_Down);
  EXPECT_EQ(SavedState(*defaults).endShortcut(), std::optional<std::string>("Close Apps"));
}

}  // namespace notifications_tab_tests
}  // namespace
}  // namespace qx::app
