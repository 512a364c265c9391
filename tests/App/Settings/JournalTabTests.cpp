// The settings window's Journal tab: the outcome texts, the switches, choosing the folder
// (and cancelling), and "Export All Days" with what it shows after each run.
#include "Settings/JournalTab.h"

#include <gtest/gtest.h>

#include <QTest>

#include "App/JournalFixtures.h"
#include "App/ModelHarness.h"
#include "Model/Day/DayModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "SavedState/SavedState.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"

namespace qx::app {
namespace {
namespace journal_tab_tests {

// The result has two layers. An empty outer value means nothing has run yet and gives no text; an
// empty inner value means the run failed; otherwise the number counts the pages written. The
// second row therefore spells out the inner type, since a plain nullopt would be the outer one.
TEST(JournalTabRules, OutcomeTexts) {
  struct Case {
    JournalTabRules::Result result;
    std::string text;
  };
  const std::vector<Case> cases{
      {std::nullopt, ""},
      {std::optional<long long>{}, "Vornacle can't write to this folder."},
      {std::optional<long long>{0}, "All pages were already up to date."},
      {std::optional<long long>{1}, "Vornacle wrote 1 page."},
      {std::optional<long long>{3}, "Vornacle wrote 3 pages."},
  };
  for (const auto& c : cases) EXPECT_EQ(JournalTabRules::outcome(c.result), c.text);
}

// The folder chooser is one function shared by the whole process. It is saved when the fixture is
// constructed and put back in TearDown, because a replacement may hold references to the locals of
// a finished test.
class JournalTabTest : public ModelHarness {
 protected:
  void TearDown() override {
    JournalTab::chooser() = saved_;
    ModelHarness::TearDown();
  }
  // Treats a hidden label as empty, whatever text it may still hold.
  std::string shown(JournalTab& tab) { return tab.outcomeText()->isHidden() ? "" : tab.outcomeText()->text().toStdString(); }
  JournalTab::Chooser saved_ = JournalTab::chooser();
  ::qx::test::TempDir journal;
};

TEST_F(JournalTabTest, WithoutAFolderTheSectionSaysSoAndNothingExports) {
  AppModel& m = build();
  // With a report published, the absent folder is the only thing left that can keep the export
  // button disabled.
  publishedOf(m).review = std::make_shared<const Review>(journalReview(1));
  JournalTab tab(publishedOf(m), dayOf(m), journalOf(m), settingsOf(m));
  ASSERT_TRUE(tab.journalSection()->pill());
  EXPECT_EQ(tab.journalSection()->pill()->text().toStdString(), "No folder");
  EXPECT_EQ(tab.folderText()->path().toStdString(), "No folder");
  EXPECT_FALSE(tab.exportButton()->isEnabled());
  EXPECT_FALSE(tab.daysToggle()->control()->isChecked()) << "nothing stored: off";
  EXPECT_FALSE(tab.autoToggle()->control()->isChecked());

  QTest::mouseClick(tab.daysToggle()->control(), Qt::LeftButton);
  QTest::mouseClick(tab.autoToggle()->control(), Qt::LeftButton);
  EXPECT_TRUE(*dayOf(m).logDays);
  EXPECT_TRUE(*journalOf(m).journalAuto);
  // A fresh SavedState reads the stored value itself, where the two lines before it read only the
  // models.
  EXPECT_TRUE(SavedState(*defaults).journalAuto());
  EXPECT_TRUE(tab.autoToggle()->control()->isChecked());
}

TEST_F(JournalTabTest, ChoosingAFolderStoresItAndCancellingKeepsIt) {
  AppModel& m = build();
  publishedOf(m).review = std::make_shared<const Review>(journalReview(1));
  JournalTab tab(publishedOf(m), dayOf(m), journalOf(m), settingsOf(m));
  // Replaced after the tab was built, which works because the tab asks for the chooser at the
  // moment of the click.
  JournalTab::chooser() = [&](QWidget*) { return std::optional(journal.path()); };
  QTest::mouseClick(tab.chooseButton(), Qt::LeftButton);
  ASSERT_TRUE(journalOf(m).journalFolder->has_value());
  EXPECT_EQ(**journalOf(m).journalFolder, journal.path());
  const auto bookmark = SavedState(*defaults).journalBookmark();
  ASSERT_TRUE(bookmark);
  // The bookmark holds the plain bytes of the path, so it can be compared as a string.
  EXPECT_EQ(std::string(bookmark->begin(), bookmark->end()), journal.path().string());
  EXPECT_FALSE(tab.journalSection()->pill() && tab.journalSection()->pill()->isVisible() &&
               tab.journalSection()->pill()->text() == "No folder");
  EXPECT_EQ(tab.folderText()->path().toStdString(), journal.path().string());
  EXPECT_TRUE(tab.exportButton()->isEnabled());

  // An empty optional is how the chooser reports a cancelled dialog.
  JournalTab::chooser() = [](QWidget*) { return std::optional<std::filesystem::path>(); };
  QTest::mouseClick(tab.chooseButton(), Qt::LeftButton);
  EXPECT_EQ(**journalOf(m).journalFolder, journal.path()) << "cancelled: unchanged";
}

// The runs share one folder and depend on their order: the first writes a page for each of the 3
// days, the second finds nothing to change, and the third meets a folder that no longer exists and
// must report it instead of creating it.
TEST_F(JournalTabTest, ExportAllDaysShowsWhatEachRunDid) {
  AppModel& m = build();
  publishedOf(m).review = std::make_shared<const Review>(journalReview(3));
  journalOf(m).journalFolder = journal.path();
  JournalTab tab(publishedOf(m), dayOf(m), journalOf(m), settingsOf(m));
  EXPECT_EQ(shown(tab), "");
  QTest::mouseClick(tab.exportButton(), Qt::LeftButton);
  settle();
  EXPECT_NE(shown(tab).find("Vornacle wrote 3 pages."), std::string::npos) << shown(tab);
  QTest::mouseClick(tab.exportButton(), Qt::LeftButton);
  settle();
  EXPECT_NE(shown(tab).find("All pages were already up to date."), std::string::npos) << shown(tab);

  std::filesystem::remove_all(journal.path());
  QTest::mouseClick(tab.exportButton(), Qt::LeftButton);
  settle();
  // Compared as a whole, while the two successful runs only have to contain their sentence.
  EXPECT_EQ(shown(tab), "Vornacle can't write to this folder.");
}

TEST_F(JournalTabTest, TheSampleOrNoReportCannotExport) {
  // Stored before the model is built, so it starts as the sample trader. Folder and report are
  // both set below, which leaves the wallets as the only bar to exporting.
  storeWallets(Sample::wallets());
  AppModel& m = build();
  journalOf(m).journalFolder = journal.path();
  publishedOf(m).review = std::make_shared<const Review>(journalReview(1));
  JournalTab tab(publishedOf(m), dayOf(m), journalOf(m), settingsOf(m));
  EXPECT_FALSE(tab.exportButton()->isEnabled()) << "the sample trader";
  // The button follows the published values by itself: replacing the wallets enables it and
  // dropping the report disables it, with no click or settle between.
  publishedOf(m).wallets = {wallet(kAddress)};
  EXPECT_TRUE(tab.exportButton()->isEnabled());
  publishedOf(m).review = nullptr;
  EXPECT_FALSE(tab.exportButton()->isEnabled()) << "no report yet";
}

}  // namespace journal_tab_tests
}  // namespace
}  // namespace qx::app
