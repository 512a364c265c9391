// What the window says about the settings file: a damaged file set aside as the program
// starts, and changes that cannot be saved.
#include <QAbstractButton>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Foundation/AtomicFile.h"
#include "Shell/MainWindow.h"
#include "Shell/SettingsBanner.h"
#include "support/StoreFiles.h"

namespace qx::app {
namespace {

class SettingsNoticeTest : public ModelHarness {
 protected:
  std::filesystem::path config() const { return folders_ / "config"; }
  /// The model over the settings file in `config()`, read as the program reads it: before
  /// the model exists.
  AppModel& buildOverFile() {
    defaults = std::make_shared<Defaults>(config());
    return build();
  }
  std::vector<ProblemLog::Entry> settingsProblems() const {
    std::vector<ProblemLog::Entry> out;
    for (const auto& entry : model->problems.entries())
      if (entry.area == "settings") out.push_back(entry);
    return out;
  }
};

TEST_F(SettingsNoticeTest, ADamagedFileIsToldInTheWindowWithWhereItWasKept) {
  const std::string good = R"({"wallets":{"string":"[]"},"menuBar":{"bool":false}})";
  for (const auto& bad : ::qx::test::badFiles()) {
    if (std::string_view(bad.name) == "nested too deep") continue;  // read in part: its own case
    SCOPED_TRACE(bad.name);
    std::filesystem::remove_all(config());
    std::filesystem::remove(folders_ / "problems.json");
    std::filesystem::create_directories(config());
    bad.make(config() / "settings.json", good);
    AppModel& m = buildOverFile();
    auto owned = std::make_unique<MainWindow>(m);
    MainWindow& window = *owned;
    settle();

    const auto kept = config() / "settings.json.unreadable";
    ASSERT_TRUE(std::filesystem::exists(kept));
    SettingsBanner* banner = window.settingsBanner();
    EXPECT_TRUE(banner->isVisibleTo(&window));
    EXPECT_NE(banner->text().toStdString().find(kept.string()), std::string::npos) << banner->text().toStdString();
    const auto noted = settingsProblems();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_NE(noted[0].message.find("settings.json.unreadable"), std::string::npos) << noted[0].message;

    // Closed by the trader, it stays closed.
    banner->closeButton()->click();
    EXPECT_FALSE(banner->isVisibleTo(&window));
    m.menuBar = !*m.menuBar;
    settle();
    EXPECT_FALSE(banner->isVisibleTo(&window));
    owned.reset();
    model.reset();
  }
}

TEST_F(SettingsNoticeTest, AFileThatReadsWellSaysNothing) {
  std::filesystem::create_directories(config());
  AtomicFile::write(config() / "settings.json", R"({"menuBar":{"bool":false}})");
  AppModel& m = buildOverFile();
  MainWindow window(m);
  settle();
  EXPECT_FALSE(window.settingsBanner()->isVisibleTo(&window));
  EXPECT_FALSE(m.settingsNotice->has_value());
}

// A full disk: the window says so once, every later change tries the whole file again, and
// the first write that goes through saves them all and takes the notice away.
TEST_F(SettingsNoticeTest, AFailedWriteIsShownOnceUntilAWriteGoesThrough) {
  AppModel& m = buildOverFile();
  MainWindow window(m);
  SettingsBanner* banner = window.settingsBanner();
  settle();
  EXPECT_FALSE(banner->isVisibleTo(&window));

  ::qx::test::blockFolder(config());
  m.askTags = true;
  settle();
  ASSERT_TRUE(m.settingsNotice->has_value());
  EXPECT_EQ((*m.settingsNotice)->kind, AppModel::SettingsNotice::Kind::unsaved);
  EXPECT_TRUE(banner->isVisibleTo(&window));
  EXPECT_EQ(settingsProblems().size(), 1u);

  banner->closeButton()->click();
  m.notify = true;
  m.blockSites = true;
  settle();
  EXPECT_FALSE(banner->isVisibleTo(&window)) << "told once while the writes keep failing";
  EXPECT_EQ(settingsProblems().size(), 1u);

  std::filesystem::remove(config());
  m.gate = true;
  settle();
  const Defaults reread(config());
  EXPECT_EQ(reread.boolean("askTags"), true) << "the change made while the disk was full is saved";
  EXPECT_EQ(reread.boolean("notify"), true);
  EXPECT_EQ(reread.boolean("gate"), true);

  // Failing again after a good write is news again; a good write then clears it.
  ::qx::test::blockFolder(config());
  m.gate = false;
  settle();
  EXPECT_TRUE(banner->isVisibleTo(&window));
  std::filesystem::remove(config());
  m.gate = true;
  settle();
  EXPECT_FALSE(banner->isVisibleTo(&window));
  EXPECT_FALSE(m.settingsNotice->has_value());
}

TEST(SettingsNoticeAfter, ASaveThatWorksAgainClearsOnlyTheNoticeAboutSaving) {
  using Kind = Defaults::Notice::Kind;
  const AppModel::SettingsNotice unsaved{AppModel::SettingsNotice::Kind::unsaved, "x"};
  const AppModel::SettingsNotice unreadable{AppModel::SettingsNotice::Kind::unreadable, "y"};
  const Defaults::Notice again{Kind::writtenAgain, "", std::nullopt};
  EXPECT_EQ(AppModel::settingsNoticeAfter(again, unsaved), std::nullopt);
  EXPECT_EQ(AppModel::settingsNoticeAfter(again, unreadable), unreadable);
  EXPECT_EQ(AppModel::settingsNoticeAfter(again, std::nullopt), std::nullopt);
  const auto kept = AppModel::settingsNoticeAfter({Kind::partlyRead, "", std::filesystem::path("/c/settings.json.unreadable")}, {});
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->text.find("/c/settings.json.unreadable"), std::string::npos);
}

}  // namespace
}  // namespace qx::app
