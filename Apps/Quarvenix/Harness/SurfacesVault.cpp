// The vault pane over the sample trader: the set-up form, a Safe on Base with its limit, a
// pending increase, the request and the money it sent, and a Squads multisig with the values
// of its spending-limit form. The sample changes nothing, so its controls stay hidden. One
// face draws the whole pane with the firewall's stand-in below the Squads multisig: the
// trading vault on Solana as a trader with one sees it.
#include "Harness/FirewallStandIn.h"
#include "Harness/SurfaceRender.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/FirewallModel.h"
#include "Model/Vault/VaultModel.h"
#include "Sample/Sample.h"
#include "Vault/Allowance.h"
#include "VaultViews/VaultPane.h"

namespace qx::app {

void addVaultSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto pane = [&model] {
    auto view = std::make_unique<VaultPane>(publishedOf(model), rulesOf(model), vaultOf(model), settingsOf(model));
    view->resize(static_cast<int>(zoomed(600)), 640);
    return view;
  };
  const std::string trading(Sample::walletAddress(Network::base()));
  // The sample ignores vault changes through the model's own calls, so each face sets the
  // record itself; the set-up face, drawn last, takes it away again.
  surfaces.push_back({"vault-pane-safe", QSizeF(600, 640),
                      [&model, trading] {
                        Vault vault = *AllowanceVault::make(Vault::Kind::safe, "0x5afe5afe5afe5afe5afe5afe5afe5afe5afe5afe",
                                                            Network::base(), trading);
                        const Date now = *publishedOf(model).clock;
                        vault.limit = 200;
                        vault.limitSince = now - 6 * 86'400;
                        vault.raise = Vault::Raise{300, now - 3'600};
                        vaultOf(model).vault = vault;
                      },
                      pane});
  const auto squads = [&model] {
    Vault vault = *AllowanceVault::make(Vault::Kind::squads, "SquadsVau1tSquadsVau1tSquadsVau1tSquadsVau1",
                                        Network::solana(), std::string(Sample::walletAddress(Network::solana())));
    vault.limit = 250;
    vault.limitSince = *publishedOf(model).clock - 86'400;
    vaultOf(model).vault = vault;
  };
  surfaces.push_back({"vault-pane-squads", QSizeF(600, 640), squads, pane});
  // The stand-in lives as long as the run; the pane is drawn as tall as its content.
  auto firewall = std::shared_ptr<FirewallModel>(firewallStandIn(*publishedOf(model).clock));
  surfaces.push_back({"vault-pane-solana", QSizeF(600, 1560), squads, [&model, firewall] {
                        auto view = std::make_unique<VaultPane>(publishedOf(model), rulesOf(model), vaultOf(model),
                                                                settingsOf(model), *firewall);
                        view->setFixedHeight(static_cast<int>(zoomed(1560)));
                        view->resize(static_cast<int>(zoomed(600)), view->height());
                        return view;
                      }});
  surfaces.push_back({"vault-pane-setup", QSizeF(600, 640), [&model] { vaultOf(model).vault = std::nullopt; }, pane});
}

}  // namespace qx::app
