// The settings window's Browsers tab: the wallet gate with its weekly override stepper, and
// the browsers found and connected through their native-messaging manifests.
#include "Settings/BrowsersTab.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/Day/DayModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Settings/NotificationsTab.h"

#include <gtest/gtest.h>

#include <QTest>

#include <fstream>

#include "App/ModelHarness.h"
#include "Foundation/AtomicFile.h"
#include "Model/Gate/GateModel.h"
#include "Model/ModelGround.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "SavedState/SavedState.h"
#include "Settings/SettingsWindow.h"
#include "Shell/ModelPages.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {
namespace browsers_tab_tests {

/// kNow is a Thursday; the next week starts on Monday 2026-06-01 00:00 UTC.
constexpr Date kMonday = 1'780'272'000;
// The detail line shown while no raise is waiting. The tests below compare against it to tell that
// a raise was never made, was dropped, or has come into force.
const std::string kGeneral = "Lowering takes effect right away; raising it starts next Monday.";

TEST(BrowsersTabRules, TheBudgetLineNamesAWaitingRaiseAndItsMonday) {
  // A budget of 2 with no raise gives the general line. The same budget with a raise to 3 gives
  // the raise and its day instead.
  EXPECT_EQ(BrowsersTabRules::budgetDetail({2, std::nullopt}, Calendar::utc()), kGeneral);
  // kMonday is midnight in UTC, so the calendar matters: west of UTC the same instant still falls
  // on Sunday, May 31.
  EXPECT_EQ(BrowsersTabRules::budgetDetail({2, BudgetRaise{3, kMonday}}, Calendar::utc()), "3 from Monday, Jun 1");
}

// Fixture for a Browsers tab over a model whose native hosts are built on a temporary folder, so
// connecting a browser here does not depend on the browsers installed on the machine running the
// tests.
class BrowsersTabTest : public ModelHarness {
 protected:
  // Takes the harness's usual setup and replaces only its native hosts before building. A test
  // calls this first, because hosts() reads them back from the built model.
  AppModel& buildWithHosts() {
    AppSetup withHosts = setup();
    withHosts.nativeHosts = NativeHosts(support.path(), "/opt/quarvenix/libexec/quarvenix-host",
                                        "abcdefghijklmnopabcdefghijklmnop");
    build(std::move(withHosts));
    return *model;
  }
  // Dereferences the setup's optional hosts, so it holds only for a model made by
  // buildWithHosts().
  const NativeHosts& hosts() const { return *groundOf(*model).setup().nativeHosts; }
  static const NativeHosts::Browser& browser(const std::string& name) {
    for (const auto& listed : NativeHosts::browsers())
      if (listed.name == name) return listed;
    // A misspelled name ends the test here instead of passing for a browser that was not found.
    throw std::invalid_argument(name);
  }
  // Reads the label on screen, not the model, so a tab that missed a change shows up as a wrong
  // value.
  static std::string value(BrowsersTab& tab) { return tab.budgetValue()->text().toStdString(); }
  static std::string detail(BrowsersTab& tab) { return tab.budgetDetail()->text().toStdString(); }

  ::qx::test::TempDir support;
};

TEST_F(BrowsersTabTest, WithTheGateOffTheStepperIsDisabledButShowsTheBudget) {
  AppModel& m = buildWithHosts();
  BrowsersTab tab(publishedOf(m), gateOf(m));
  EXPECT_FALSE(tab.blockSitesToggle()->control()->isChecked()) << "nothing stored: off";
  EXPECT_FALSE(tab.gateToggle()->control()->isChecked());
  ASSERT_TRUE(tab.gateSection()->pill());
  EXPECT_EQ(tab.gateSection()->pill()->text().toStdString(), "Off");
  EXPECT_EQ(value(tab), "2");
  EXPECT_EQ(detail(tab), kGeneral);
  EXPECT_FALSE(tab.budgetUp()->isEnabled());
  EXPECT_FALSE(tab.budgetDown()->isEnabled());

  QTest::mouseClick(tab.gateToggle()->control(), Qt::LeftButton);
  QTest::mouseClick(tab.blockSitesToggle()->control(), Qt::LeftButton);
  EXPECT_TRUE(*gateOf(m).gate);
  // A second SavedState over the same defaults reads what was stored, apart from the value the
  // model holds in memory.
  EXPECT_TRUE(SavedState(*defaults).gate());
  EXPECT_TRUE(SavedState(*defaults).blockSites());
  EXPECT_FALSE(tab.gateSection()->pill()) << "the pill goes at once";
  EXPECT_TRUE(tab.budgetUp()->isEnabled());
  EXPECT_TRUE(tab.budgetDown()->isEnabled());

  // Switched off again while the tab is on screen: the header comes back with its pill.
  tab.show();
  QTest::mouseClick(tab.gateToggle()->control(), Qt::LeftButton);
  ASSERT_TRUE(tab.gateSection()->pill());
  // Qt leaves a child added to a visible parent hidden until it is shown, so a pill made again on
  // a shown tab could exist without being seen.
  EXPECT_TRUE(tab.gateSection()->pill()->isVisible());
  EXPECT_FALSE(tab.budgetUp()->isEnabled());
}

TEST_F(BrowsersTabTest, RaisingWaitsForMondayOneStepAboveTheBudgetAndLoweringIsAtOnce) {
  AppModel& m = buildWithHosts();
  // Set before the tab is built, so the stepper is enabled from the start; a disabled button would
  // ignore the clicks below.
  gateOf(m).gate = true;
  BrowsersTab tab(publishedOf(m), gateOf(m));

  QTest::mouseClick(tab.budgetUp(), Qt::LeftButton);
  EXPECT_EQ(value(tab), "2") << "the budget in force stays";
  EXPECT_EQ(detail(tab), "3 from Monday, Jun 1");
  QTest::mouseClick(tab.budgetUp(), Qt::LeftButton);
  EXPECT_EQ(value(tab), "2");
  EXPECT_EQ(detail(tab), "3 from Monday, Jun 1") << "pressed again: the same raise, not 4";
  EXPECT_EQ(SavedState(*defaults).budgetRaise(), (BudgetRaise{3, kMonday}));
  // Both presses count, even the second, which left the raise as it was.
  EXPECT_EQ(*gateOf(m).budgetTick, 2);

  QTest::mouseClick(tab.budgetDown(), Qt::LeftButton);
  EXPECT_EQ(value(tab), "1") << "lowering takes effect at once";
  EXPECT_EQ(detail(tab), kGeneral);
  EXPECT_FALSE(SavedState(*defaults).budgetRaise()) << "and drops the raise";

  // A raise shows as the budget once the model's clock reaches its Monday.
  QTest::mouseClick(tab.budgetUp(), Qt::LeftButton);
  // The new raise counts from the lowered budget, 1 + 1 = 2, and not from the dropped raise to 3.
  EXPECT_EQ(detail(tab), "2 from Monday, Jun 1");
  // The clock is put exactly on the raise's start, so the raise must hold from that very second
  // and not only after it.
  tickClock(m, kMonday);
  EXPECT_EQ(value(tab), "2");
  EXPECT_EQ(detail(tab), kGeneral);
}

TEST_F(BrowsersTabTest, TheStepperStopsAtTenAndAtZero) {
  AppModel& m = buildWithHosts();
  gateOf(m).gate = true;
  // Stored before the tab exists, so the tab must read it while being built. The change to 0 below
  // goes through the gate model instead and must reach a tab already standing.
  groundOf(m).saved->setOverrideBudget(10);
  BrowsersTab tab(publishedOf(m), gateOf(m));
  EXPECT_EQ(value(tab), "10");
  EXPECT_FALSE(tab.budgetUp()->isEnabled());
  EXPECT_TRUE(tab.budgetDown()->isEnabled());
  gateOf(m).setOverrideBudget(0);
  EXPECT_EQ(value(tab), "0");
  EXPECT_TRUE(tab.budgetUp()->isEnabled());
  EXPECT_FALSE(tab.budgetDown()->isEnabled());
}

TEST_F(BrowsersTabTest, OnlyBrowsersWhoseFolderIsThereAreListed) {
  AppModel& m = buildWithHosts();
  BrowsersTab tab(publishedOf(m), gateOf(m));
  tab.show();
  EXPECT_TRUE(tab.browserRows().empty());
  ASSERT_TRUE(tab.noneFound());
  EXPECT_TRUE(tab.noneFound()->isVisible());
  EXPECT_EQ(tab.noneFound()->text().toStdString(), "None of these browsers were found on this computer.");

  std::filesystem::create_directories(hosts().folder(browser("Brave")));
  // A plain file where a browser's folder goes counts too.
  std::filesystem::create_directories(hosts().folder(browser("Edge")).parent_path());
  // The stream does not create folders, hence the parent made just before. As a temporary it
  // closes at the end of the statement, leaving an empty file.
  std::ofstream(hosts().folder(browser("Edge"))) << "";
  // Both entries appeared after the tab was built, so the list has to be read again.
  tab.rebuildBrowsers();
  ASSERT_EQ(tab.browserRows().size(), 2u);
  EXPECT_EQ(tab.browserRows()[0].second->title()->text().toStdString(), "Connect Brave");
  EXPECT_EQ(tab.browserRows()[1].second->title()->text().toStdString(), "Connect Edge");
  EXPECT_FALSE(tab.browserRows()[0].second->control()->isChecked());
  EXPECT_TRUE(tab.browserRows()[0].second->isVisible()) << "rows built while the tab is on screen show";
  EXPECT_FALSE(tab.noneFound());
}

TEST_F(BrowsersTabTest, ConnectingWritesTheManifestAndTheSwitchFollowsTheFile) {
  AppModel& m = buildWithHosts();
  const auto& chrome = browser("Chrome");
  std::filesystem::create_directories(hosts().folder(chrome));
  BrowsersTab tab(publishedOf(m), gateOf(m));
  ASSERT_EQ(tab.browserRows().size(), 1u);
  // Good only until the next rebuild of the rows, after which it is fetched again.
  auto* toggle = tab.browserRows()[0].second;
  const auto manifest = hosts().manifest(chrome);
  // Connecting therefore has to create the folder as well as the file.
  ASSERT_FALSE(std::filesystem::exists(manifest.parent_path())) << "no NativeMessagingHosts folder yet";

  QTest::mouseClick(toggle->control(), Qt::LeftButton);
  EXPECT_TRUE(toggle->control()->isChecked());
  EXPECT_EQ(AtomicFile::read(manifest), hosts().contents());
  EXPECT_EQ(tab.hostsTick(), 1);

  // Removed outside the app: off the next time the rows are built.
  std::filesystem::remove(manifest);
  // The rebuild reads the state from the disk: with the manifest gone, the switch must not keep
  // its earlier position.
  tab.rebuildBrowsers();
  toggle = tab.browserRows()[0].second;
  EXPECT_FALSE(toggle->control()->isChecked());

  QTest::mouseClick(toggle->control(), Qt::LeftButton);
  ASSERT_TRUE(std::filesystem::exists(manifest));
  QTest::mouseClick(toggle->control(), Qt::LeftButton);
  EXPECT_FALSE(std::filesystem::exists(manifest)) << "disconnected";
  EXPECT_FALSE(toggle->control()->isChecked());

  // A connection that cannot be written shows off again, without a message.
  std::filesystem::remove_all(manifest.parent_path());
  // A plain file now holds the folder's path, so no manifest can be created beneath it. The real
  // folder had to go first, since a stream cannot open a path that is a folder.
  std::ofstream(manifest.parent_path()) << "not a folder";
  QTest::mouseClick(toggle->control(), Qt::LeftButton);
  EXPECT_FALSE(toggle->control()->isChecked());
  // One for each click: connected, connected again, disconnected, and the attempt that failed. The
  // rebuild in between adds nothing.
  EXPECT_EQ(tab.hostsTick(), 4);
}

TEST_F(BrowsersTabTest, TheSettingsWindowHoldsTheNotificationsAndBrowsersTabs) {
  AppModel& m = buildWithHosts();
  SettingsWindow window(settingsOf(m), ModelSettingsTabs(m), 640, true);
  window.showTab("browsers");
  EXPECT_EQ(window.currentTab(), "browsers");
  ASSERT_TRUE(window.browsersTab());
  ASSERT_TRUE(window.notificationsTab());
  EXPECT_EQ(window.browsersTab()->height(), 680);
  // Notifications is not the current tab here, yet it must already be built and have the same
  // height.
  EXPECT_EQ(window.notificationsTab()->height(), 680);
}

}  // namespace browsers_tab_tests
}  // namespace
}  // namespace qx::app
