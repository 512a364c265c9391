#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/AppLog.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Defaults.h"
#include "Foundation/Keychain.h"
#include "Foundation/ProblemLog.h"
#include "Model/Async.h"
#include "Platform/ServiceAdvertiser.h"
#include "Platform/SystemLog.h"
#include "Sync/Pairing.h"
#include "Sync/PeerListener.h"
#include "Sync/SyncLog.h"
#include "Sync/SyncLogFile.h"
#include "Sync/SyncState.h"

namespace qx::app {

/// This computer's side of the phone sync. A phone paired earlier is recorded in the keyring
/// ("pair/phone"); while such a record exists the controller listens for it on the local
/// network under this computer's name and answers each sync request: it stamps the
/// application's current values into the sync log, merges the phone's items, tells the model
/// when something changed, stores the log (its "key/" items in the keyring, never in the
/// file) and replies with everything the phone has not seen. When the phone unpairs the
/// controller stops listening and forgets the phone.
///
/// GUI thread only. The links run on threads of the listener; their answers come back to
/// the GUI thread, so requests from several links are handled one after another.
class PhonePairing {
 public:
  static constexpr std::string_view peerAccount = "pair/phone";
  /// The phone's changes waiting for the trader's answer, by key, in the keyring: they may
  /// carry the Solana node's address, which is a secret like the synced keys.
  static constexpr std::string_view heldAccount = "sync/held";
  static constexpr std::string_view deviceKey = "deviceID";

  struct State {
    enum class Kind { pairing, paired, failed, unpaired };
    Kind kind{Kind::unpaired};
    /// `pairing`: the code shown; `paired`: the phone's name; `failed`: the message.
    std::string text{};
    /// `pairing`: until when the code holds.
    std::optional<Date> until{};
    bool operator==(const State&) const = default;
  };

  struct Setup {
    const Keychain* keychain{};
    /// Where "deviceID" is kept.
    std::shared_ptr<Defaults> defaults{};
    const Clock* clock{};
    /// Where the log's problems go (a file that cannot be read or written, a keyring that
    /// refuses the synced keys); the system log when none. Shared: the controller may be made
    /// on a worker that outlasts its maker.
    std::shared_ptr<const ProblemLog> problems{};
    SystemLog* log{};
    /// The public log's file; none keeps the log in memory (its keys still go to the keyring).
    std::optional<std::filesystem::path> logFile{};
    /// Where the listener is announced; the desktop's when none.
    ServiceAdvertiser* advertiser{};
    /// The address listened on; every address of the machine when none.
    std::optional<std::string> host{};
    /// The computer's name as the system gives it; the host name when empty.
    std::function<std::string()> computerName{};
  };

  /// Reads the log's file and the keyring (the synced keys, the phone record): it may wait
  /// for a slow keyring, so the model makes it off the GUI thread.
  explicit PhonePairing(Setup setup);
  ~PhonePairing();
  PhonePairing(const PhonePairing&) = delete;
  PhonePairing& operator=(const PhonePairing&) = delete;

  Observed<State> state;
  /// When the last sync request was answered.
  Observed<std::optional<Date>> lastSync;

  /// Starts serving the paired phone, replacing a listener already running; nothing when no
  /// phone record read from the keyring at start.
  void listen();
  /// Stops the listener; the state stays.
  void stop();
  /// Whether a listener runs, and its port.
  std::optional<std::uint16_t> port() const;

  /// The sync log with its secret items; the model reads it after `applied`.
  const SyncLog& log() const { return log_; }

  /// The application's values to be synced; set by the model.
  std::function<SyncState::Values()> current{};
  /// Called after a merge changed at least one key; set by the model.
  std::function<void()> applied{};
  /// Called after the trader accepted a held change, once it is in the log and `applied`
  /// ran: for the settings the log does not write (the Shortcuts, the local model server).
  std::function<void(const SyncItem&)> accepted{};

  /// The phone's changes of what this computer reads, signs or runs (SyncState::confirmKeys),
  /// held out of the log until the trader answers, one per key in key order. Kept in the
  /// keyring until answered, across restarts; forgotten with the phone.
  Observed<std::vector<SyncItem>> held;
  /// The trader's answer to the held change of `key`: accepted, it enters the log as this
  /// computer's change and is applied; refused, nothing is applied and the log stamps this
  /// computer's own value anew, so the phone takes it back at its next sync. Nothing when
  /// no change of `key` is held.
  void answer(const std::string& key, bool accept);

  /// This computer's device identifier: "deviceID" of the settings, made and stored once.
  std::string device();
  /// The name the listener is announced under: "Vornacle on %@" with the computer's name
  /// trimmed, "this computer" when it has none.
  static std::string macName(const std::string& computerName);
  /// The system's name of this computer: the pretty host name where one is set, else the
  /// host name.
  static std::string systemComputerName();

 private:
  struct Serving;
  /// The answer of one sync request, on the GUI thread.
  std::vector<SyncItem> sync(const std::vector<SyncItem>& items, const std::optional<HLC>& since);
  void save();
  /// Writes `held` to the keyring (removes the item when nothing is held).
  void saveHeld();
  void forgetPhone(std::uint64_t generation);
  std::optional<Pairing::Peer> readPeer() const;

  Setup setup_;
  AppLog::Logger logLine_;
  /// The log's file and keyring item; none keeps the log in memory only.
  std::optional<SyncLogFile> file_;
  SyncLog log_;
  /// The phone record as read at start; none once the phone unpaired.
  std::optional<Pairing::Peer> peer_;
  std::shared_ptr<Serving> serving_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace qx::app
