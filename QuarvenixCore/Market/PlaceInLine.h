#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/StoreFile.h"
#include "Foundation/Date.h"
#include "Records/Fill.h"
#include "Records/LineInfo.h"
#include "Records/TripRefs.h"
#include "Sources/EVMProxy.h"

namespace qx {

struct DataSources;
class EVMSource;
class ReadStop;
class SolanaSource;

/// Where each of the trader's buys stood in its token's line of buyers: how many trades of
/// the token's launch market (its bonding curve, or the pool whose Swap events carried the
/// buy) came before it, and who sold in the minute after it. One entry per buy, kept in the
/// line cache so that every buy is read once.
///
/// Calls may come from several threads; the state is guarded by one lock, which is let go
/// around every read of the network. The lookups on launch data are pure and keep no state
/// but the three topic texts.
class PlaceInLine {
 public:
  /// The market a buy was made in.
  enum class Kind { curve, graduated, evm };

  /// The stored line of one buy.
  struct Entry {
    std::optional<std::int64_t> count{};
    bool atLeast{};
    std::optional<SoldNear> soldNear{};
    /// The sold-near read has been attempted for this buy, whatever it found.
    bool nearTried{};
    /// Why there is no count, in a few words.
    std::optional<std::string> note{};
    Date fetchedAt{};

    LineInfo line() const { return LineInfo{count, atLeast, soldNear}; }
    bool operator==(const Entry&) const = default;
  };

  /// The successful transactions of a curve account older than a starting signature.
  struct CurveCount {
    std::int64_t count{};
    std::optional<std::string> oldest{};  ///< the oldest signature read
    bool reachedStart{};                  ///< the last page read was short

    bool operator==(const CurveCount&) const = default;
  };

  /// How much of a token the signer of a transaction sold in it.
  struct Sale {
    std::string signer{};
    double before{};  ///< the signer's balance before the transaction
    double sold{};    ///< how much it fell; negative for a buy

    bool operator==(const Sale&) const = default;
  };

  /// What `load` answers: a line per trip id, and how many picks still need a read.
  struct Loaded {
    std::map<std::string, LineInfo> lines{};
    std::int64_t pending{};
  };

  /// The most earlier trades counted; at the cap `atLeast` is set.
  static constexpr std::int64_t cap = 3000;
  static constexpr double budget = 45;  ///< seconds the review gives `load`
  /// The pump.fun program: owner of every bonding-curve account.
  static constexpr std::string_view pumpProgram = "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P";
  static constexpr std::size_t tradesPerLoad = 400;
  static constexpr std::size_t nearReadsPerLoad = 100;
  static constexpr int pageSize = 1000;
  static constexpr int nearPages = 3;
  static constexpr double nearWindow = 60;
  static constexpr std::size_t nearFetches = 20;
  static constexpr double bigHolder = 10'000'000;
  /// Seconds after which a read that found no count is made again.
  static constexpr double missAge = 604'800;

  /// "Quarvenix/line-v1.json" under the user's data folder; none when that folder is unknown.
  static std::optional<std::filesystem::path> defaultCacheURL();

  /// A store over the cache file `cacheURL` (none: memory only), read now. `clock` dates
  /// reads; `continuous` measures budgets. A cache file that cannot be read starts the
  /// store empty and is never written over: the first save sets it aside
  /// ("line-v1.json.unreadable") and notes that in `problems` (none: the system log, area
  /// "lines").
  explicit PlaceInLine(std::optional<std::filesystem::path> cacheURL = defaultCacheURL(),
                       const Clock& clock = Clock::system(), const Clock& continuous = Clock::continuous(),
                       const ProblemLog* problems = nullptr);
  PlaceInLine(const PlaceInLine&) = delete;
  PlaceInLine& operator=(const PlaceInLine&) = delete;

  // ---- The store ------------------------------------------------------------------------

  /// Reads, while the budget lasts and `stop` is unset, the lines of the 400 newest scored
  /// trips that the cache does not hold, and who sold near the first 100 curve buys; writes
  /// the cache once at the end when an entry was stored. Never throws.
  Loaded load(TripView trips, const std::set<std::string, std::less<>>& own,
              const std::map<AssetID, std::vector<std::string>>& pools, const DataSources& sources,
              double budgetSeconds, const ReadStop* stop = nullptr);

  /// Whether the buy under `key` still has to be read.
  bool needsRead(const std::string& key, bool wantNear) const;
  /// Writes the cache file; every failure is passed over.
  void save() const;

  /// The creator of a pump.fun token: remembered, or read from its curve account and then
  /// remembered and saved. None when the mint has no curve account of the program or the
  /// account names no creator. Throws what the account read throws.
  std::optional<std::string> creator(const std::string& mint, const SolanaSource& solana);
  std::map<std::string, std::string> knownCreators() const;

  /// Who sold within a minute after the entry fill on the token's curve: the first 20
  /// successful transactions of the window, read one at a time. None when the account was
  /// too busy between the buy and the trader's last curve sale. Throws what the reads throw.
  std::optional<SoldNear> readNear(const RoundTrip& trip, const Fill& entry, const std::string& curveAccount,
                                   const std::string& mint, const std::set<std::string, std::less<>>& own,
                                   const SolanaSource& solana) const;

  std::map<std::string, Entry> entries() const;
  /// The keys whose read failed in this process; never saved.
  std::set<std::string> failed() const;
  const std::optional<std::filesystem::path>& cacheURL() const { return cacheURL_; }

  // ---- Pure lookups ---------------------------------------------------------------------

  /// The trip's first buy with a quantity and the kind of line it was bought in; none on
  /// Hyperliquid and venues, for an EVM buy without a block, and for a Solana buy outside
  /// the curve and its pool.
  static std::optional<std::pair<Kind, Fill>> entryFill(const RoundTrip& trip);
  /// The cache key of a buy: the network id, ":", and the transaction id.
  static std::string key(const Network& network, const Fill& fill);

  /// The first topics of the three Swap events, "0x" and 64 lower-case hex digits, hashed
  /// once per process.
  static const std::string& swapTopicV2();  ///< pair-pool Swap
  static const std::string& swapTopicV3();  ///< concentrated-liquidity pool Swap
  static const std::string& swapTopicV4();  ///< pool-manager Swap; topic 1 is the pool id

  /// The base58 address of the mint's bonding-curve account: the program address of
  /// "bonding-curve" and the mint's bytes under the pump.fun program. None when the mint is
  /// not base58 of exactly 32 bytes or no address can be derived.
  static std::optional<std::string> curve(std::string_view mint);

  /// The creator named in bonding-curve account data (bytes 49 to 80); none for data shorter
  /// than 81 bytes or an all-zero field.
  static std::optional<std::string> curveCreator(std::span<const std::uint8_t> data);

  /// The "pubkey" text of the first account key of a parsed transaction whose "signer" is
  /// true; none when there is none or any level is missing or of another kind.
  static std::optional<std::string> signerOf(const nlohmann::json& transaction);

  /// The sum of `owner`'s balances of `mint` in `meta[listKey]`, whole tokens; 0 when none.
  static double tokenBalance(const nlohmann::json& meta, std::string_view listKey, std::string_view mint,
                             std::string_view owner);

  /// The signer of the transaction with its balance of `mint` before and how much it fell.
  static std::optional<Sale> sellOf(const nlohmann::json& transaction, std::string_view mint);

  /// Counts the successful transactions of a curve account older than `before` (all when
  /// none), in pages of 1,000 until a short page or until the count reaches `limit`. Throws
  /// what the signature reads throw.
  static CurveCount countCurveTrades(const std::string& account, std::optional<std::string> before,
                                     std::int64_t limit, const SolanaSource& solana);

  /// The line of an EVM buy: the Swap events of its pool ahead of its own. Throws what the
  /// explorer reads throw.
  static Entry swapCount(const Network& network, const Fill& entry, const EVMSource& evm,
                         const std::vector<std::string>& pools, Date now);

  /// Where a buy made now would stand in the token's line; none when nothing can be counted.
  /// Never throws.
  static std::optional<LineInfo> live(const AssetID& asset, std::int64_t limit, const std::vector<std::string>& pools,
                                      const DataSources& sources);

  /// Whether the text is "0x" and 40 hex digits, the only form of a contract that goes into
  /// an explorer query.
  static bool isContractAddress(std::string_view text);

 private:
  struct Pick;
  std::optional<Entry> readPick(const Pick& pick, const std::set<std::string, std::less<>>& own,
                                const std::map<AssetID, std::vector<std::string>>& pools, const DataSources& sources);
  bool needsReadLocked(const std::string& key, bool wantNear, Date now) const;

  std::optional<std::filesystem::path> cacheURL_;
  const Clock* clock_;
  const Clock* continuous_;
  std::unique_ptr<StoreFile> file_;
  mutable std::mutex mutex_;
  mutable std::mutex saveMutex_;
  // Mutable: a save takes in what other writers of the cache file stored.
  mutable std::map<std::string, Entry> entries_;
  mutable std::map<std::string, std::string> creators_;
  /// What the cache file held when this store last read or wrote it.
  mutable std::map<std::string, Entry> savedEntries_;
  mutable std::map<std::string, std::string> savedCreators_;
  std::set<std::string> failed_;
};

namespace EVMLogs {

/// The trader's swap log in a receipt: among the logs whose first topic is one of the
/// three Swap topics, searching from the last, the first whose pool key is among `pools`
/// (compared lower-cased); the pool key of a pool-manager log with two topics or more is
/// its pool id, otherwise the log's address as it is held. Without such a log, the last
/// Swap log; none when the receipt holds no Swap log.
std::optional<EVMLog> swaps(const EVMReceipt& receipt, const std::vector<std::string>& pools);

}  // namespace EVMLogs

// Coding of an entry: "count", "soldNear" and "note" left out when absent; "atLeast",
// "nearTried" and "fetchedAt" required. Dates take the form of the carrier's DateFormScope
// (the cache counts from 2001).
void to_json(nlohmann::json& json, const PlaceInLine::Entry& entry);
void from_json(const nlohmann::json& json, PlaceInLine::Entry& entry);

}  // namespace qx
