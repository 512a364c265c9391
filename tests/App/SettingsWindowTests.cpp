/*
 * Checks the settings window at three levels: rules run over tables of cases, a window built
 * straight over a model, and a window opened through the whole application. Tests that need stored
 * values put them into `defaults` or `keychain` first, then call build(), then make the window,
 * because model and window are expected to show those values from the start. Fields and buttons
 * are then driven as a user would, and the window's draft is compared with the model's
 * connections: Save and Revert are enabled only while the two differ.
 */
#include "Settings/SettingsWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "App/ModelHarness.h"
#include "Onboarding/ReadHelp.h"
#include "SavedState/SavedState.h"
#include "Settings/DataTab.h"
#include "Shell/MainWindow.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/RootView.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {

TEST(SettingsRules, OpeningTabFallsBackToDataAndRewritesOnlyABadValue) {
  struct Case {
    std::optional<std::string> stored;
    std::string opens;
    std::optional<std::string> storedAfter;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "data", std::nullopt},  // never chosen: nothing written
      {"journal", "journal", "journal"},
      {"browsers", "browsers", "browsers"},
      {"Data", "data", "data"},  // identifiers are exact
      {"", "data", "data"},
      {"general", "data", "data"},
  };
  for (const auto& c : cases) {
    // A new store for each case, so a value rewritten in one case cannot reach the next.
    Defaults store;
    // No value and an empty value are different cases: the first stays unset, while "" is replaced
    // by "data".
    if (c.stored) store.set(SettingsRules::tabKey, *c.stored);
    EXPECT_EQ(SettingsRules::openingTab(store), c.opens) << c.stored.value_or("<none>");
    // Read after openingTab, because that call does the rewriting: "general" opens "data" and the
    // store then holds "data" too.
    EXPECT_EQ(store.text(SettingsRules::tabKey), c.storedAfter) << c.stored.value_or("<none>");
  }
}

// The read count is held between 0 and the total, and there is one capsule per unit of the total.
// So 9 of 3 fills three capsules and reads "3 of 3 read", and -2 of 2 fills none and reads "0 of 2
// read".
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
  // Delivers the key press synchronously, so the draft and the buttons can be checked on the next
  // line without settle(). A printing key needs `text`, which is what the field inserts; Backspace
  // works from the key alone.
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
  ASSERT_EQ(model.connections->etherscanKey, "KEY1234567");

  SettingsWindow window(model, 640, false);
  auto* field = window.dataTab()->keyField();
  EXPECT_EQ(field->text().toStdString(), "KEY1234567");
  EXPECT_FALSE(window.saveButton()->isEnabled());
  EXPECT_FALSE(window.revertButton()->isEnabled());

  // One character enables both; deleting it disables both again.
  field->setFocus();
  // Moves the cursor to the end without selecting, so the space is appended and Backspace removes
  // just that space.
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
  // A copy taken before the save, to compare with what the model holds afterwards.
  const auto reader = *model.reviewer;
  window.saveButton()->click();
  settle();
  EXPECT_EQ(model.connections->etherscanKey, "KEY1234567 ");
  EXPECT_EQ(Connections::load(keychain, *model.saved).etherscanKey, "KEY1234567");
  EXPECT_EQ(*model.reviewer, reader);
  // Draft and model both keep the trailing space, so they are equal although the stored key is
  // shorter.
  EXPECT_FALSE(window.saveButton()->isEnabled());

  // Revert brings the saved values back into the fields.
  field->setText({});
  type(field, Qt::Key_A, "a");
  EXPECT_EQ(window.draft().etherscanKey, "a");
  window.revertButton()->click();
  // Revert goes back to the model's value with its space, not to the trimmed one in the keychain.
  EXPECT_EQ(field->text().toStdString(), "KEY1234567 ");
  EXPECT_EQ(window.draft(), *model.connections);
  EXPECT_FALSE(window.revertButton()->isEnabled());
}

TEST_F(SettingsWindowTest, OpensOnTheRememberedTabAndRemembersTheNext) {
  defaults->set(SettingsRules::tabKey, std::string("nonsense"));
  auto& model = build();
  SettingsWindow window(model, 640, false);
  EXPECT_EQ(window.currentTab(), "data");
  EXPECT_EQ(defaults->text(SettingsRules::tabKey), "data");

  defaults->set(SettingsRules::tabKey, std::string("journal"));
  // The stored tab is read again at each showing, so a value written while the window exists takes
  // effect here.
  window.appeared();
  EXPECT_EQ(window.currentTab(), "journal");
}

TEST_F(SettingsWindowTest, ShowingTheWindowAgainDropsAnUnsavedDraft) {
  auto& model = build();
  SettingsWindow window(model, 640, false);
  auto* field = window.dataTab()->rpcField();
  type(field, Qt::Key_H, "h");
  // Without a real unsaved change first, the checks below would pass with nothing dropped.
  ASSERT_TRUE(window.saveButton()->isEnabled());
  window.appeared();
  EXPECT_EQ(window.draft(), *model.connections);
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
  // The width scales with the text: 600 × 1.5 = 900, on the window already open.
  EXPECT_EQ(first->width(), 900);
  // The zoom is shared by the whole process, so it is put back before other tests run.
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
  // Only the model is passed in, yet the window must turn up as the application's own.
  ReadHelp::run(ReadHelp::Step::settings, app.model(), "");
  ASSERT_NE(app.settings(), nullptr);
  auto* first = app.settings();
  app.openSettings();
  EXPECT_EQ(app.settings(), first);  // the same window, not a second one
  settle();
}

TEST(SettingsRows, SectionAndToggleLooks) {
  SettingsSection bad({"Solana", std::string("Public endpoint · slow"), true, std::nullopt, std::string("about")});
  ASSERT_NE(bad.pill(), nullptr);
  EXPECT_EQ(bad.pill()->text(), "Public endpoint · slow");
  EXPECT_EQ(bad.meter(), nullptr);
  // The "about" text is a separate header value and makes no footer.
  EXPECT_EQ(bad.footer(), nullptr);

  SettingsSection metered({"Networks", std::nullopt, false, std::pair{2, 5}, std::nullopt, std::string("Footer")});
  EXPECT_EQ(metered.pill(), nullptr);
  ASSERT_NE(metered.meter(), nullptr);
  EXPECT_EQ(metered.meter()->filled(), (std::vector<bool>{true, true, false, false, false}));
  EXPECT_EQ(metered.meterText()->text(), "2 of 5 read");
  ASSERT_NE(metered.footer(), nullptr);
  // A new header updates the existing meter; a total of 0 leaves it in place with no capsules.
  metered.setHeader({"Networks", std::nullopt, false, std::pair{0, 0}});
  EXPECT_TRUE(metered.meter()->filled().empty());
  EXPECT_EQ(metered.meterText()->text(), "0 of 0 read");

  SettingsToggle toggle("Compare", std::string("detail"), std::nullopt);
  // A toggle that is not available shows as off even when its value is true.
  toggle.show(true, false);
  EXPECT_FALSE(toggle.control()->isChecked());
  EXPECT_FALSE(toggle.control()->isEnabled());
  toggle.show(true, true);
  EXPECT_TRUE(toggle.control()->isChecked());
  EXPECT_TRUE(toggle.control()->isEnabled());
}

}  // namespace
}  // namespace qx::app
