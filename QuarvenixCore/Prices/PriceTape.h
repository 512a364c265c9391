#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Http.h"
#include "Prices/DexScreener.h"

namespace qx {

/// The recorded tape of live token prices. Its reading of current token prices from
/// DexScreener's tokens endpoint is static: it holds no state, runs in the caller's thread,
/// and the price book uses it too.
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
};

}  // namespace qx
