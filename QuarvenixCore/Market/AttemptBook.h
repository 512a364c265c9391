#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Boxed.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/StoreFile.h"
#include "Records/Try.h"

namespace qx {

class ReadStop;
class SolanaSource;
struct RoundTrip;

/// The failed transactions of the trader's Solana wallets: found in each wallet's signature
/// pages, read one by one into tries, and kept in one small file per wallet so that every
/// review reads only what is new.
///
/// Calls may come from several threads. A wallet's record is taken at the start of its
/// turn, changed privately and put back at the end; the lock is let go around every read of
/// the network.
///
/// Other books over the same folder, in this process or another, may write a wallet's file
/// too: a store puts what changed since this book last read or wrote the record on what
/// the file holds then, under the file's lock. A file that cannot be read counts as an
/// empty record and is never written over: the first store sets it aside
/// ("<wallet>.json.unreadable") and notes that in the problem log (area "attempts").
class AttemptBook {
 public:
  /// A stretch of a wallet's history that a load could not page to its end: the signatures
  /// older than `before` and newer than the record's `newest` are not listed yet. Later loads
  /// page it first; once they meet `newest`, `top` becomes the record's `newest`.
  struct Gap {
    std::string before{};     ///< the oldest signature listed above the gap
    std::string top{};        ///< the newest signature listed above the gap
    std::optional<Date> at{};  ///< the oldest block time listed above the gap

    bool operator==(const Gap&) const = default;
  };

  /// One wallet's record, and the content of its file.
  struct Saved {
    /// The newest signature that every older listed signature connects to without a gap;
    /// later loads page back until they meet it.
    std::optional<std::string> newest{};
    /// The oldest block time seen while the wallet had no `newest` yet.
    std::optional<Date> since{};
    /// The first read paged down to the wallet's oldest transaction.
    bool reachedStart{};
    std::map<std::string, Date> failed{};  ///< failed signatures seen, with their block times
    /// The failed signatures read that became tries; copies of the record, and the tries a
    /// load hands over, share them.
    std::map<std::string, Boxed<Try>> tries{};
    std::set<std::string> unread{};        ///< those read that could not become a try
    std::optional<Gap> gap{};

    /// Failed signatures neither read into a try nor marked unread.
    std::vector<std::string> pending() const;

    bool operator==(const Saved&) const = default;
  };

  /// What `load` answers.
  struct Found {
    std::vector<Boxed<Try>> tries{};  ///< wallet after wallet in the order given
    /// Per wallet, the time from which all its failed transactions have been read; a wallet
    /// whose read reaches back to no known time has no entry.
    std::map<std::string, Date> coveredSince{};
    std::int64_t pending{};
  };

  static constexpr double budget = 60;  ///< seconds the review gives `load`
  static constexpr int pageSize = 1000;
  static constexpr int pagesPerLoad = 10;
  static constexpr std::size_t readsPerLoad = 300;
  /// Seconds before a buy within which a failed signature is read first.
  static constexpr double nearBuy = 600;
  static constexpr double lamports = 1e9;
  static constexpr double baseFeeLamports = 5000;
  /// The coverage of a wallet whose whole history was paged: the platform's far past.
  static constexpr Date distantPast = -62135769600.0;

  /// "Quarvenix/attempts-v1" under the user's cache folder; none when that folder is unknown.
  static std::optional<std::filesystem::path> defaultFolder();

  /// A book over `folder` (none: memory only); `continuous` measures budgets.
  explicit AttemptBook(std::optional<std::filesystem::path> folder = defaultFolder(),
                       const Clock& continuous = Clock::continuous(), const ProblemLog* problems = nullptr);
  AttemptBook(const AttemptBook&) = delete;
  AttemptBook& operator=(const AttemptBook&) = delete;

  /// Pages each wallet's new signatures and reads up to 300 pending failed ones, near-buy
  /// signatures first, while the budget lasts and `stop` is unset; a zero budget reads only
  /// the files. Never throws: a failed read ends that part of the work.
  Found load(const std::vector<std::string>& wallets, const std::vector<RoundTrip>& trips, const SolanaSource& solana,
             double budgetSeconds, const ReadStop* stop = nullptr);

  /// The wallet's record: from memory, else its file, else the empty record.
  Saved saved(const std::string& wallet) const;
  /// Writes the record's changes to the wallet's file (see above); a failure is noted as a
  /// problem and otherwise passed over.
  void store(const Saved& record, const std::string& wallet) const;

  std::map<std::string, Saved> books() const;
  const std::optional<std::filesystem::path>& folder() const { return folder_; }
  /// The wallet's file; none without a folder, or when the wallet is not plain base58 text.
  std::optional<std::filesystem::path> fileFor(const std::string& wallet) const;

  /// The try of a failed transaction that `wallet` paid for; none when the transaction did
  /// not fail, has no block time or was paid by another account.
  static std::optional<Try> makeTry(const nlohmann::json& transaction, const std::string& signature,
                                    const std::string& wallet);

 private:
  StoreFile fileOf(const std::filesystem::path& path) const;

  std::optional<std::filesystem::path> folder_;
  const Clock* continuous_;
  const ProblemLog* problems_;
  mutable std::mutex mutex_;
  std::map<std::string, Saved> books_;
  /// Per wallet, the record as this book last read or wrote its file.
  mutable std::map<std::string, Saved> bases_;
};

/// Puts on `current` what changed from `before` to `after`, field by field and entry by
/// entry.
void mergeAttemptChanges(AttemptBook::Saved& current, const AttemptBook::Saved& before, const AttemptBook::Saved& after);

// Coding of a record: "newest", "since" and "gap" left out when absent, the other four keys
// required. Dates take the form of the carrier's DateFormScope (the files count from 2001).
void to_json(nlohmann::json& json, const AttemptBook::Saved& record);
void from_json(const nlohmann::json& json, AttemptBook::Saved& record);
void to_json(nlohmann::json& json, const AttemptBook::Gap& gap);
void from_json(const nlohmann::json& json, AttemptBook::Gap& gap);

}  // namespace qx
