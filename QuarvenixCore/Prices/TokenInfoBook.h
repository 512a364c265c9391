#pragma once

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
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/StoreFile.h"
#include "Foundation/Http.h"
#include "Prices/DexScreener.h"
#include "Records/TokenInfo.h"

namespace qx {

/// What the system knows of each traded token (symbol, first trade, supply, pools), read
/// from DexScreener 30 tokens to a request and kept in "token-info-v1.json" (dates as
/// seconds since 2001). When that file does not read, the two older files "token-names.json"
/// and "token-ages-v1.json" are taken over. Tokens DexScreener does not know are remembered
/// for the book's life only.
///
/// Its mutex guards the records and is released while a request is out. Nothing here
/// throws: a token without facts is simply absent from a result.
///
/// Other books over the same file, in this process or another, may write it too: a save
/// puts the records this book changed since its last save on what the file holds then,
/// under the file's lock, and takes in what the others wrote. A cache file that cannot be
/// read is never written over: the first save sets it aside ("token-info-v1.json.unreadable")
/// and notes that in the system log (area "token facts"); a book with nothing new writes
/// nothing.
class TokenInfoBook {
 public:
  /// One pair of a tokens reply; other members are ignored.
  struct Pair {
    struct Token {
      std::string address{};
      std::optional<std::string> symbol{};
      bool operator==(const Token&) const = default;
    };
    struct Liquidity {
      std::optional<double> usd{};
      bool operator==(const Liquidity&) const = default;
    };
    std::optional<std::string> dexId{};
    std::optional<std::string> pairAddress{};
    Token baseToken{};
    std::optional<std::string> priceUsd{};
    std::optional<Liquidity> liquidity{};
    std::optional<double> fdv{};
    /// Milliseconds since 1970.
    std::optional<double> pairCreatedAt{};
    bool operator==(const Pair&) const = default;
  };

  static constexpr std::string_view kFileName = "token-info-v1.json";
  static constexpr std::string_view kNamesFileName = "token-names.json";
  static constexpr std::string_view kAgesFileName = "token-ages-v1.json";
  static constexpr std::size_t kBatch = 30;
  static constexpr double kTokensTimeoutSeconds = 30;
  static constexpr double kPairsTimeoutSeconds = 20;

  /// Reads the cache file, or takes the older files over; without `cacheURL` the book lives
  /// in memory only. `dexScreenerOrigin` is a setting.
  TokenInfoBook(std::optional<std::filesystem::path> cacheURL, std::shared_ptr<const HttpClient> http,
                std::string dexScreenerOrigin = std::string(DexScreener::kDefaultOrigin),
                const Clock& clock = Clock::system());

  /// "token-info-v1.json" in the user's cache folder; none when there is none.
  static std::optional<std::filesystem::path> defaultCacheURL();

  /// The records of the EVM and Solana tokens of `assets` (never native coins, Hyperliquid
  /// or venue assets), after asking DexScreener about those without a complete record that
  /// were not missed before, in the order of `assets`. Saves when anything was wanted.
  std::map<AssetID, TokenInfo> info(const std::set<AssetID>& assets, std::stop_token stop = {});
  /// The same over assets held elsewhere, ascending and each once (none of them copied).
  std::map<AssetID, TokenInfo> info(std::span<const AssetID* const> assets, std::stop_token stop = {});
  /// The symbols among `info`.
  std::unordered_map<AssetID, std::string> names(const std::set<AssetID>& assets, std::stop_token stop = {});
  /// The first trade times among `info`; stablecoins are never asked for.
  std::unordered_map<AssetID, Date> firstTraded(const std::set<AssetID>& assets, std::stop_token stop = {});

  /// Records supplies read from the chains (positive finite values only, every asset), and
  /// saves when the map is not empty.
  void addSupply(const std::unordered_map<AssetID, double>& supplies);

  /// The token a pool trades, by DexScreener's pairs endpoint: the first pair's base token,
  /// or the pool text itself as a token when the reply lists no pair. None when the request
  /// fails, is not answered with 200, does not read, or the pool text is not in the
  /// network's address characters. Uses no state of the book.
  std::optional<AssetID> baseToken(std::string_view pool, const Network& network, std::stop_token stop = {}) const;

  /// Asks about one batch of up to 30 addresses of one network and merges the reply.
  void fetch(const Network& network, const std::vector<std::string>& addresses, std::stop_token stop = {});

  /// Writes the cache file; failures are ignored.
  void save();

  /// A copy of the records by price key (for callers that list them, and tests).
  std::unordered_map<std::string, TokenInfo> known() const;

  /// A tokens reply read strictly; none when it does not have the shape of the pairs.
  static std::optional<std::vector<Pair>> readPairs(std::string_view body);

 private:
  /// `info` over a set or over pointers.
  template <typename Assets>
  std::map<AssetID, TokenInfo> infoOf(const Assets& assets, std::stop_token stop);

  std::optional<std::filesystem::path> cacheURL_;
  std::shared_ptr<const HttpClient> http_;
  std::string origin_;
  const Clock* clock_;

  std::unique_ptr<StoreFile> file_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, TokenInfo> known_{};
  /// The records as the file held them when this book last read or wrote it.
  std::unordered_map<std::string, TokenInfo> base_{};
  std::unordered_set<std::string> misses_{};
  /// Held from building the file's text to its write, so saves land in the order built.
  std::mutex saving_;
};

}  // namespace qx
