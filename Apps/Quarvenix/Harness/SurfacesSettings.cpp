// The settings window on its Data tab with a draft the trader has typed into but not saved, and
// its Journal tab with a folder; the catalogue draws each tab as it opens.
#include <QLineEdit>

#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Settings/DataTab.h"
#include "Settings/SettingsWindow.h"

namespace qx::app {

void addSettingsSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };

  add("settings-data-draft", [&model] {
    auto window = std::make_unique<SettingsWindow>(model, 900, true);
    window->appeared();
    // Typed, not saved: every reading follows the draft and Save is offered.
    Connections draft = *model.connections;
    draft.etherscanKey = "harness-explorer-key";
    draft.solanaRPC = "https://node.example";
    draft.duneKey = "";
    window->dataTab()->show(draft);
    window->edit(draft);
    window->dataTab()->showPull(DataTabRules::ControlsPull{DataTabRules::ControlsPull::State::failed, 0,
                                                           "Dune answered 402: not enough credits", *model.clock - 600});
    return window;
  });

  // The Journal tab with a long folder (the catalogue draws it without one).
  surfaces.push_back({"settings-journal-folder", std::nullopt,
                      [&model] {
                        model.journalFolder = std::filesystem::path(
                            "/home/trader/Documents/Trading/Journal of every trading day since the first one");
                      },
                      [&model] {
                        auto window = std::make_unique<SettingsWindow>(model, 640, true);
                        window->appeared();
                        window->showTab("journal");
                        return window;
                      }});
}

}  // namespace qx::app
