// The main window's states, each drawn as a "ws-" surface at the window's first size.
#include <QWidget>

#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Shell/MainWindow.h"

namespace qx::app {

std::vector<SurfaceRender::Surface> workspaceStates(AppModel& model) {
  (void)model;
  std::vector<SurfaceRender::Surface> states;
  states.push_back({"ws-main", QSizeF(1280, 860), [] {}, [] { return std::make_unique<MainWindow>(); }});
  return states;
}

}  // namespace qx::app
