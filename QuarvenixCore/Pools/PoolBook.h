#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/StoreFile.h"
#include "Records/Fill.h"
#include "Records/PoolTape.h"
#include "Records/Room.h"
#include "Records/TripRefs.h"

namespace qx {

struct DataSources;
class EVMSource;
class ReadStop;
class SolanaSource;

/// The pool tape of every scored trip: read once from chain data, kept in one small file
/// per trip, and read again only when the trip's close date changes, when the last read
/// found nothing and is a week old, or after a failed read has rested ten minutes.
///
/// Calls may come from several threads; the book's state is guarded by one lock, which is
/// let go around every read of the network, so that `describe` answers while `load` reads.
///
/// A trip's file holds its one entry; a store replaces it under the file's lock. A file that
/// cannot be read counts as none and is never written over: the next store of that trip
/// sets it aside ("<trip>.json.unreadable") and notes that in the problem log (area
/// "pools").
class PoolBook {
 public:
  /// The stored result of one completed read: a tape, or a note why there is none.
  struct Entry {
    std::optional<Date> closedAt{};  ///< the trip's close date when read; valid while it stays
    Date fetchedAt{};
    std::optional<PoolTape> tape{};
    std::optional<std::string> note{};

    bool operator==(const Entry&) const = default;
  };

  /// What a tape reader completes with: exactly one of a tape and a note.
  struct Read {
    std::optional<PoolTape> tape{};
    std::optional<std::string> note{};

    bool operator==(const Read&) const = default;
  };

  /// What `load` answers: the tapes by trip id, and how many candidates still need a read.
  struct Loaded {
    std::map<std::string, PoolTape> tapes{};
    std::size_t pending{};
  };

  /// The growing live tape of one recent open Solana trip's pool, held in memory only.
  struct Live {
    /// The account whose transactions are listed: the bonding curve, or the pool's token vault.
    std::string listed{};
    std::string cash{};  ///< the pool's cash vault; empty for the curve
    PoolTape::Kind kind{PoolTape::Kind::curve};
    std::vector<PoolSwap> swaps{};  ///< ascending in index, a running order number
    std::string newest{};           ///< the newest signature listed; the next read lists only newer ones

    /// The tape a room is built from: always complete, with no orders and no covered time.
    PoolTape tape() const;

    bool operator==(const Live&) const = default;
  };

  static constexpr double budget = 120;             ///< seconds the review gives `load`
  static constexpr double roomBudget = 30;          ///< seconds the review gives the live rooms
  static constexpr std::size_t candidateLimit = 400;
  static constexpr double retryPause = 600;         ///< seconds a failed trip rests
  static constexpr double noteAge = 604'800;        ///< seconds after which a note is read again
  static constexpr int errorsInARow = 3;
  static constexpr double liveAge = 604'800;  ///< seconds an open trip is followed live
  static constexpr std::size_t liveLimit = 10;  ///< open trips followed at once
  static constexpr double busyPause = 1'800;   ///< seconds a trip rests after a live read found nothing
  /// Signatures asked per listing of a Solana pool's history: the node's own limit, so the
  /// setting is one only in name. Tests shrink it to show every page boundary with a few
  /// hundred signatures.
  static constexpr int defaultSignaturesPerPage = 1'000;

  /// "Quarvenix/pools-v1" under the user's cache folder; none when that folder is unknown.
  static std::optional<std::filesystem::path> defaultDirectory();

  /// A book over `directory` (none: memory only). `clock` dates reads and failures;
  /// `monotonic` measures budgets (none: the steady clock). Throws std::invalid_argument
  /// when `signaturesPerPage` is below 1.
  explicit PoolBook(std::optional<std::filesystem::path> directory = defaultDirectory(),
                    const Clock& clock = Clock::system(), const Clock* monotonic = nullptr,
                    int signaturesPerPage = defaultSignaturesPerPage, const ProblemLog* problems = nullptr);

  int signaturesPerPage() const { return signaturesPerPage_; }

  /// Whether the trip can have a tape at all: an EVM token whose first buy has a block, or a
  /// Solana token first bought on the curve or in a constant-product pool.
  static bool readable(const RoundTrip& trip);
  /// The trip's first buy of a positive quantity, or none.
  static const Fill* firstBuy(const RoundTrip& trip);

  /// Loads the files of the 400 newest readable scored trips, then, while the budget lasts,
  /// `stop` is unset and fewer than three reads in a row failed, reads the trips that need
  /// it, one at a time. Never throws.
  Loaded load(TripView trips, const std::set<std::string, std::less<>>& own,
              const std::map<AssetID, std::vector<std::string>>& pools, const DataSources& sources, double tail,
              double budgetSeconds, const ReadStop* stop = nullptr);

  /// The rooms of the 10 most recently opened open Solana trips of the last 7 days, by trip
  /// id. Extends each trip's live tape with what appeared since the last call while the
  /// budget lasts and `stop` is unset, one trip after another, newest first, then builds
  /// the room from all that is held; a trip whose read fails keeps its previous room. Drops
  /// the live tapes of trips no longer served. Never throws.
  std::map<std::string, Room> rooms(const std::vector<RoundTrip>& trips, const std::set<std::string, std::less<>>& own,
                                    const DataSources& sources, double budgetSeconds, const ReadStop* stop = nullptr);

  /// The trip's live tape extended by the pool's transactions newer than `prior`'s newest
  /// (a first read also takes up to five before the buy, and the buy). None when the trip
  /// has no pool to follow, or more is new than can be read (five full pages listed, or more
  /// than 60 transactions on the public endpoint, 300 on another). Throws what the node
  /// reads throw.
  static std::optional<Live> readLive(const std::optional<Live>& prior, const RoundTrip& trip,
                                      const std::set<std::string, std::less<>>& own, const SolanaSource& solana,
                                      std::stop_token stop = {}, int signaturesPerPage = defaultSignaturesPerPage);

  /// What is known of the trip's tape, in words for the trader.
  std::string describe(const RoundTrip& trip) const;

  std::map<std::string, Entry> entries() const;
  std::set<std::string> looked() const;
  std::map<std::string, Date> failed() const;
  std::map<std::string, Live> live() const;
  std::map<std::string, Date> busy() const;
  const std::optional<std::filesystem::path>& directory() const { return directory_; }

  /// Whether `load` should read the trip now.
  bool needsRead(const RoundTrip& trip) const;
  /// The trip's file: the key with every character but letters, digits and "." made "_",
  /// and ".json"; none without a folder.
  std::optional<std::filesystem::path> fileURL(const std::string& key) const;
  /// Writes the entry to the key's file; every failure is passed over.
  void store(const Entry& entry, const std::string& key) const;

  /// The tape of an EVM trip, from the pool of its first buy's Swap log. Throws what the
  /// explorer reads throw; a trip that can have no tape completes with a note.
  static Read readEVMTape(const RoundTrip& trip, const std::vector<std::string>& pools, const EVMSource& source,
                          double tail, std::stop_token stop = {});
  /// The tape of a Solana trip, from the transactions of its curve or pool vault. Throws
  /// what the node reads throw; a trip that can have no tape completes with a note.
  static Read readSolanaTape(const RoundTrip& trip, const std::set<std::string, std::less<>>& own,
                             const SolanaSource& source, double tail, std::stop_token stop = {},
                             int signaturesPerPage = defaultSignaturesPerPage);

 private:
  bool needsReadLocked(const RoundTrip& trip, Date now) const;
  std::optional<Entry> readFile(const std::string& key) const;
  StoreFile fileOf(const std::filesystem::path& path) const;
  double monotonicNow() const;

  std::optional<std::filesystem::path> directory_;
  const Clock* clock_;
  const Clock* monotonic_;
  int signaturesPerPage_;
  const ProblemLog* problems_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::set<std::string> looked_;
  std::map<std::string, Date> failed_;
  std::map<std::string, Live> live_;  ///< never written to disk
  std::map<std::string, Date> busy_;  ///< when a live read last found nothing
};

// Coding of an entry: "closedAt", "tape" and "note" left out when absent; "fetchedAt"
// required. Dates take the form of the carrier's DateFormScope (the files count from 2001).
void to_json(nlohmann::json& json, const PoolBook::Entry& entry);
void from_json(const nlohmann::json& json, PoolBook::Entry& entry);

}  // namespace qx
