// The values the model offers the paired phone, and the merged values it takes back.

#include <set>

#include "Model/AppModel.h"

namespace qx::app {

SyncState::Values SyncModel::syncValues() const {
  return SyncState::current(*owner().saved, {{std::string(SyncState::apiKeys[0]), owner().connections->etherscanKey},
                                             {std::string(SyncState::apiKeys[1]), owner().connections->solanaRPC}});
}

void SyncModel::takeSynced() {
  // 1. Undo actions refer to values the phone may just have replaced.
  owner().clearUndo();
  // 2. The merged log into the settings; the connection values come back by name.
  const SyncState::Applied back = SyncState::apply(pairing->log(), *owner().saved);
  // 3. The records, through their setters and storage observers, as any other edit.
  owner().notes = owner().saved->tripNotes();
  owner().ruleChoices = owner().saved->ruleChoices();
  owner().adopted = owner().saved->adoptedRules();
  owner().plans = owner().saved->plans();
  owner().manualStop = owner().saved->manualStop();
  owner().dayLogs = owner().saved->dayLogs();
  // 4. The sample trader's vault is not the trader's.
  if (!Sample::isSample(*wallets)) {
    owner().vault = owner().saved->vault();
    owner().settleVault();
  }
  // 5. Other left-out tokens make another review.
  if (const auto stored = owner().saved->leftOut(); stored != *owner().leftOut) {
    owner().leftOut = stored;
    later([this] { owner().runReview(false, false); });
  }
  // 6. The two connection values the phone carries; a removed one clears the field.
  Connections next = *owner().connections;
  if (const auto found = back.keys.find(std::string(SyncState::apiKeys[0])); found != back.keys.end())
    next.etherscanKey = found->second.value_or("");
  if (const auto found = back.keys.find(std::string(SyncState::apiKeys[1])); found != back.keys.end())
    next.solanaRPC = found->second.value_or("");
  if (next != *owner().connections) owner().apply(next);
  // 7. Only another set of addresses is another trader to read; a new label is stored, not read.
  const auto addresses = [](const std::vector<Wallet>& list) {
    std::set<std::string> out;
    for (const auto& wallet : list) out.insert(wallet.address);
    return out;
  };
  if (auto stored = owner().saved->wallets(); addresses(stored) != addresses(*wallets)) {
    wallets = std::move(stored);
    later([this] { owner().runReview(false, false); });
  }
  // 8. The phone's looks, while the trader keeps looks.
  owner().mergeMirroredLooks();
}

void SyncModel::startPairing() {
  PhonePairing::Setup pairingSetup;
  pairingSetup.keychain = setup_.keychain;
  pairingSetup.defaults = setup_.defaults;
  pairingSetup.clock = setup_.clock;
  pairingSetup.problems = std::make_shared<const ProblemLog>(problems);
  pairingSetup.log = setup_.log;
  pairingSetup.logFile = setup_.syncLogFile;
  pairingSetup.advertiser = setup_.phoneAdvertiser;
  pairingSetup.host = setup_.phoneHost;
  // Made off the GUI thread: it reads the keyring, which may be slow or never answer.
  pairingTask_ = Task<std::shared_ptr<PhonePairing>>::start(
      [pairingSetup](std::stop_token) { return std::make_shared<PhonePairing>(pairingSetup); },
      whileAlive([this](Task<std::shared_ptr<PhonePairing>>::Outcome outcome) {
        if (outcome.index() != 0) {
          log_.error("The phone pairing could not start.");
          return;
        }
        pairing = std::get<0>(std::move(outcome));
        // The model owns the controller, which calls its hooks on the GUI thread only while
        // it lives, so they may hold the model plainly.
        pairing->current = [this] { return syncValues(); };
        pairing->applied = [this] { takeSynced(); };
        if (!showsSample()) pairing->listen();
      }));
}

}  // namespace qx::app
