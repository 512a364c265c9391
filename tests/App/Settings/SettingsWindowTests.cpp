#include "Settings/SettingsWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "App/LayoutProblems.h"
#include "App/ModelHarness.h"
#include "Foundation/Redaction.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/ReadHelp.h"
#include "SavedState/SavedState.h"
#include "Settings/DataTab.h"
#include "Shell/MainWindow.h"
#include "Shell/ModelPages.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/RootView.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {

TEST(SettingsRules, OpeningTabFallsBackToDataForNoneOrABadValue) {
  // The window stores "data" in place of a bad value (OpensOnTheRememberedTabAndRemembersTheNext).
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "data"},                                                                  // never chosen
      {"journal", "journal"}, {"browsers", "browsers"}, {"vault", "vault"}, {"Data", "data"},  // identifiers are exact
      {"", "data"},           {"general", "data"},
  };
  for (const auto& [stored, opens] : cases)
    EXPECT_EQ(SettingsRules::openingTab(stored), opens) << stored.value_or("<none>");
}

TEST(SettingsRules, MeterFillsTheReadCapsules) {
  struct Case {
    int read, total;
    std::vector<bool> filled;
    std::string text;
  };
  const std::vector<Case> cases = {
      {2, 5, {true, true, false, false, false}, "2 of 5 read"},
      {0, 0, {}, "0 of 0 read"},
      {7, 7, std::vector<bool>(7, true), "7 of 7 read"},
      {9, 3, {true, true, true}, "3 of 3 read"},
      {-2, 2, {false, false}, "0 of 2 read"},
  };
  for (const auto& c : cases) {
    const auto meter = SettingsRules::meter(c.read, c.total);
    EXPECT_EQ(meter.filled, c.filled) << c.read << "/" << c.total;
    EXPECT_EQ(meter.text, c.text);
  }
}

class SettingsWindowTest : public ModelHarness {
 protected:
  void type(QWidget* field, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
  }
};

TEST_F(SettingsWindowTest, SaveAndRevertFollowTheDraftAsTyped) {
  Connections saved;
  saved.etherscanKey = "KEY1234567";
  SavedState state(*defaults);
  saved.save(keychain, state, nullptr, kNow);
  auto& model = build();
  ASSERT_EQ(settingsOf(model).connections->etherscanKey, "KEY1234567");

  SettingsWindow window(settingsOf(model), ModelSettingsTabs(model), 640, false);
  auto* field = window.dataTab()->keyField();
  EXPECT_EQ(field->text().toStdString(), "KEY1234567");
  EXPECT_FALSE(window.saveButton()->isEnabled());
  EXPECT_FALSE(window.revertButton()->isEnabled());

  // One character enables both; deleting it disables both again.
  field->setFocus();
  field->end(false);
  type(field, Qt::Key_Space, " ");
  EXPECT_EQ(window.draft().etherscanKey, "KEY1234567 ");
  EXPECT_TRUE(window.saveButton()->isEnabled());
  EXPECT_TRUE(window.revertButton()->isEnabled());
  type(field, Qt::Key_Backspace);
  EXPECT_FALSE(window.saveButton()->isEnabled());
  EXPECT_FALSE(window.revertButton()->isEnabled());

  // Save hands the draft over untrimmed; the store keeps it trimmed; the readers stay.
  type(field, Qt::Key_Space, " ");
  const auto reader = *reviewOf(model).reviewer;
  window.saveButton()->click();
  settle();
  EXPECT_EQ(settingsOf(model).connections->etherscanKey, "KEY1234567 ");
  EXPECT_EQ(Connections::load(keychain, *groundOf(model).saved).etherscanKey, "KEY1234567");
  EXPECT_EQ(*reviewOf(model).reviewer, reader);
  EXPECT_FALSE(window.saveButton()->isEnabled());

  // Revert brings the saved values back into the fields.
  field->setText({});
  type(field, Qt::Key_A, "a");
  EXPECT_EQ(window.draft().etherscanKey, "a");
  window.revertButton()->click();
  EXPECT_EQ(field->text().toStdString(), "KEY1234567 ");
  EXPECT_EQ(window.draft(), *settingsOf(model).connections);
  EXPECT_FALSE(window.revertButton()->isEnabled());
}

TEST_F(SettingsWindowTest, OpensOnTheRememberedTabAndRemembersTheNext) {
  defaults->set(SettingsModel::settingsTabKey, std::string("nonsense"));
  auto& model = build();
  SettingsWindow window(settingsOf(model), ModelSettingsTabs(model), 640, false);
  EXPECT_EQ(window.currentTab(), "data");
  EXPECT_EQ(defaults->text(SettingsModel::settingsTabKey), "data");

  defaults->set(SettingsModel::settingsTabKey, std::string("journal"));
  window.appeared();
  EXPECT_EQ(window.currentTab(), "journal");
}

TEST_F(SettingsWindowTest, ShowingTheWindowAgainDropsAnUnsavedDraft) {
  auto& model = build();
  SettingsWindow window(settingsOf(model), ModelSettingsTabs(model), 640, false);
  auto* field = window.dataTab()->rpcField();
  type(field, Qt::Key_H, "h");
  ASSERT_TRUE(window.saveButton()->isEnabled());
  window.appeared();
  EXPECT_EQ(window.draft(), *settingsOf(model).connections);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(window.saveButton()->isEnabled());
}

TEST_F(SettingsWindowTest, CtrlCommaOpensOneWindowThatFollowsTheTextSize) {
  QuarvenixApp app(setup());
  const QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
  EXPECT_EQ(app.settings(), nullptr);
  EXPECT_TRUE(app.handleKey(comma));
  ASSERT_NE(app.settings(), nullptr);
  auto* first = app.settings();
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(app.handleKey(comma));
  EXPECT_EQ(app.settings(), first);
  EXPECT_EQ(first->width(), 600);
  TextZoom::shared().setScale(1.5);
  EXPECT_EQ(first->width(), 900);
  TextZoom::shared().usual();
  settle();
}

TEST_F(SettingsWindowTest, TheReadingScreensRPCLinkOpensTheSettingsWindow) {
  QuarvenixApp app(setup());
  EXPECT_EQ(app.settings(), nullptr);
  emit app.window().root()->settingsRequested();
  ASSERT_NE(app.settings(), nullptr);
  EXPECT_TRUE(app.settings()->isVisible());
  settle();
}

TEST_F(SettingsWindowTest, ReadHelpOpensTheApplicationsOneSettingsWindow) {
  QuarvenixApp app(setup());
  ReadHelp::run(ReadHelp::Step::settings, publishedOf(app.model()), reviewOf(app.model()), problemsOf(app.model()), "");
  ASSERT_NE(app.settings(), nullptr);
  auto* first = app.settings();
  app.openSettings();
  EXPECT_EQ(app.settings(), first);  // the same window, not a second one
  settle();
}

TEST_F(SettingsWindowTest, AnOpenWindowTurnsToTheTabAskedFor) {
  QuarvenixApp app(setup());
  app.openSettings();
  ASSERT_NE(app.settings(), nullptr);
  EXPECT_EQ(app.settings()->currentTab(), "data");
  // What the command bar's settings entries do: store the tab, then open the window.
  groundOf(app.model()).setup().defaults->set("settingsTab", std::string("journal"));
  app.openSettings();
  EXPECT_EQ(app.settings()->currentTab(), "journal");
  settle();
}

TEST_F(SettingsWindowTest, TypingADuneKeyMakesNoSecretOfWhatIsTyped) {
  auto& model = build();
  SettingsWindow window(settingsOf(model), ModelSettingsTabs(model), 640, true);
  auto* field = window.dataTab()->duneField();
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, "connection refused by peer");
  auto* section = window.dataTab()->section("Tokens like yours");
  ASSERT_NE(section->pill(), nullptr);
  EXPECT_EQ(section->pill()->text(), "Your Dune key");
  // A later problem report keeps the words: a draft is not a key until it is saved.
  EXPECT_EQ(Redact::text("The read failed: connection refused by peer."), "The read failed: connection refused by peer.");
}

TEST_F(SettingsWindowTest, WithoutAKeyringSaveSaysSoUnderEachTypedFieldAndKeepsTheDraft) {
  auto& model = build();
  SettingsWindow window(settingsOf(model), ModelSettingsTabs(model), 640, true);
  auto* tab = window.dataTab();
  secrets.refuseWrites(true);  // no Secret Service on the session bus
  QTest::keyClicks(tab->keyField(), "EXPLORERKEY4471");
  QTest::keyClicks(tab->duneField(), "DUNEKEY4471");
  window.saveButton()->click();
  settle();

  // The failure shows where each key was typed, and nowhere else.
  EXPECT_FALSE(tab->unsavedText(Connections::etherscanAccount).isEmpty());
  EXPECT_FALSE(tab->unsavedText(Connections::duneAccount).isEmpty());
  EXPECT_TRUE(tab->unsavedText(Connections::solanaAccount).isEmpty());
  // The draft stays unsaved: the model keeps the stored values and Save stays offered.
  EXPECT_EQ(settingsOf(model).connections->etherscanKey, "");
  EXPECT_EQ(settingsOf(model).connections->duneKey, "");
  EXPECT_EQ(window.draft().etherscanKey, "EXPLORERKEY4471");
  EXPECT_EQ(tab->keyField()->text(), "EXPLORERKEY4471");
  EXPECT_TRUE(window.saveButton()->isEnabled());
  if (const char* folder = std::getenv("QX_UI_SHOTS")) window.grab().save(QString::fromUtf8(folder) + "/settings-unsaved.png");
  // The lines are laid out with the fields, over nothing and cut nowhere.
  EXPECT_EQ(layoutProblems(*tab, QSizeF(600, 1200)), std::vector<std::string>{});
  // One problem per field the trader changed, none for the fields left alone.
  std::vector<std::string> named;
  for (const auto& entry : groundOf(model).problems.entries()) {
    if (entry.area == "settings") named.push_back(entry.message);
  }
  ASSERT_EQ(named.size(), 2U);
  EXPECT_NE(named[0].find("\"dune\""), std::string::npos) << named[0];
  EXPECT_NE(named[1].find("\"etherscan\""), std::string::npos) << named[1];

  // With the keyring back, the same Save stores both and the lines go.
  secrets.refuseWrites(false);
  window.saveButton()->click();
  settle();
  EXPECT_TRUE(tab->unsavedText(Connections::etherscanAccount).isEmpty());
  EXPECT_TRUE(tab->unsavedText(Connections::duneAccount).isEmpty());
  EXPECT_EQ(keychain.read("etherscan"), "EXPLORERKEY4471");
  EXPECT_EQ(keychain.read("dune"), "DUNEKEY4471");
  EXPECT_EQ(*settingsOf(model).connections, window.draft());
  EXPECT_FALSE(window.saveButton()->isEnabled());
}

/// A secret store whose calls wait while it is held, as a Secret Service that never answers
/// makes them wait; a held call gives up after `limit`, refused, as D-Bus's own time-out
/// would end it, and counts as given up: a caller that waited for it shows in the count.
class SilentSecretStore final : public SecretStore {
 public:
  explicit SilentSecretStore(std::chrono::milliseconds limit) : limit_(limit) {}
  SecretLookup lookup(const SecretQuery& query) override {
    if (!answered()) return {std::nullopt, false};
    return inner.lookup(query);
  }
  bool replace(const SecretQuery& query, std::string_view bytes, SecretAccessibility accessibility) override {
    return answered() && inner.replace(query, bytes, accessibility);
  }
  bool remove(const SecretQuery& query) override { return answered() && inner.remove(query); }
  void hold(bool held) {
    {
      std::lock_guard lock(mutex_);
      held_ = held;
    }
    released_.notify_all();
  }
  SecretStoreMemory inner;

 private:
  bool answered() {
    std::unique_lock lock(mutex_);
    const bool released = released_.wait_for(lock, limit_, [this] { return !held_; });
    if (!released) ++gaveUp_;
    return released;
  }
  std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = true;
  int gaveUp_ = 0;

 public:
  /// How many held calls gave up waiting.
  int gaveUp() {
    std::lock_guard lock(mutex_);
    return gaveUp_;
  }
};

TEST_F(SettingsWindowTest, AKeyringThatNeverAnswersHoldsNeitherTheWindowNorSave) {
  // The keyring is held far longer than any step here may take: a step that waited for it
  // would come only after a held call gave up, which the store counts. Order and outcome
  // show the window did not wait, on a machine of any speed.
  SilentSecretStore silent(std::chrono::seconds(120));
  ASSERT_TRUE(silent.inner.replace({"app.quarvenix.test", "etherscan", std::nullopt}, "STOREDKEY9921",
                                   SecretAccessibility::afterFirstUnlock));
  Keychain slow(silent, "app.quarvenix.test");
  auto slowSetup = setup();
  slowSetup.keychain = &slow;
  slowSetup.keyringWait = std::chrono::milliseconds(50);

  // The model and its window come at once, without the stored key yet.
  build(slowSetup);
  SettingsWindow window(settingsOf(*model), ModelSettingsTabs(*model), 640, false);
  EXPECT_EQ(silent.gaveUp(), 0) << "the model or its window waited for the keyring";
  EXPECT_EQ(settingsOf(*model).connections->etherscanKey, "");
  // When the keyring answers, the key comes into the model and the untouched field.
  silent.hold(false);
  until([&] { return settingsOf(*model).connections->etherscanKey == "STOREDKEY9921"; });
  EXPECT_EQ(window.dataTab()->keyField()->text(), "STOREDKEY9921");
  settle();

  // Save hands the write to a worker and returns at once; Save and Revert wait meanwhile.
  silent.hold(true);
  auto* field = window.dataTab()->keyField();
  field->setFocus();
  field->end(false);
  QTest::keyClicks(field, "X");
  window.saveButton()->click();
  EXPECT_EQ(silent.gaveUp(), 0) << "Save waited for the keyring";
  EXPECT_TRUE(window.saving());
  EXPECT_FALSE(window.saveButton()->isEnabled());
  EXPECT_FALSE(window.revertButton()->isEnabled());
  silent.hold(false);
  until([&] { return !window.saving(); });
  EXPECT_EQ(silent.inner.item({"app.quarvenix.test", "etherscan", std::nullopt})->bytes, "STOREDKEY9921X");
  EXPECT_TRUE(window.dataTab()->unsavedText(Connections::etherscanAccount).isEmpty());
  EXPECT_FALSE(window.saveButton()->isEnabled());
  settle();
  model.reset();
  EXPECT_EQ(silent.gaveUp(), 0);
}

TEST(SettingsRows, SectionAndToggleLooks) {
  SettingsSection bad({"Solana", std::string("Public endpoint · slow"), true, std::nullopt, std::string("about")});
  ASSERT_NE(bad.pill(), nullptr);
  EXPECT_EQ(bad.pill()->text(), "Public endpoint · slow");
  EXPECT_EQ(bad.meter(), nullptr);
  EXPECT_EQ(bad.footer(), nullptr);

  SettingsSection metered({"Networks", std::nullopt, false, std::pair{2, 5}, std::nullopt, std::string("Footer")});
  EXPECT_EQ(metered.pill(), nullptr);
  ASSERT_NE(metered.meter(), nullptr);
  EXPECT_EQ(metered.meter()->filled(), (std::vector<bool>{true, true, false, false, false}));
  EXPECT_EQ(metered.meterText()->text(), "2 of 5 read");
  ASSERT_NE(metered.footer(), nullptr);
  metered.setHeader({"Networks", std::nullopt, false, std::pair{0, 0}});
  EXPECT_TRUE(metered.meter()->filled().empty());
  EXPECT_EQ(metered.meterText()->text(), "0 of 0 read");

  SettingsToggle toggle("Compare", std::string("detail"), std::nullopt);
  toggle.show(true, false);
  EXPECT_FALSE(toggle.control()->isChecked());
  EXPECT_FALSE(toggle.control()->isEnabled());
  toggle.show(true, true);
  EXPECT_TRUE(toggle.control()->isChecked());
  EXPECT_TRUE(toggle.control()->isEnabled());
}

}  // namespace
}  // namespace qx::app
