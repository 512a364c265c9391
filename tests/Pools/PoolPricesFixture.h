#pragma once

// What the pool price suites share: coin prices from a table, the fixture explorer, an EVM
// node and a Solana node, and the object built over them with a facts file in a temporary
// folder.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FakeEVMNode.h"
#include "FakeExplorer.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Hex.h"
#include "PoolTestData.h"
#include "Pools/PoolPrices.h"
#include "Prices/PriceBook.h"
#include "Records/PriceSnapshot.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx::pooltest {

/// Coin prices from a table (price key → bucket → price); safe to ask from two threads.
class TableCoins final : public PriceBook::Coins {
 public:
  void set(const std::string& key, std::int64_t bucket, double price) {
    std::lock_guard lock(mutex_);
    table_[key][bucket] = price;
  }
  void failAll() {
    std::lock_guard lock(mutex_);
    fail_ = true;
  }
  /// Every (key, bucket) asked, in order.
  std::vector<std::pair<std::string, std::int64_t>> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  bool isCoin(std::string_view key) const override { return key.starts_with("coingecko:"); }
  std::map<std::string, std::map<std::int64_t, double>> prices(
      const std::map<std::string, std::vector<std::int64_t>>& wanted, std::stop_token) override {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::map<std::int64_t, double>> out;
    for (const auto& [key, buckets] : wanted) {
      for (const auto bucket : buckets) {
        asked_.emplace_back(key, bucket);
        if (const auto found = table_[key].find(bucket); found != table_[key].end()) out[key][bucket] = found->second;
      }
    }
    if (fail_) throw std::runtime_error("feed unreadable");
    return out;
  }
  std::map<std::string, double> current(const std::vector<std::string>&, std::stop_token) override { return {}; }
  std::vector<PricePath::Sample> series(const std::string&, Date, Date, double, std::stop_token) override { return {}; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::int64_t, double>> table_;
  std::vector<std::pair<std::string, std::int64_t>> asked_;
  bool fail_ = false;
};

inline const std::string kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
inline const std::string kUSDC = "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48";  // a stablecoin of ethereum
inline const std::string kWETH = "0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2";  // ethereum's wrapped coin
inline const std::string kOtherToken = "0x1f9840a85d5af5bf1d1762f925bdaddc4201f984";
inline const std::string kPoolA = "0x00000000000000000000000000000000000000a1";
inline const std::string kPoolB = "0x00000000000000000000000000000000000000b2";
inline const std::string kSOLKey = "coingecko:solana";
inline const std::string kETHKey = "coingecko:ethereum";

/// A call reply holding one address.
inline std::string addressWord(const std::string& address) { return "0x" + std::string(24, '0') + address.substr(2); }

/// A listed pool.
inline TokenInfo::Pool listed(std::string address, std::optional<Date> created = std::nullopt,
                              std::optional<double> liquidityUSD = std::nullopt) {
  return TokenInfo::Pool{std::move(address), "uniswap", created, liquidityUSD};
}

inline PriceWant want(AssetID asset, Date at, std::optional<std::string> txID = std::nullopt,
                      std::optional<std::int64_t> block = std::nullopt, bool received = false) {
  return PriceWant{std::move(asset), at, std::move(txID), block, received};
}

inline AssetID ethToken(const std::string& address = kToken) { return AssetID::token(Network::ethereum(), address); }

/// The bucket of the coin prices at a moment.
inline std::int64_t cashBucket(Date at) { return *PriceSnapshot::bucket(at, 300); }

class PoolPricesTest : public ::testing::Test {
 protected:
  FakeExplorer explorer;
  FakeEVMNode evmNode;
  std::unique_ptr<test::FakeSolanaNode> solanaNode = std::make_unique<test::FakeSolanaNode>();
  test::FakeSleeper sleeper;
  test::FakeClock monotonic{1'000};
  test::TempDir folder;
  std::shared_ptr<TableCoins> coins = std::make_shared<TableCoins>();
  bool withNode = true;
  /// The explorer's paging; the full-page tests shrink it.
  EVMPaging paging{};

  std::filesystem::path factsFile() const { return folder / "pool-facts-v1.json"; }

  EVMSource evmSource(std::optional<std::string> key = "KEY") const {
    return EVMSource(std::move(key), HttpClient::make(),
                     EVMExplorerOrigins{explorer.server.baseURL(), explorer.server.baseURL()}, sleeper, paging);
  }
  SolanaSource solanaSource() const {
    return SolanaSource(solanaNode->url(), std::nullopt, HttpClient::make(), sleeper);
  }
  PoolPrices::NodeResolver nodes() const {
    return [this](const Network&) -> std::optional<EVMNode> {
      if (!withNode) return std::nullopt;
      return evmNode.node();
    };
  }

  /// The object over the fakes, with the facts file unless told otherwise.
  std::unique_ptr<PoolPrices> make(bool withFile = true, std::optional<std::string> key = "KEY") {
    return std::make_unique<PoolPrices>(evmSource(std::move(key)), solanaSource(), coins, nodes(),
                                        withFile ? std::optional(factsFile()) : std::nullopt, &monotonic);
  }

  /// A facts file that knows these pools (key → facts).
  void knownPools(const std::map<std::string, PoolPrices::Pool>& pools) {
    PoolPrices::Saved saved;
    saved.pools = pools;
    AtomicFile::write(factsFile(), nlohmann::json(saved).dump());
  }

  /// What a node says of a pool contract: its tokens, whether getReserves answers (a pair)
  /// and the tokens' decimals.
  void contract(const std::string& pool, const std::string& token0, const std::string& token1, bool pair,
                int decimals0, int decimals1) {
    evmNode.set(pool, "0x0dfe1681", addressWord(token0));
    evmNode.set(pool, "0xd21220a7", addressWord(token1));
    if (pair) {
      evmNode.set(pool, "0x0902f1ac", "0x" + word(100) + word(200) + word(1'700'000'000));
    } else {
      evmNode.revert(pool, "0x0902f1ac");
    }
    evmNode.set(token0, "0x313ce567", "0x" + word(decimals0));
    evmNode.set(token1, "0x313ce567", "0x" + word(decimals1));
  }
};

}  // namespace qx::pooltest
