// The central model's side of the trading vaults: it owns the firewall model and brings the
// vaults' limits in line with the followed rules after each publication.
#include "Model/AppModel.h"
#include "Review/Reviewer.h"
#include "Sample/Sample.h"

namespace qx::app {

void AppModel::openFirewall() {
  FirewallSetup setup = setup_.firewall.value_or(FirewallSetup{.vaultsFile = std::nullopt,
                                                               .booksFolder = std::nullopt,
                                                               .unwindFile = std::nullopt,
                                                               .live = false});
  setup.problems = &problems;
  if (!setup.defaults) setup.defaults = setup_.defaults;
  setup.clock = setup_.clock;
  firewall = std::make_unique<FirewallModel>(std::move(setup));
}

void AppModel::syncFirewall(bool force) {
  const auto current = *review;
  if (!current || showsSample()) return;
  const Date now = setup_.clock->now();
  // Limits judged on part of the trades would loosen or tighten on a guess; the trader's own
  // stop is the one thing that holds whatever is unread.
  if (!current->unread.empty() && !(*manualStop && (*manualStop)->holds(now))) return;
  const Seals::RuleBook book{*adopted, *rulesText};
  // The price is asked on a worker; the review object is shared, never the model.
  std::weak_ptr<ReviewActor> actor = *reviewer;
  auto price = [actor](const VaultNetwork& network) -> std::optional<double> {
    auto held = actor.lock();
    if (!held || !held->core()) return std::nullopt;
    return held->core()->price(AssetID::native(network.ruleNetwork()));
  };
  firewall->sync(book, current->trips, *manualStop, std::move(price), force, whileAlive([this] { firewall->watchPositions(); }));
}

}  // namespace qx::app
