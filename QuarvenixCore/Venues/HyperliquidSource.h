#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Http.h"
#include "Sources/ChainSource.h"

namespace qx {

/// How the fills and ledger updates are paged: the venue's own limits, so a settings value
/// only in name. Tests shrink it to show every page boundary and the row cap with a few
/// hundred rows.
struct HyperliquidPaging {
  /// A reply of this many rows or more is full and calls for another page.
  std::size_t pageRows = 2000;
  /// The fills read stops once this many rows were received, repeats included.
  std::size_t rowCap = 10000;
  bool operator==(const HyperliquidPaging&) const = default;
};

/// The reader of the "hyperliquid" family, over the venue's info API: one endpoint that
/// answers JSON POST bodies naming the question in "type". A value: it holds only its HTTP
/// client, the endpoint and the paging settings, keeps nothing between calls, and copies are
/// interchangeable. Requests go strictly one after another within a call, are never retried
/// and time out after 30 seconds.
///
/// Only spot trades count: a fill is one when its coin begins with "@" or contains "/" and
/// its direction is exactly "Buy" or "Sell". The token side of a trade is written under the
/// pair name (the fill's coin), the USDC side as "native".
class HyperliquidSource final : public ChainSource {
 public:
  // ---- Reply records. Read strictly: a required key missing, null or of another kind, or an
  // optional key of another kind, makes the whole reply unreadable. Decimal numbers stay text.

  /// One element of a fills reply; every key is required.
  struct Fill {
    std::string coin{};
    std::string px{};
    std::string sz{};
    /// "B" is a buy, anything else a sell.
    std::string side{};
    /// Milliseconds since 1970.
    std::int64_t time{};
    std::string dir{};
    std::string hash{};
    std::string fee{};
    std::string feeToken{};
    std::int64_t tid{};

    bool operator==(const Fill&) const = default;
  };

  /// One element of a non-funding ledger-updates reply.
  struct LedgerUpdate {
    /// What changed; only "type" is required, a missing or null member reads as absent.
    struct Delta {
      std::string type{};
      std::optional<std::string> token{};
      std::optional<std::string> amount{};
      std::optional<std::string> user{};
      std::optional<std::string> destination{};
      std::optional<std::string> sourceDex{};
      std::optional<std::string> destinationDex{};
      std::optional<bool> isDeposit{};
      std::optional<std::string> usdcValue{};

      bool operator==(const Delta&) const = default;
    };

    std::int64_t time{};
    std::string hash{};
    Delta delta{};

    bool operator==(const LedgerUpdate&) const = default;
  };

  /// The spot metadata: tokens by index, and the pairs that trade them.
  struct Meta {
    struct Token {
      std::string name{};
      std::int64_t index{};
      bool operator==(const Token&) const = default;
    };
    struct Pair {
      /// The `coin` of the pair's fills.
      std::string name{};
      /// Token indexes, base first, quote second.
      std::vector<std::int64_t> tokens{};
      bool operator==(const Pair&) const = default;
    };

    std::vector<Token> tokens{};
    std::vector<Pair> universe{};

    bool operator==(const Meta&) const = default;
  };

  /// One candle as read: its open time (milliseconds) and close price (decimal text).
  struct Candle {
    std::int64_t t{};
    std::string c{};
    bool operator==(const Candle&) const = default;
  };

  /// The two name maps of the spot metadata.
  struct SpotNames {
    /// Pair name to the display name of its base token.
    std::map<std::string, std::string> baseOfPair{};
    /// Base token name to the name of its pair against "USDC" (two-token pairs only).
    std::map<std::string, std::string> pairOfBase{};
    bool operator==(const SpotNames&) const = default;
  };

  /// The spot trades of one paged read.
  struct Fills {
    /// Ordered by time, then tid.
    std::vector<Fill> fills{};
    /// The read stopped at the row cap (10,000 rows received by default), so newer fills may
    /// be missing.
    bool truncated{};
  };

  static constexpr std::string_view kDefaultEndpoint = "https://api.hyperliquid.xyz/info";
  static constexpr double kTimeoutSeconds = 30;

  /// `endpoint` is a setting; it must be https, except plain http to this machine (tests).
  /// Throws std::invalid_argument when a paging number is below 1.
  explicit HyperliquidSource(std::shared_ptr<const HttpClient> http = HttpClient::shared(),
                             std::string endpoint = std::string(kDefaultEndpoint), HyperliquidPaging paging = {});

  const std::string& endpoint() const { return endpoint_; }
  const HyperliquidPaging& paging() const { return paging_; }
  /// https, or http to 127.0.0.1, ::1 or localhost; never with user information.
  static bool acceptsEndpoint(std::string_view url);

  // ChainSource
  /// Available, without note, unless the endpoint setting is refused.
  SourceStatus status(const Network& network) const override;
  /// The whole history at every call; `since` and `progress` are not used.
  SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                         const SourceProgressHandler& progress, std::stop_token stop = {}) const override;
  /// The transaction id of the newest spot trade among the recent fills; none without one.
  std::optional<std::string> newest(const std::string& wallet, const Network& network,
                                    std::stop_token stop = {}) const override;
  SourceResult catchUp(const SourceResult& previous, const std::string& wallet, const Network& network,
                       std::stop_token stop = {}) const override;

  /// Whether the wallet traded spot; none when the request fails in any way or the reply is
  /// null. Never throws.
  std::optional<bool> hasActivity(const std::string& wallet, const Network& network, std::stop_token stop = {}) const;

  // ---- Requests. Failures: the transport's error unchanged; SourceError::api naming
  // `network` for a status other than 200 or a reply that does not read.

  /// The one request routine: POSTs `body` and returns the reply body of a 200 answer.
  std::string post(const nlohmann::json& body, const Network& network, std::stop_token stop = {}) const;
  /// {"type": "allMids"} or any body whose reply is an object of texts: coin to mid price.
  std::map<std::string, std::string> postMids(const nlohmann::json& body, const Network& network,
                                              std::stop_token stop = {}) const;
  /// A "candleSnapshot" body; the candles of the reply.
  std::vector<Candle> postCandles(const nlohmann::json& body, const Network& network, std::stop_token stop = {}) const;

  /// Every spot trade from `start` on, paging by time; at most the row cap read.
  Fills fills(const std::string& wallet, Date start, const Network& network, std::stop_token stop = {}) const;
  /// Every non-funding ledger update from `start` on, without repeats, ordered by time.
  std::vector<LedgerUpdate> ledgerUpdates(const std::string& wallet, Date start, const Network& network,
                                          std::stop_token stop = {}) const;
  SpotNames spotNames(const Network& network, std::stop_token stop = {}) const;

  /// The whole-history read: names, fills and ledger updates from 1970, joined.
  SourceResult history(const std::string& wallet, const Network& network, std::stop_token stop = {}) const;

  // ---- Conversions (pure).

  /// `hash`, unless every character after its first two is "0" (or none follows): then
  /// hash, "-", time in milliseconds, "-", coin.
  static std::string fillTxID(const Fill& fill);
  /// The same rule for any hash, time and coin (or token).
  static std::string txID(const std::string& hash, std::int64_t time, const std::string& coin);
  static bool isSpotTrade(const Fill& fill);
  /// A date as request milliseconds, truncated toward zero.
  static std::int64_t milliseconds(Date date);

  /// One movement per transaction of the fills, sorted by time.
  static std::vector<Movement> fillMovements(const std::vector<Fill>& fills, const std::string& wallet,
                                             const std::map<std::string, std::string>& names, const Network& network);
  /// The movement of one transaction's fills; none for no fills.
  static std::optional<Movement> fillMovement(const std::string& txID, const std::vector<Fill>& fills,
                                              const std::map<std::string, std::string>& names,
                                              const Network& network, const std::string& wallet);
  /// Transfers, staking moves, genesis and deployment gas of tokens that trade against
  /// USDC, in the order of the updates.
  static std::vector<Movement> ledgerMovements(const std::vector<LedgerUpdate>& updates, const std::string& wallet,
                                               const std::map<std::string, std::string>& pairOfBase,
                                               const Network& network);

 private:
  std::shared_ptr<const HttpClient> http_;
  std::string endpoint_;
  HyperliquidPaging paging_;
};

// Reading only (the records are never written by the system).
void from_json(const nlohmann::json& json, HyperliquidSource::Fill& fill);
void from_json(const nlohmann::json& json, HyperliquidSource::LedgerUpdate::Delta& delta);
void from_json(const nlohmann::json& json, HyperliquidSource::LedgerUpdate& update);
void from_json(const nlohmann::json& json, HyperliquidSource::Meta::Token& token);
void from_json(const nlohmann::json& json, HyperliquidSource::Meta::Pair& pair);
void from_json(const nlohmann::json& json, HyperliquidSource::Meta& meta);
void from_json(const nlohmann::json& json, HyperliquidSource::Candle& candle);

}  // namespace qx
