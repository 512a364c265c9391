// The vault capability's side of the trading vaults: it owns the firewall model and brings the
// vaults' limits in line with the followed rules after each publication.
#include "Model/Vault/VaultModel.h"

#include <cmath>

#include <QTimer>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/Notifier.h"
#include "Model/ReviewActor.h"
#include "Unwind/Unwind.h"

namespace qx::app {

// Runs from the constructor. The setup's own firewall settings are copied, so the edits below stay
// out of `setup_`; without any, the model opens with no files and `live` off.
void VaultModel::openFirewall() {
  FirewallSetup setup = setup_.firewall ? *setup_.firewall
                                         : FirewallSetup{.vaultsFile = std::nullopt,
                                                         .booksFolder = std::nullopt,
                                                         .unwindFile = std::nullopt,
                                                         .live = false};
  setup.problems = &problems_;
  // Defaults the setup brings along win over the general ones, whereas the problem log and the
  // clock are replaced whatever it held.
  if (!setup.defaults) setup.defaults = setup_.defaults;
  setup.clock = setup_.clock;
  firewall = std::make_unique<FirewallModel>(std::move(setup));
  firewall->onUnwind = life_.guard([this](const UnwindWatch::Event& event) { unwound(event); });
}

void VaultModel::syncFirewall(bool force, std::function<void()> done) {
  // Holds `done` by reference, so it serves only the early returns of this call; once `done` is
  // moved into the sync's callback below, `finish` must not be called.
  const auto finish = [&done] {
    if (done) done();
  };
  const auto current = *review_;
  if (showsSample() || !current) return finish();
  const Date now = setup_.clock->now();
  // Limits judged on part of the trades would loosen or tighten on a guess; the trader's own
  // stop is the one thing that holds whatever is unread.
  const auto stop = *reads_.manualStop;
  // With unread trades the sync goes on only while a manual stop holds at `now`; a stop that has
  // run out counts like none.
  if (!current->unread.empty() && !(stop && stop->holds(now))) return finish();
  const Seals::RuleBook book{*reads_.adopted, *reads_.rulesText};
  // The price is asked on a worker; the review object is shared, never the model.
  std::weak_ptr<ReviewActor> actor = *reads_.reviewer;
  // The worker holds the review object weakly between prices and locks it just for the one it
  // asks; once the object is gone, the answer is no price.
  auto price = [actor](const VaultNetwork& network) -> std::optional<double> {
    auto held = actor.lock();
    if (!held) return std::nullopt;
    return held->price(AssetID::native(network.ruleNetwork()));
  };
  // The watch starts from the sync's callback, and `done` is handed on to it, so the caller hears
  // back after both steps.
  firewall->sync(book, current->trips, stop, std::move(price), force,
                 life_.guard([this, done = std::move(done)] { firewall->watchPositions(done); }));
}

// Matches the vault's address exactly as stored; the first match gives the network.
std::optional<Network> VaultModel::vaultNetwork(const ArmedPosition& position) const {
  if (!firewall) return std::nullopt;
  for (const FirewallVault& vault : *firewall->vaults) {
    if (vault.address == position.vault) return vault.network.ruleNetwork();
  }
  return std::nullopt;
}

void VaultModel::unwound(const UnwindWatch::Event& event) {
  if (const auto* finished = std::get_if<UnwindWatch::Event::Finished>(&event.value)) {
    const UnwindResult& result = finished->result;
    const std::string name = result.position.symbol.value_or(result.position.token);
    const std::string title = result.landedAt
                                  ? L10n("The vault sold %@.", {name})
                                  : L10n("The vault couldn't sell %@. Sell it from the owner wallet.", {name});
    if (*reads_.notify) {
      Notifier::shared().post(Alert("unwind|done|" + result.id().text(), Alert::Kind::unwind, title,
                                    Unwind::text(result.guardTripped)));
    }
    // A position names its token without a network, so the address alone decides. The card is told
    // even with notifications off.
    if (const auto open = *reads_.card; open && open->asset.address == result.position.token) {
      CardState shown = *open;
      shown.vaultLine = title;
      cards_.setCard(std::move(shown));
      cards_.closeCardSoon();
    }
    return;
  }
  const auto& tripped = std::get<UnwindWatch::Event::Tripped>(event.value);
  const ArmedPosition& position = tripped.position;
  if (*reads_.notify) {
    const std::string name = position.symbol.value_or(position.token);
    // The whole second of the reading goes into the alert's id: readings at 1200.2 and 1200.9 both
    // give 1200, so one position gets the same id for both.
    const auto at = static_cast<long long>(std::floor(tripped.reading.at));
    Notifier::shared().post(Alert(
        "unwind|" + position.id.text() + "|" + std::to_string(at), Alert::Kind::unwind,
        Inflection::inflected("The vault sells %@ in ^[%lld second](inflect: true)", {name, unwindVetoSeconds}),
        L10n("Selling because %@.", {Unwind::reason(tripped.guard, position, tripped.reading)})));
  }
  std::optional<AssetID> asset;
  if (*review_) {
    const auto& trips = (*review_)->trips;
    // Searched from the back, so the last listed trip in this token supplies the asset with its
    // network; the vault's network is the fallback.
    for (auto trip = trips.rbegin(); trip != trips.rend(); ++trip) {
      if (trip->asset.address == position.token) {
        asset = trip->asset;
        break;
      }
    }
  }
  if (!asset) {
    const auto network = vaultNetwork(position);
    // Without a network no card can be opened; the notice above has already been posted by then.
    if (!network) return;
    asset = AssetID::token(*network, position.token);
  }
  // The card opens on the next turn of the event loop, after this handler has returned, so the
  // asset is captured by value.
  QTimer::singleShot(0, life_.guard([this, shown = *asset] { cards_.openCard(shown); }));
}

}  // namespace qx::app
