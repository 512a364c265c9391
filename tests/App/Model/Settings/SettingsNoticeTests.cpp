// What the window says about the settings file: a damaged file set aside as the program
// starts, and changes that cannot be saved.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "App/ModelHarness.h"
#include "Foundation/AtomicFile.h"
#include "Model/Gate/GateModel.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Shell/MainWindow.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/QuitGuard.h"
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
    for (const auto& entry : groundOf(*model).problems.entries())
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
    settingsOf(m).menuBar = !*settingsOf(m).menuBar;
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
  EXPECT_FALSE(settingsOf(m).settingsNotice->has_value());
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
  notesOf(m).askTags = true;
  settle();
  ASSERT_TRUE(settingsOf(m).settingsNotice->has_value());
  EXPECT_EQ((*settingsOf(m).settingsNotice)->kind, SettingsModel::SettingsNotice::Kind::unsaved);
  EXPECT_TRUE(banner->isVisibleTo(&window));
  EXPECT_EQ(settingsProblems().size(), 1u);

  banner->closeButton()->click();
  settingsOf(m).notify = true;
  gateOf(m).blockSites = true;
  settle();
  EXPECT_FALSE(banner->isVisibleTo(&window)) << "told once while the writes keep failing";
  EXPECT_EQ(settingsProblems().size(), 1u);

  std::filesystem::remove(config());
  gateOf(m).gate = true;
  settle();
  const Defaults reread(config());
  EXPECT_EQ(reread.boolean("askTags"), true) << "the change made while the disk was full is saved";
  EXPECT_EQ(reread.boolean("notify"), true);
  EXPECT_EQ(reread.boolean("gate"), true);

  // Failing again after a good write is news again; a good write then clears it.
  ::qx::test::blockFolder(config());
  gateOf(m).gate = false;
  settle();
  EXPECT_TRUE(banner->isVisibleTo(&window));
  std::filesystem::remove(config());
  gateOf(m).gate = true;
  settle();
  EXPECT_FALSE(banner->isVisibleTo(&window));
  EXPECT_FALSE(settingsOf(m).settingsNotice->has_value());
}

// The program's own quit, in its event loop and in a process of its own: while a settings
// change could not be written, each quit asks first. Cancel keeps the program running, a
// retry that fails asks again, Quit Anyway ends it.
TEST_F(SettingsNoticeTest, QuittingWhileSettingsChangesAreUnsavedAsksFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto quit = [&] {
    defaults = std::make_shared<Defaults>(config());
    QuarvenixApp app(setup());
    settle();
    ::qx::test::blockFolder(config());
    notesOf(app.model()).askTags = true;
    settle();
    const std::vector<QString> answers{"stay", "tryAgain", "quitAnyway"};
    std::vector<QString> texts;
    bool ranOnAfterStaying = false;
    QTimer answering;
    answering.setInterval(10);
    QObject::connect(&answering, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || texts.size() >= answers.size()) return;
      texts.push_back(box->text() + " " + box->informativeText());
      if (auto* button = box->findChild<QAbstractButton*>(answers[texts.size() - 1]))
        QTest::mouseClick(button, Qt::LeftButton);
      // After Cancel the program runs on, with no question up, until the next quit.
      if (texts.size() == 1)
        QTimer::singleShot(50, qApp, [&] {
          ranOnAfterStaying = QApplication::activeModalWidget() == nullptr;
          QCoreApplication::quit();
        });
    });
    answering.start();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QTimer::singleShot(20'000, qApp, [] { QCoreApplication::exit(99); });
    const int code = QCoreApplication::exec();
    const bool told = texts.size() == 3 && texts[0].startsWith("Some of your changes could not be saved.") &&
                      texts[0].contains("1 other setting") &&
                      texts[2].startsWith("Your settings still could not be saved.");
    if (!(code == 0 && ranOnAfterStaying && told)) {
      std::fprintf(stderr, "exit %d, ran on after staying %d, asked %zu times\n", code, ranOnAfterStaying ? 1 : 0, texts.size());
      for (const auto& text : texts) std::fprintf(stderr, "asked: %s\n", text.toUtf8().constData());
    }
    std::_Exit(code == 0 && ranOnAfterStaying && told ? 0 : 1);
  };
  EXPECT_EXIT(quit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsNoticeTest, TheQuitQuestionNamesWhatIsUnsavedAndTryAgainSavesIt) {
  AppModel& m = buildOverFile();
  settle();
  QuitGuard guard(m);
  EXPECT_TRUE(guard.mayQuit()) << "nothing held: no question";
  EXPECT_TRUE(settingsOf(m).unsavedSettings().empty());

  ::qx::test::blockFolder(config());
  notesOf(m).askTags = true;
  groundOf(m).saved->setWallets({wallet(kAddress)});
  groundOf(m).saved->setTripNotes({{"t1", TripNote::make({"Late"}, "mine")}});
  settle();
  EXPECT_EQ(settingsOf(m).unsavedSettings(), (std::vector<std::string>{"your wallets", "your trip notes", "1 other setting"}));
  EXPECT_FALSE(settingsOf(m).saveSettingsAgain()) << "the folder still refuses";

  // Once the disk takes writes again, Try Again saves everything held and lets the program go.
  std::filesystem::remove(config());
  std::vector<QString> asked;
  QTimer retrying;
  retrying.setInterval(10);
  QObject::connect(&retrying, &QTimer::timeout, [&] {
    QMessageBox* box = QuitGuard::shown();
    if (!box || !box->isVisible()) return;
    asked.push_back(box->informativeText());
    QTest::mouseClick(box->findChild<QAbstractButton*>("tryAgain"), Qt::LeftButton);
  });
  retrying.start();
  EXPECT_TRUE(guard.mayQuit());
  retrying.stop();
  ASSERT_EQ(asked.size(), 1u);
  for (const char* named : {"your wallets", "your trip notes", "1 other setting"})
    EXPECT_TRUE(asked[0].contains(named)) << asked[0].toStdString();
  EXPECT_TRUE(settingsOf(m).unsavedSettings().empty());
  Defaults reread(config());
  EXPECT_EQ(reread.boolean("askTags"), true);
  EXPECT_EQ(SavedState(reread).wallets().size(), 1u);
  EXPECT_EQ(SavedState(reread).tripNotes().size(), 1u);
}

TEST(SettingsNoticeAfter, ASaveThatWorksAgainClearsOnlyTheNoticeAboutSaving) {
  using Kind = Defaults::Notice::Kind;
  const SettingsModel::SettingsNotice unsaved{SettingsModel::SettingsNotice::Kind::unsaved, "x"};
  const SettingsModel::SettingsNotice unreadable{SettingsModel::SettingsNotice::Kind::unreadable, "y"};
  const Defaults::Notice again{Kind::writtenAgain, "", std::nullopt};
  EXPECT_EQ(SettingsModel::settingsNoticeAfter(again, unsaved), std::nullopt);
  EXPECT_EQ(SettingsModel::settingsNoticeAfter(again, unreadable), unreadable);
  EXPECT_EQ(SettingsModel::settingsNoticeAfter(again, std::nullopt), std::nullopt);
  const auto kept = SettingsModel::settingsNoticeAfter({Kind::partlyRead, "", std::filesystem::path("/c/settings.json.unreadable")}, {});
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->text.find("/c/settings.json.unreadable"), std::string::npos);
}

}  // namespace
}  // namespace qx::app
