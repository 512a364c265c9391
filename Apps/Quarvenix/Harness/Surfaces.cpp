// The named surfaces: every panel, card, sheet and window of the application outside the main
// window's states, in the order they are drawn. Each view adds its own as it joins.
#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"

namespace qx::app {

std::vector<SurfaceRender::Surface> namedSurfaces(AppModel& model) {
  (void)model;
  return {};
}

}  // namespace qx::app
