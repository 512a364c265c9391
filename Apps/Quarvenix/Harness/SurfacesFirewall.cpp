// The firewall settings section over the made-up vault model: keys with a co-signer, the
// create commands, one Solana devnet vault with two queued changes, an armed position and a
// finished exit.
#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Model/FirewallModel.h"
#include "VaultViews/FirewallSection.h"

namespace qx::app {

void addFirewallSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  // The stand-in lives as long as the run; each drawing makes its own section over it.
  auto firewall = std::shared_ptr<FirewallModel>(FirewallModel::standIn(*model.clock));
  surfaces.push_back({"firewall-section", QSizeF(600, 1180), [] {}, [firewall] {
                        auto* section = new FirewallSection(*firewall, false);
                        return backdrop({section}, {.side = 24, .width = static_cast<int>(zoomed(600)) - 48});
                      }});
}

}  // namespace qx::app
