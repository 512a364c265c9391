#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/StoreFile.h"
#include "Reports/Controls.h"
#include "Venues/Dune.h"

namespace qx {

/// The answers of the Dune control query, kept in "controls-v1.json": the controls of every
/// ask already answered, the executions started but not yet read, and the asks whose
/// executions keep stopping at Dune. A pull is resumable: every execution it starts is
/// saved before the book waits for it, so a pull that ends early leaves it pending, and
/// the next pull reads the pending executions before it starts new ones.
///
/// Calls may come from several threads; one lock guards the state and is let go around
/// every request and wait, so other calls see what a running pull has settled so far.
/// Pulls run one at a time.
///
/// Other books over the same file, in this process or another, may write it too: a save
/// puts this book's changes since its last save (answers, pending executions, stops, each
/// by its key) on what the file holds then, under the file's lock, and takes in what the
/// others wrote. A file that cannot be read leaves the book empty and is never written
/// over: the first save sets it aside ("controls-v1.json.unreadable") and notes that in the
/// problem log (area "controls"); a book with nothing to save writes nothing.
class ControlBook {
 public:
  /// An execution started and not yet read, with its asks in batch order.
  struct Pending {
    std::string execution{};
    std::vector<Controls::Ask> batch{};
    bool operator==(const Pending&) const = default;
  };

  /// The stops of one ask: how many in a row, each within 7 days of the one before.
  struct Stop {
    std::int64_t count{};
    Date last{};
    bool operator==(const Stop&) const = default;
  };

  /// Everything the book knows.
  struct Stored {
    Controls::Map controls{};
    std::vector<Pending> pending{};
    /// Absent until the first stop is noted.
    std::optional<std::map<std::string, Stop>> stopped{};
    bool operator==(const Stored&) const = default;
  };

  using Progress = std::function<void(const std::string&)>;

  /// A second stop within this many seconds holds an ask back until this long after it.
  static constexpr double stopWindow = 604'800;
  /// The longest a pull runs, in seconds on the Dune client's clock, when its caller sets no
  /// earlier deadline: an execution that never finishes leaves the pull at the latest then,
  /// pending, for the next pull to read.
  static constexpr double maxPullSeconds = 1800;

  /// "Quarvenix/controls-v1.json" under the user's data folder; none when it is unknown.
  static std::optional<std::filesystem::path> defaultURL();

  /// A book over the file `url` (none: memory only), read now; `clock` dates the stops.
  /// Problems of the file go to `problems` (none: the system log).
  explicit ControlBook(std::optional<std::filesystem::path> url = defaultURL(), const Clock& clock = Clock::system(),
                       const ProblemLog* problems = nullptr);
  ControlBook(const ControlBook&) = delete;
  ControlBook& operator=(const ControlBook&) = delete;

  /// The stored controls of the answered asks among these.
  Controls::Map cached(const std::vector<Controls::Ask>& asks) const;
  /// The asks, in order and with repeats, that are neither answered, nor pending, nor held
  /// back by their stops.
  std::vector<Controls::Ask> missing(const std::vector<Controls::Ask>& asks) const;
  /// Whether the ask was stopped twice in a row and the last stop is less than 7 days old.
  bool isStopped(const std::string& key) const;
  /// Counts one more stop for each ask (the first again when the last is 7 days old or
  /// more). The caller saves.
  void noteStops(const std::vector<Controls::Ask>& asks);

  /// Reads the pending executions, then starts at most `maxExecutions` new ones for the
  /// missing asks, newest batches first, and reads them; every settled change is saved at
  /// once. Returns the number of asks answered. Ends with the first error that ends a pull:
  /// a cancellation, the deadline of `bounds` (at most `maxPullSeconds` away), any transport
  /// error, or a Dune answer of 401, 402, 429 or 500 and above; a stopped execution only
  /// notes stops and goes on.
  /// Asks whose chain is not one Dune knows are never sent.
  std::int64_t pull(const std::vector<Controls::Ask>& asks, const Dune& dune, std::int64_t query,
                    std::int64_t maxExecutions, const std::string& seed, double poll, const Progress& progress = {},
                    const Dune::Bounds& bounds = {});

  /// Writes this book's changes since its last save into the file (see above); nothing
  /// when there are none. A failure is noted as a problem and the changes stay in memory
  /// for the next save.
  void save() const;

  Stored stored() const;
  const std::optional<std::filesystem::path>& url() const { return url_; }

 private:
  bool isStoppedLocked(const std::string& key, Date now) const;
  void merge(const Controls::Map& found);
  void settle(const std::string& execution);

  std::optional<std::filesystem::path> url_;
  const Clock* clock_;
  std::unique_ptr<StoreFile> file_;
  mutable std::mutex mutex_;
  mutable std::mutex saveMutex_;
  std::mutex pullMutex_;
  /// Mutable: a save takes in what other writers of the file stored.
  mutable Stored stored_;
  /// What the file held when this book last read or wrote it.
  mutable Stored base_;
};

/// Puts on `current` what changed from `before` to `after`, entry by entry.
void mergeControlChanges(ControlBook::Stored& current, const ControlBook::Stored& before, const ControlBook::Stored& after);

// Coding of the file: {"controls", "pending", "stopped"}; the first two required, "stopped"
// left out while absent; "last" in the current date form (the file counts from 2001).
void to_json(nlohmann::json& json, const ControlBook::Stored& stored);
void from_json(const nlohmann::json& json, ControlBook::Stored& stored);

}  // namespace qx
