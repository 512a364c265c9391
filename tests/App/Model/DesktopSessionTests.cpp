// The desktop session: told by its own variables, and what each kind offers of the global
// keys, the app switches and the clipboard. The last test runs only under a Wayland
// compositor (the entry App.wayland starts a headless one): there the settings window maps
// and its rows say what the session offers.
#include "Model/DesktopSession.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <map>

#include "App/ModelHarness.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/HotKeys.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Settings/NotificationsTab.h"
#include "Settings/SettingsWindow.h"
#include "Shell/ModelPages.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {
namespace desktop_session_tests {

Folders::Environment environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(DesktopSession, TheSessionsOwnWordsDecideBeforeTheDisplays) {
  using Kind = DesktopSession::Kind;
  struct Case {
    std::map<std::string, std::string> variables;
    Kind kind;
  };
  const std::vector<Case> cases{
      {{}, Kind::none},
      {{{"XDG_SESSION_TYPE", "wayland"}}, Kind::wayland},
      // A Wayland session that also runs XWayland is still Wayland.
      {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, Kind::wayland},
      {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}}, Kind::x11},
      {{{"XDG_SESSION_TYPE", "tty"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, Kind::wayland},
      {{{"DISPLAY", ":0"}}, Kind::x11},
      {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}}, Kind::none},
  };
  for (const auto& c : cases) {
    std::string named;
    for (const auto& [key, value] : c.variables) named += key + "=" + value + " ";
    EXPECT_EQ(DesktopSession::kind(environment(c.variables)), c.kind) << named;
  }
}

TEST(DesktopSession, OnlyAWaylandSessionLacksFeaturesAndThePortalGivesItTheKeys) {
  using Kind = DesktopSession::Kind;
  EXPECT_EQ(DesktopSession::offers(Kind::x11, false), DesktopSession::Offers{});
  EXPECT_EQ(DesktopSession::offers(Kind::none, true), DesktopSession::Offers{});
  const auto bare = DesktopSession::offers(Kind::wayland, false);
  const auto portal = DesktopSession::offers(Kind::wayland, true);
  ASSERT_TRUE(bare.hotKeys && bare.switches && bare.clipboard);
  EXPECT_NE(bare.hotKeys->find("no global keys"), std::string::npos) << *bare.hotKeys;
  ASSERT_TRUE(portal.hotKeys);
  EXPECT_NE(*portal.hotKeys, *bare.hotKeys);
  EXPECT_FALSE(bare.hotKeysHeld);
  EXPECT_TRUE(portal.hotKeysHeld);
  EXPECT_TRUE(DesktopSession::offers(Kind::x11, false).hotKeysHeld);
  // The portal gives keys only: switches and the clipboard stay as they are.
  EXPECT_EQ(portal.switches, bare.switches);
  EXPECT_EQ(portal.clipboard, bare.clipboard);
}

class WaylandSessionTest : public ModelHarness {};

TEST_F(WaylandSessionTest, TheWindowMapsAndTheSettingsSayWhatTheSessionOffers) {
  if (QGuiApplication::platformName() != QLatin1String("wayland"))
    GTEST_SKIP() << "runs under a Wayland compositor, in the entry App.wayland";
  ASSERT_EQ(DesktopSession::kind(), DesktopSession::Kind::wayland);
  // The private session bus of the entry has no portal: the keys cannot be held.
  EXPECT_FALSE(HotKeys::shared().available());
  ASSERT_TRUE(HotKeys::shared().unavailableReason());
  EXPECT_NE(HotKeys::shared().unavailableReason()->find("Wayland"), std::string::npos);

  AppModel& m = build();
  SettingsWindow window(settingsOf(m), ModelSettingsTabs(m), 640);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000)) << "the compositor never mapped the window";
  ASSERT_NE(window.windowHandle(), nullptr);
  EXPECT_TRUE(window.windowHandle()->isExposed());

  auto* tab = window.findChild<NotificationsTab*>();
  ASSERT_NE(tab, nullptr);
  const auto offers = DesktopSession::offers(DesktopSession::Kind::wayland, false);
  const auto detail = [](SettingsToggle* toggle) {
    return toggle && toggle->detail() ? toggle->detail()->text().toStdString() : std::string();
  };
  EXPECT_EQ(detail(tab->hotKeysToggle()), *offers.hotKeys);
  // The row that says the desktop gives no keys does not show them on, and keeps the trader's
  // choice for a desktop that does.
  EXPECT_FALSE(tab->hotKeysToggle()->control()->isChecked());
  EXPECT_FALSE(tab->hotKeysToggle()->control()->isEnabled());
  EXPECT_TRUE(*settingsOf(m).hotKeys);
  EXPECT_EQ(detail(tab->examineToggle()), *offers.switches);
  EXPECT_EQ(detail(tab->clipboardToggle()), *offers.clipboard);
}

}  // namespace desktop_session_tests
}  // namespace
}  // namespace qx::app
