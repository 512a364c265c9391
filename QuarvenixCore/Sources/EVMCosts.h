#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Records/TxActivity.h"
#include "Sources/EVMSource.h"

namespace qx {

class ReadStop;

/// The layer-1 data fees of the trader's own swaps on rollups, read once per transaction
/// from its receipt, kept in "evm-costs-v1.json" and added to the activities of a review.
/// Calls run one at a time on the cache but the lock is let go around every receipt
/// request, so a second call may run meanwhile.
class EVMCosts {
 public:
  /// Networks whose transactions carry a layer-1 fee.
  static const std::set<std::string, std::less<>>& l1Networks();
  /// The time the review gives `apply`, in seconds.
  static constexpr double budget = 20;

  /// "Quarvenix/evm-costs-v1.json" under the user's cache folder; none when that folder is
  /// unknown (the cache then lives in memory only).
  static std::optional<std::filesystem::path> defaultLocation();

  /// Reads the cache file at once; a missing file starts empty. A file that cannot be read
  /// or decoded also starts empty: it is set aside first (AtomicFile::setAside) and the
  /// system log told, and when it cannot be set aside the cache keeps to memory (no
  /// `cacheURL`) and leaves it as it is.
  /// `monotonic` gives seconds for the budget; none means the steady clock.
  explicit EVMCosts(std::optional<std::filesystem::path> cacheURL = defaultLocation(),
                    const Clock* monotonic = nullptr);

  /// Network id, ":" and transaction id to the layer-1 fee in the network's coin; 0 means
  /// the receipt was read and had none.
  std::map<std::string, double> known() const;
  /// Replaces what is known (in memory; `save` writes it). Throws std::invalid_argument,
  /// changing nothing, when a fee is not a finite number.
  void setKnown(std::map<std::string, double> known);
  const std::optional<std::filesystem::path>& cacheURL() const { return cacheURL_; }

  /// The activities, in order, that still need their layer-1 fee.
  std::vector<TxActivity> wanted(const std::vector<TxActivity>& activities) const;
  /// How many of the activities `wanted` would give, without copying them.
  std::size_t wantedCount(const std::vector<TxActivity>& activities) const;

  /// Reads the receipts of the wanted activities, newest first, one after the other while
  /// the budget lasts and `stop` is not set; then adds every known positive fee to its
  /// activity's costs and fee. `onWanted`, when given, hears how many activities are wanted
  /// (what `wantedCount` gives) before the first receipt is asked, when any are. Never
  /// throws, but for what `onWanted` throws.
  void apply(std::vector<TxActivity>& activities, const EVMSource& source, double budgetSeconds,
             const ReadStop* stop = nullptr, const std::function<void(std::size_t)>& onWanted = {});

  /// Writes the fees learnt since the last save into the file, on what it holds then and
  /// under its lock ("evm-costs-v1.json.lock"), so that two caches over one file keep
  /// each other's fees; nothing when there is nothing new. Failures are noted in the system
  /// log (the values stay in memory). Never throws.
  void save();

  static std::string key(const TxActivity& activity);

 private:
  /// `key(activity)` written into `text`, whose room is reused over a list.
  static void keyInto(const TxActivity& activity, std::string& text);
  /// Whether the activity still needs its layer-1 fee (the mutex held); `probe` is the
  /// caller's buffer for the key text, reused over a list.
  bool isWanted(const TxActivity& activity, std::string& probe) const;
  double monotonicNow() const;

  std::optional<std::filesystem::path> cacheURL_;
  const Clock* monotonic_;
  mutable std::mutex mutex_;
  std::map<std::string, double> known_;
  std::mutex saveMutex_;
  /// The fees as this cache last read or wrote them.
  std::map<std::string, double> base_;
};

}  // namespace qx
