#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Clock.h"
#include "Foundation/Http.h"
#include "Records/SourceProgress.h"
#include "Sources/ChainSource.h"

namespace qx {

/// Lamports in one SOL.
inline constexpr double kLamportsPerSol = 1'000'000'000.0;

/// The reader of the Solana chain over one JSON-RPC node. A value: copies share the
/// throttle counter, so throttling met by one read narrows every read on the same reader.
/// Every request goes through `post`: a pacing wait, at most 8 attempts with waits of 2 to
/// 32 seconds, and failures sorted into `SourceError` cases.
///
/// The node URL of a private endpoint often carries the provider's key: only its host ever
/// appears in a message.
class SolanaSource final : public ChainSource {
 public:
  /// The throttle counter shared by all copies of one reader. It only grows.
  class Count {
   public:
    int value() const {
      std::lock_guard lock(mutex_);
      return n_;
    }
    void add() {
      std::lock_guard lock(mutex_);
      ++n_;
    }

   private:
    mutable std::mutex mutex_;
    int n_ = 0;
  };

  /// One entry of a signature listing.
  struct Signature {
    std::string signature;
    std::optional<Date> time;
    bool failed = false;
    std::optional<std::int64_t> slot;
    bool operator==(const Signature&) const = default;
  };

  /// One token account of an owner.
  struct TokenAccount {
    std::string address;
    std::string mint;
    double amount = 0;
    double sol = 0;
    /// One entry of a "getTokenAccountsByOwner" value list; none when any member is missing
    /// or of another form.
    static std::optional<TokenAccount> read(const nlohmann::json& entry);
    bool operator==(const TokenAccount&) const = default;
  };

  /// One successful transaction of a wallet's own listing, newest first.
  struct Listed {
    std::string signature;
    std::optional<Date> time;
    bool operator==(const Listed&) const = default;
  };

  /// Where the last complete read of a wallet stopped.
  struct Mark {
    std::string newest;
    bool truncated = false;
    /// Stablecoin token account → newest signature seen on it ("" when none).
    std::optional<std::map<std::string, std::string>> accounts;
    bool operator==(const Mark&) const = default;
  };

  /// Owner and bytes of an account.
  struct AccountInfo {
    std::string owner;
    std::vector<std::uint8_t> data;
    bool operator==(const AccountInfo&) const = default;
  };

  /// Answer of one transaction fetch of the history pool.
  struct Fetched {
    std::string signature;
    std::optional<Movement> movement;
    int version = 1;
  };

  static constexpr std::string_view tokenProgram = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
  static constexpr std::string_view token2022Program = "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb";
  /// The public Solana mainnet endpoint.
  static constexpr std::string_view publicEndpointDefault = "https://api.mainnet-beta.solana.com";
  static constexpr std::string_view wrappedSOLMint = "So11111111111111111111111111111111111111112";

  /// Order programs that fill a trader's orders from an escrow account.
  static const std::set<std::string, std::less<>>& orderPrograms();
  /// Programs every transaction uses and that never name what it did.
  static const std::set<std::string, std::less<>>& infrastructurePrograms();

  /// "Quarvenix/solana-v3" under the user's caches folder; none when no caches folder is known.
  static std::optional<std::filesystem::path> defaultCacheDirectory();

  /// The public endpoint, the default cache folder and the shared HTTP client.
  SolanaSource();
  /// `rpcURL` absent, empty or not an http/https URL selects the public endpoint, whose
  /// address is a setting of its own (`publicEndpoint`). `sleeper` must outlive the reader.
  explicit SolanaSource(std::optional<std::string> rpcURL,
                        std::optional<std::filesystem::path> cacheDirectory = defaultCacheDirectory(),
                        std::shared_ptr<const HttpClient> session = HttpClient::shared(),
                        const Sleeper& sleeper = Sleeper::system(),
                        std::string publicEndpoint = std::string(publicEndpointDefault));

  const std::string& rpcURL() const { return rpcURL_; }
  bool isPublic() const { return isPublic_; }
  const std::optional<std::filesystem::path>& cacheDirectory() const { return cacheDirectory_; }
  const std::shared_ptr<const HttpClient>& session() const { return session_; }
  /// The shared throttle counter's current value.
  int throttled() const { return throttled_->value(); }
  /// The node's host, the only part of its URL that may be shown.
  std::string host() const;
  /// What a read says while it tries a request again after `error`: the node by its host,
  /// and that the read goes on.
  std::string retrySentence(const TransportError& error) const;

  // ---- Requests -------------------------------------------------------------------------

  /// One JSON-RPC call: the reply's "result" (JSON null included), none when the reply has
  /// no "result". `version` is the "maxSupportedTransactionVersion" of "getTransaction"
  /// calls; a node that asks for a higher one raises it. Throws SourceError, the offline
  /// TransportError unchanged, and TransportError(cancelled) when `stop` is requested.
  /// An attempt that got no reply and is tried again is told to `progress`, when given, at
  /// once (`SourceProgress::retrying`), before the wait: a read whose node drops every
  /// connection is not silent for the two minutes its attempts take.
  std::optional<nlohmann::json> post(std::string_view method, nlohmann::json params, const Network& network,
                                     int& version, std::stop_token stop = {},
                                     const SourceProgressHandler* progress = nullptr) const;

  std::vector<Signature> signatures(const std::string& address, std::optional<std::string> before,
                                    std::optional<std::string> until, int limit, std::stop_token stop = {},
                                    const SourceProgressHandler* progress = nullptr) const;
  /// The parsed transaction, none when the node has none.
  std::optional<nlohmann::json> transaction(const std::string& signature, std::stop_token stop = {}) const;
  std::optional<double> tokenSupply(const std::string& mint, std::stop_token stop = {}) const;
  std::optional<AccountInfo> accountInfo(const std::string& address, std::stop_token stop = {}) const;
  /// In SOL.
  double balance(const std::string& address, std::stop_token stop = {}) const;
  std::vector<TokenAccount> tokenAccounts(const std::string& owner, std::string_view program,
                                          std::stop_token stop = {},
                                          const SourceProgressHandler* progress = nullptr) const;

  /// One "getTransaction" of the history pool, decoded; a placeholder movement when the
  /// reply does not decode, none when the node returned nothing.
  Fetched fetchMovement(const std::string& signature, int version, const std::string& wallet, const Network& network,
                        std::stop_token stop = {}, const SourceProgressHandler* progress = nullptr) const;

  // ---- Decoding -------------------------------------------------------------------------

  /// One parsed transaction as the wallet saw it; none when its frame is unreadable.
  /// Never throws.
  static std::optional<Movement> movement(const std::string& wallet, const Network& network,
                                          const std::string& signature, const nlohmann::json& tx);

  /// SOL moved by system-program transfers ("transfer", "transferWithSeed") to and from a
  /// wallet: received per sender and sent per recipient, repeated pairs summed. An
  /// instruction from an address to itself, or without both addresses, moves nothing; a
  /// missing amount counts 0. Never throws.
  struct NativeTransfers {
    std::map<std::string, double> received{};
    std::map<std::string, double> sent{};
    bool operator==(const NativeTransfers&) const = default;
  };
  static NativeTransfers nativeTransfers(std::string_view wallet, std::span<const nlohmann::json* const> instructions);
  static NativeTransfers nativeTransfers(std::string_view wallet, const std::vector<nlohmann::json>& instructions);

  /// The payments that count as costs: fee-account payments always, transfers to ordinary
  /// wallets when the transaction is a trade and they are small beside it.
  static std::map<std::string, double> paidTo(const std::map<std::string, double>& named,
                                              const std::map<std::string, double>& unnamed,
                                              const std::map<std::string, double>& deltas, double rent);

  // ---- Cache ----------------------------------------------------------------------------

  /// The wallet's movements file; none without a cache folder or when `name` is not a Solana
  /// address (base58 of 32 bytes), so that no name can reach outside the folder.
  std::optional<std::filesystem::path> cacheFile(const std::string& name) const;
  std::optional<std::filesystem::path> markFile(const std::string& name) const;
  /// What reading the movements file found beside the movements.
  struct CacheState {
    /// The file was read as one JSON object; a mark can only be trusted when it was.
    bool whole = false;
    /// Signatures whose entries did not decode; they stay in the file until replaced.
    std::set<std::string> unreadable;
  };
  /// The wallet's cached movements, entry by entry; empty when absent or unreadable.
  std::map<std::string, Movement> readCache(const std::string& name, CacheState* state = nullptr) const;
  std::optional<Mark> readMark(const std::string& name) const;
  /// Merges `movements` into the file under the wallet's lock: the file's entries that the
  /// table lacks are kept (those that do not decode included), and where both hold a
  /// signature the table wins unless `keepDisk` names it (an entry this process only read,
  /// which another may have refreshed). Whether the file now holds the table: false without
  /// a cache folder and on any failure, so that no mark moves past what is not on disk. A
  /// failure is logged when the file's writes start failing, not at every one that follows.
  bool writeCache(const std::string& name, const std::map<std::string, Movement>& movements,
                  const std::set<std::string>* keepDisk = nullptr) const;
  /// Writes the mark into the existing cache folder; whether it did (false without a cache
  /// folder). Failures are logged as the movements file's are.
  bool writeMark(const std::string& name, const std::string& newest, bool truncated,
                 const std::optional<std::map<std::string, std::string>>& accounts) const;

  /// The listed signatures not cached, in list order; with `since`, only those at or after
  /// it, and the number left out.
  static std::pair<std::vector<std::string>, std::int64_t> toFetch(const std::vector<Listed>& listed,
                                                                    const std::set<std::string>& cached,
                                                                    std::optional<Date> since);
  /// The wallet's newest signature, then each account's non-empty newest in address order,
  /// joined with "|".
  static std::optional<std::string> fingerprint(const std::optional<std::string>& newest,
                                                const std::map<std::string, std::string>& accounts);

  // ---- ChainSource ------------------------------------------------------------------------

  SourceStatus status(const Network& network) const override;
  SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                         const SourceProgressHandler& progress, std::stop_token stop = {}) const override;
  std::optional<std::string> newest(const std::string& wallet, const Network& network,
                                    std::stop_token stop = {}) const override;
  SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                       std::stop_token stop = {}) const override;

 private:
  void fetchAll(const std::vector<std::string>& toFetch, int firstWidth, int largestWidth, int& version,
                const SourceProgressHandler& progress, std::map<std::string, Movement>& working,
                const std::string& wallet, const Network& network, std::stop_token stop,
                const std::set<std::string>& cachedKeys) const;

  std::string rpcURL_;
  bool isPublic_ = true;
  std::shared_ptr<const HttpClient> session_;
  std::optional<std::filesystem::path> cacheDirectory_;
  std::shared_ptr<Count> throttled_;
  const Sleeper* sleeper_;
};

void to_json(nlohmann::json& json, const SolanaSource::Mark& mark);
void from_json(const nlohmann::json& json, SolanaSource::Mark& mark);

}  // namespace qx
