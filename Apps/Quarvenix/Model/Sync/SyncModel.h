#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Model/Connections.h"
#include "Model/ModelGround.h"
#include "Model/PhonePairing.h"

namespace qx::app {

class AppModel;

/// The paired phone: the pairing controller and the synced values it trades with the phone. Part of
/// the application's model: `AppModel` owns it and wires what it tells the others.
class SyncModel : public virtual ModelGround {
 public:
  SyncModel(const SyncModel&) = delete;
  SyncModel& operator=(const SyncModel&) = delete;

  /// Serves the phone paired earlier: made at start-up off the GUI thread (none until then),
  /// listening unless the sample is shown.
  std::shared_ptr<PhonePairing> pairing;
  /// The paired phone's changes of what this computer reads, signs or runs, waiting for the
  /// trader's answer (`PhonePairing::held`); the window asks about the first.
  Observed<std::vector<SyncItem>> phoneAsks;
  /// What the window says of a held change: what the phone asks this computer to do
  /// instead of what it does now. A node's address shows only its scheme and host, since
  /// the rest may carry a key.
  std::string phoneAskText(const SyncItem& item) const;
  /// The trader's answer to the held change of `key` (PhonePairing::answer).
  void answerPhone(const std::string& key, bool accept);

 private:
  /// Applies an accepted change the merged log does not write: the Shortcuts, the local
  /// model server.
  void takeAccepted(const SyncItem& item);
  Subscription phoneAsksWatch_{};
  /// The values offered to the phone: the synced settings and the explorer key and Solana
  /// node as typed.
  SyncState::Values syncValues() const;
  /// Takes the merged log back into the settings and the model: the records, the vault (not
  /// for the sample trader), the left-out tokens and the wallets (each with a review when it
  /// changed), the two connection values, the mirrored looks. Forgets the undo history.
  void takeSynced();
  /// Makes the controller, installs its hooks and listens unless the sample is shown.
  void startPairing();
  std::shared_ptr<Task<std::shared_ptr<PhonePairing>>> pairingTask_{};

 protected:
  SyncModel();
  ~SyncModel();
  /// What the phone's values ask of the other capabilities; wired by the model that owns this
  /// capability.
  struct Hooks {
    /// Forgets the undo history, whose actions refer to values the phone may have replaced.
    std::function<void()> forgetUndo;
    /// Takes the merged records back from the settings store: the notes, the rule choices and
    /// adopted rules, the plans, the stop and day logs, the vault (not the sample trader's) and
    /// the left-out tokens (with a review when they changed).
    std::function<void()> takeRecords;
    /// The connection values now, and new ones saved as the trader's.
    std::function<Connections()> connections;
    std::function<void(const Connections&)> applyConnections;
    /// A review of the wallets the phone changed.
    std::function<void()> runReview;
    /// The phone's looks merged in, while the trader keeps looks.
    std::function<void()> mergeLooks;
    /// The address of the vault the model signs for; none without one.
    std::function<std::optional<std::string>()> vaultAddress;
    /// The Shortcuts run when a stop starts and when it ends.
    std::function<void(const std::optional<std::string>&)> stopShortcut;
    std::function<void(const std::optional<std::string>&)> endShortcut;
  };
  Hooks syncHooks_{};

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
SyncModel& syncOf(AppModel& model);
const SyncModel& syncOf(const AppModel& model);

}  // namespace qx::app
