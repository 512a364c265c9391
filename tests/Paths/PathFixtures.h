#pragma once

// Trips, GeckoTerminal replies and a path store wired to the fixture server with fake clocks,
// shared by the path store, reader and tape suites.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Paths/PricePaths.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx::test {

using nlohmann::json;

/// A date well inside the catalogue's years: 2023-11-14T22:13:20Z.
inline constexpr Date kNow = 1'700'000'000;

/// "0x" and 40 hex digits made from a number.
inline std::string evmAddress(int i) {
  char text[43];
  std::snprintf(text, sizeof text, "0x%040x", i);
  return text;
}

/// A counted trip: 100 tokens bought for 100 USD at `open`, sold at `open + hold` for
/// 100 × (1 + `ret`) USD.
inline RoundTrip tripOf(const AssetID& asset, Date open, double hold, double ret = 0.2) {
  RoundTrip trip;
  trip.asset = asset;
  trip.symbol = "T";
  trip.openedAt = open;
  trip.closedAt = open + hold;
  Fill buy;
  buy.network = asset.network;
  buy.time = open;
  buy.side = Fill::Side::buy;
  buy.qty = 100;
  buy.usd = 100;
  Fill sell = buy;
  sell.time = open + hold;
  sell.side = Fill::Side::sell;
  sell.usd = 100 * (1 + ret);
  trip.fills = {buy, sell};
  trip.invested = 100;
  trip.costOfSold = 100;
  trip.proceeds = 100 * (1 + ret);
  trip.peak = 100;
  return trip;
}

/// Prices moving linearly from 1 to 1 + `ret` over the trip's hold, one every `step`
/// seconds from `step` before the open to `step` after the close.
inline std::vector<PricePath::Sample> linearSamples(const RoundTrip& trip, double step, double ret = 0.2) {
  std::vector<PricePath::Sample> samples;
  const double hold = *trip.closedAt - trip.openedAt;
  for (Date t = trip.openedAt - step; t <= *trip.closedAt + step; t += step)
    samples.push_back({t, 1 + ret * (t - trip.openedAt) / hold});
  return samples;
}

/// One pool object of a reply.
inline json geckoPool(const std::string& id, const std::string& address, const std::string& baseID,
                      std::optional<std::string> created = std::nullopt, std::optional<std::string> reserve = "1000") {
  json attributes{{"address", address}, {"name", "T / WETH"}};
  if (created) attributes["pool_created_at"] = *created;
  if (reserve) attributes["reserve_in_usd"] = *reserve;
  return json{{"id", id},
              {"type", "pool"},
              {"attributes", attributes},
              {"relationships",
               {{"base_token", {{"data", {{"id", baseID}, {"type", "token"}}}}},
                {"quote_token", {{"data", {{"id", "eth_0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2"}, {"type", "token"}}}}}}}};
}

/// One token object naming its top pools by id.
inline json geckoToken(const std::string& address, const std::vector<std::string>& poolIDs, const std::string& network = "eth") {
  json refs = json::array();
  for (const auto& id : poolIDs) refs.push_back({{"id", id}, {"type", "pool"}});
  return json{{"id", network + "_" + address},
              {"type", "token"},
              {"attributes", {{"address", address}, {"symbol", "T"}}},
              {"relationships", {{"top_pools", {{"data", refs}}}}}};
}

inline std::string candlesReply(const std::vector<std::vector<double>>& rows) {
  return json{{"data", {{"id", "x"}, {"type", "ohlcv_request_response"}, {"attributes", {{"ohlcv_list", rows}}}}},
              {"meta", {{"base", {{"symbol", "T"}}}}}}
      .dump();
}

/// Candle rows of `period` covering [from, to], each opening and closing at `price`.
inline std::vector<std::vector<double>> flatRows(Date from, Date to, double period, double price = 1) {
  std::vector<std::vector<double>> rows;
  for (Date t = from; t <= to; t += period) rows.push_back({t, price, price, price, price, 10});
  return rows;
}

/// A store over the fixture server, with a wall clock at kNow, a monotonic clock at 1000 and
/// a sleeper that moves the monotonic clock by each wait.
struct PathRig {
  FixtureServer server;
  TempDir dir;
  FakeClock clock{kNow};
  FakeClock monotonic{1000};
  FakeSleeper sleeper{&monotonic};

  std::filesystem::path file() const { return dir / "Quarvenix" / "paths-v1.json"; }

  std::unique_ptr<PricePaths> store(std::optional<std::filesystem::path> cache = std::nullopt,
                                    const ProblemLog* problems = nullptr) {
    return std::make_unique<PricePaths>(std::move(cache), HttpClient::make(),
                                        PricePathsOrigins{server.baseURL(), server.baseURL() + "/info"}, clock,
                                        &monotonic, sleeper, problems);
  }

  static std::string tokensPath(const std::vector<std::string>& addresses, const std::string& network = "eth") {
    std::string joined;
    for (const auto& one : addresses) joined += (joined.empty() ? "" : ",") + one;
    return "/api/v2/networks/" + network + "/tokens/multi/" + joined;
  }
  static std::string poolListPath(const std::string& address, const std::string& network = "eth") {
    return "/api/v2/networks/" + network + "/tokens/" + address + "/pools";
  }
  static std::string candlesPath(const std::string& pool, const std::string& timeframe = "minute",
                                 const std::string& network = "eth") {
    return "/api/v2/networks/" + network + "/pools/" + pool + "/ohlcv/" + timeframe;
  }
};

}  // namespace qx::test
