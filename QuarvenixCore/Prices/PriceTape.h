#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Prices/DexScreener.h"
#include "Records/PricePath.h"

namespace qx {

class ProblemLog;

/// The recorded tape of live token prices: while positions are open, `record` takes one
/// sample per token from DexScreener's current prices into a text file per asset and UTC day
/// ("<network id>/<address>/<yyyy-mm-dd>.csv" under its folder, lines "<whole seconds>,<price>"),
/// and `samples` reads them back for trips no historical source priced and for the open book.
/// The one writer of its folder; one mutex keeps its calls from interleaving, released while
/// the prices are asked for. Nothing ever deletes or shortens a tape file.
///
/// Its reading of current token prices is static: it holds no state, runs in the caller's
/// thread, and the price book uses it too.
class PriceTape {
 public:
  /// One pair of a tokens reply; other members are ignored.
  struct Pair {
    struct Token {
      std::string address{};
      bool operator==(const Token&) const = default;
    };
    struct Liquidity {
      std::optional<double> usd{};
      bool operator==(const Liquidity&) const = default;
    };
    Token baseToken{};
    /// The base token's USD price as decimal text.
    std::optional<std::string> priceUsd{};
    std::optional<Liquidity> liquidity{};
    bool operator==(const Pair&) const = default;
  };

  /// Addresses asked for in one request.
  static constexpr std::size_t kBatch = 30;
  static constexpr double kTimeoutSeconds = 10;
  /// An unchanged price is recorded again once this long has passed since the last sample.
  static constexpr double kSpacing = 300;
  static constexpr std::string_view kFolderName = "tapes-v1";

  /// Creates nothing on disk. Without a folder nothing is read or written, but `record`
  /// still asks for prices and keeps its spacing in memory. `clock` names the UTC day whose
  /// file a fresh tape continues from. A sample that cannot be written is noted (area
  /// "tapes") in `problems`, or in the system log without it, once until a write goes
  /// through again.
  PriceTape(std::optional<std::filesystem::path> directory, std::shared_ptr<const HttpClient> session,
            std::string dexScreenerOrigin = std::string(DexScreener::kDefaultOrigin),
            const Clock& clock = Clock::system(), const ProblemLog* problems = nullptr);

  /// "Quarvenix/tapes-v1" in the user's caches folder; none when there is none.
  static std::optional<std::filesystem::path> defaultDirectory();

  /// Takes one sample at `now` for each asset whose current price is above 0, unless the
  /// price equals the last sample's and `now` lies less than 300 seconds after it. Returns
  /// the number of samples taken. Never fails; a sample that cannot be written is lost.
  int record(const std::vector<AssetID>& assets, Date now);

  /// The recorded samples of the asset from `from` to `to`, both included, oldest first.
  /// Never fails: missing files and malformed lines are passed over.
  std::vector<PricePath::Sample> samples(const AssetID& asset, Date from, Date to) const;

  /// "yyyy-mm-dd.csv" of the UTC day of `time`; none for a time the calendar cannot name.
  static std::optional<std::string> dayFileName(Date time);

  /// The current USD price of each EVM and Solana token of `assets` that DexScreener prices:
  /// the price of the token's most liquid pair in which it is the base token. Native coins,
  /// stablecoins, Hyperliquid and venue assets are never asked for, nor an address outside
  /// its network's character set. Per network the addresses go in ascending text order, 30
  /// to a request, one request after another. Never fails: a batch whose request, status or
  /// reply fails simply prices nothing.
  static std::unordered_map<AssetID, double> currentPrices(const std::vector<AssetID>& assets, const HttpClient& http,
                                                           std::string_view origin = DexScreener::kDefaultOrigin,
                                                           std::stop_token stop = {});

  /// One request for up to 30 addresses of one network.
  static std::unordered_map<AssetID, double> fetchBatch(const Network& network, const std::vector<std::string>& addresses,
                                                        const HttpClient& http,
                                                        std::string_view origin = DexScreener::kDefaultOrigin,
                                                        std::stop_token stop = {});

  /// The body of a GET answered with status 200, or none.
  static std::optional<std::string> fetchData(const std::string& url, const HttpClient& http, std::stop_token stop = {});

  /// A tokens reply read strictly: none when it is not an array of pairs with a base token
  /// address, or when a read member has another JSON kind (null counts as absent).
  static std::optional<std::vector<Pair>> readPairs(std::string_view body);

 private:
  struct Last {
    Date time{};
    double price{};
  };

  /// The asset's folder; none without a folder, or for a network id or address that is not
  /// plain letters and digits (so "/", "..", NUL or a dot never reach a path).
  std::optional<std::filesystem::path> assetFolder(const AssetID& asset) const;
  void append(const AssetID& asset, Date time, double price) const;
  /// A sample that could not be written: noted unless the tape has failed since its last
  /// good write.
  void writeFailed(const std::string& why) const;
  /// The last line of the asset's file for the current UTC day, when it reads.
  std::optional<Last> lastToday(const AssetID& asset) const;

  std::optional<std::filesystem::path> directory_;
  std::shared_ptr<const HttpClient> session_;
  std::string origin_;
  const Clock* clock_;
  const ProblemLog* problems_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Last> last_;
};

}  // namespace qx
