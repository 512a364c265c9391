#pragma once

// A coin prices store that answers from tables and records what it was asked, and a few
// assets the price tests share.

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Prices/PriceBook.h"

namespace qx::test {

class FakeCoins final : public PriceBook::Coins {
 public:
  /// The coins this store answers; the two native price keys the tests use by default.
  std::set<std::string, std::less<>> coinKeys{"coingecko:ethereum", "coingecko:solana"};
  /// price key → (bucket → price) for `prices`; price key → price for `current`.
  std::map<std::string, std::map<std::int64_t, double>> history;
  std::map<std::string, double> now;
  std::vector<PricePath::Sample> samples;
  bool fail = false;

  std::vector<std::map<std::string, std::vector<std::int64_t>>> pricesAsked;
  std::vector<std::vector<std::string>> currentAsked;
  int seriesAsked = 0;

  bool isCoin(std::string_view key) const override { return coinKeys.contains(key); }

  std::map<std::string, std::map<std::int64_t, double>> prices(const std::map<std::string, std::vector<std::int64_t>>& wanted,
                                                               std::stop_token) override {
    pricesAsked.push_back(wanted);
    if (fail) throw std::runtime_error("feed unreadable");
    std::map<std::string, std::map<std::int64_t, double>> out;
    for (const auto& [key, times] : wanted) {
      for (auto time : times) {
        if (auto found = history[key].find(time); found != history[key].end()) out[key][time] = found->second;
      }
    }
    return out;
  }

  std::map<std::string, double> current(const std::vector<std::string>& keys, std::stop_token) override {
    currentAsked.push_back(keys);
    if (fail) throw std::runtime_error("feed unreadable");
    std::map<std::string, double> out;
    for (const auto& key : keys) {
      if (now.contains(key)) out[key] = now[key];
    }
    return out;
  }

  std::vector<PricePath::Sample> series(const std::string&, Date, Date, double, std::stop_token) override {
    ++seriesAsked;
    if (fail) throw std::runtime_error("feed unreadable");
    return samples;
  }
};

inline AssetID ethToken(const std::string& address) { return AssetID::token(Network::ethereum(), address); }
inline AssetID hyperliquidCoin(const std::string& coin) { return AssetID{Network::hyperliquid(), coin}; }

inline const std::string kPepe = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
inline const std::string kUSDC = "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48";
inline const std::string kWETH = "0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2";

}  // namespace qx::test
