#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/Connections.h"
#include "Model/PhonePairing.h"
#include "Model/Undoable.h"
#include "Records/Vault.h"

namespace qx {
class ProblemLog;
class SavedState;
namespace AppLog {
class Logger;
}
}  // namespace qx

namespace qx::app {

class AppModel;
struct AppSetup;

/// What the phone's values read of the other capabilities, handed in read-only when they are made:
/// the saved connections, and the vault the model signs for.
struct SyncReads {
  const Observed<Connections>& connections;
  const Observed<std::optional<Vault>>& vault;
};

/// What the phone's values ask of the other capabilities.
class SyncPeer {
 public:
  /// Takes the merged records back from the settings store: the notes, the rule choices and
  /// adopted rules, the plans, the stop and day logs, the vault (not the sample trader's) and
  /// the left-out tokens (with a review when they changed).
  virtual void syncTakeRecords() = 0;
  /// New connection values saved as the trader's.
  virtual void syncApplyConnections(const Connections& next) = 0;
  /// A review of the wallets the phone changed.
  virtual void syncRunReview() = 0;
  /// The phone's looks merged in, while the trader keeps looks.
  virtual void syncMergeLooks() = 0;
  /// The Shortcuts run when a stop starts and when it ends.
  virtual void syncStopShortcut(const std::optional<std::string>& name) = 0;
  virtual void syncEndShortcut(const std::optional<std::string>& name) = 0;

 protected:
  ~SyncPeer() = default;
};

/// The paired phone: the pairing controller and the synced values it trades with the phone. The
/// model owns one, over the ground's settings store, wallets (which a merge may replace), problem
/// log and system log, the setup's keyring, folders and phone services, what the phone's values
/// read of the others, the undo history (whose steps refer to values the phone may replace) and
/// what the phone's values ask of the others.
class SyncModel {
 public:
  SyncModel(SavedState& saved, Observed<std::vector<Wallet>>& wallets, const ProblemLog& problems,
            const AppLog::Logger& log, const AppSetup& setup, SyncReads reads, Undoable& undo, SyncPeer& peer);
  ~SyncModel();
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
  std::shared_ptr<Task<std::shared_ptr<PhonePairing>>> pairingTask_{};

 public:
  /// Makes the controller, installs its hooks and listens unless the sample is shown.
  void startPairing();

 private:
  bool showsSample() const;
  SavedState& saved_;
  Observed<std::vector<Wallet>>& wallets_;
  const ProblemLog& problems_;
  const AppLog::Logger& log_;
  const AppSetup& setup_;
  SyncReads reads_;
  Undoable& undo_;
  SyncPeer& peer_;
  /// Work that comes back after this object is gone does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The capability of `model`, for code that holds the model without seeing it whole.
SyncModel& syncOf(AppModel& model);
const SyncModel& syncOf(const AppModel& model);

}  // namespace qx::app
