// The settings window on its Data tab with a draft the trader has typed into but not saved, its
// Journal tab with a folder, its Notifications tab refused by the desktop and whole, and its
// Browsers tab without browsers and with two; the catalogue draws each tab as it opens.
#include <QLineEdit>

#include "Harness/SurfaceRender.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/AppSetup.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "SavedState/SavedState.h"
#include "Settings/DataTab.h"
#include "Settings/NotificationsTab.h"
#include "Settings/SettingsWindow.h"
#include "Shell/ModelPages.h"
#include "Theme/TextZoom.h"

namespace qx::app {

void addSettingsSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };

  add("settings-data-draft", [&model] {
    auto window = std::make_unique<SettingsWindow>(settingsOf(model), ModelSettingsTabs(model), 900, true);
    window->appeared();
    // Typed, not saved: every reading follows the draft and Save is offered.
    Connections draft = *settingsOf(model).connections;
    draft.etherscanKey = "harness-explorer-key";
    draft.solanaRPC = "https://node.example";
    draft.duneKey = "";
    window->dataTab()->show(draft);
    window->edit(draft);
    window->dataTab()->showPull(DataTabRules::ControlsPull{DataTabRules::ControlsPull::State::failed, 0,
                                                           "Dune answered 402: not enough credits",
                                                           *publishedOf(model).clock - 600});
    return window;
  });

  // The Journal tab with a long folder (the catalogue draws it without one).
  surfaces.push_back({"settings-journal-folder", std::nullopt,
                      [&model] {
                        journalOf(model).journalFolder = std::filesystem::path(
                            "/home/trader/Documents/Trading/Journal of every trading day since the first one");
                      },
                      [&model] {
                        auto window =
                            std::make_unique<SettingsWindow>(settingsOf(model), ModelSettingsTabs(model), 640, true);
                        window->appeared();
                        window->showTab("journal");
                        return window;
                      }});

  // The Notifications tab with notifications refused by the desktop and both deletion buttons
  // showing.
  const auto alerts = [&model] {
    auto window = std::make_unique<SettingsWindow>(settingsOf(model), ModelSettingsTabs(model), 640, true);
    window->appeared();
    window->showTab("alerts");
    return window;
  };
  surfaces.push_back({"settings-alerts-denied", std::nullopt,
                      [&model] {
                        settingsOf(model).notifyDenied = true;
                        positionsOf(model).keepLooks = true;
                        dayOf(model).examine = true;
                        dayOf(model).stopShortcut = std::string("Close Trading Apps");
                      },
                      alerts});
  // The whole tab at once, down to the Shortcut pickers, with a saved Shortcut the list lacks.
  surfaces.push_back({"settings-alerts-whole", std::nullopt,
                      [&model] { dayOf(model).stopShortcut = std::string("Close Trading Apps"); },
                      [&model] {
                        auto tab = std::make_unique<NotificationsTab>(dayOf(model), positionsOf(model), sealsOf(model),
                                                                      notesOf(model), settingsOf(model));
                        tab->setFixedSize(static_cast<int>(zoomed(600)), static_cast<int>(zoomed(1080)));
                        return tab;
                      }});

  // The Browsers tab with the gate off and no browser found, then with the gate on, a raise
  // waiting for Monday and two browsers of which one is connected. The browsers' folders are
  // the test build's own, where no browser looks.
  const auto browsers = [&model] {
    auto window = std::make_unique<SettingsWindow>(settingsOf(model), ModelSettingsTabs(model), 640, true);
    window->appeared();
    window->showTab("browsers");
    return window;
  };
  surfaces.push_back({"settings-browsers-none", std::nullopt,
                      [&model] {
                        gateOf(model).gate = false;
                        groundOf(model).saved->setBudgetRaise(std::nullopt);
                        gateOf(model).setOverrideBudget(2);
                        // The test build's own browser folders, which a pass before may have made.
                        if (const auto& hosts = groundOf(model).setup().nativeHosts) {
                          for (const auto& browser : NativeHosts::browsers()) {
                            std::error_code error;
                            std::filesystem::remove_all(hosts->folder(browser), error);
                          }
                        }
                      },
                      browsers});
  surfaces.push_back({"settings-browsers-connected", std::nullopt,
                      [&model] {
                        gateOf(model).gate = true;
                        groundOf(model).saved->setOverrideBudget(2);
                        groundOf(model).saved->setBudgetRaise(std::nullopt);
                        gateOf(model).setOverrideBudget(3);
                        if (const auto& hosts = groundOf(model).setup().nativeHosts) {
                          for (const auto& browser : {NativeHosts::browsers()[0], NativeHosts::browsers()[1]}) {
                            std::error_code error;
                            std::filesystem::create_directories(hosts->folder(browser), error);
                          }
                          try {
                            hosts->connect(NativeHosts::browsers()[0]);
                          } catch (const std::exception&) {
                            // drawn unconnected then
                          }
                        }
                      },
                      browsers});
}

}  // namespace qx::app
