#pragma once

// A review object over memory-only stores and a scripted wallet reader, for the tests of
// the review run.

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DataSources/DataSources.h"
#include "Foundation/Http.h"
#include "Market/AttemptBook.h"
#include "Market/PlaceInLine.h"
#include "Market/SellerBook.h"
#include "OpenBook/BookReader.h"
#include "Paths/PricePaths.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolNow.h"
#include "Pools/PoolPrices.h"
#include "Prices/PriceBook.h"
#include "Prices/TokenInfoBook.h"
#include "Records/SourceError.h"
#include "Reports/ControlBook.h"
#include "Review/ReviewRun.h"
#include "Review/Reviewer.h"
#include "Sources/EVMCosts.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx::test {

/// A reader that answers every network from a script and records what it was asked.
class ScriptedSource final : public ChainSource {
 public:
  struct Answer {
    std::optional<SourceResult> result{};
    std::exception_ptr error{};
  };

  /// Status by network id; a network without an entry is available.
  std::map<std::string, SourceStatus> statuses;
  /// Answers by pair key ("network|address"); a pair without one has an empty history.
  std::map<std::string, Answer> answers;
  /// Sent through the progress callback before answering.
  std::vector<SourceProgress> reports;

  SourceStatus status(const Network& network) const override {
    auto found = statuses.find(network.id());
    return found == statuses.end() ? SourceStatus{true, std::nullopt} : found->second;
  }

  SourceResult movements(const std::string& wallet, const Network& network, std::optional<Date> since,
                         const SourceProgressHandler& progress, std::stop_token) const override {
    const std::string key = network.id() + "|" + wallet;
    {
      std::lock_guard lock(mutex_);
      asked_.emplace_back(key, since);
    }
    for (const auto& sent : reports) progress(sent);
    auto found = answers.find(key);
    if (found == answers.end()) return {};
    if (found->second.error) std::rethrow_exception(found->second.error);
    return *found->second.result;
  }

  std::optional<std::string> newest(const std::string&, const Network&, std::stop_token) const override {
    return std::nullopt;
  }
  SourceResult catchUp(const SourceResult& previous, const std::string&, const Network&,
                       std::stop_token) const override {
    return previous;
  }

  /// The pair keys read, with the `since` of each read.
  std::vector<std::pair<std::string, std::optional<Date>>> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, std::optional<Date>>> asked_;
};

/// Coin prices from tables, each kind of read able to fail on its own.
class TableCoins final : public PriceBook::Coins {
 public:
  std::set<std::string, std::less<>> coinKeys{"coingecko:ethereum", "coingecko:solana"};
  /// Price key to a price at every time.
  std::map<std::string, double> past;
  std::map<std::string, double> now;
  bool failPast = false;
  bool failNow = false;

  bool isCoin(std::string_view key) const override { return coinKeys.contains(key); }
  std::map<std::string, std::map<std::int64_t, double>> prices(const std::map<std::string, std::vector<std::int64_t>>& wanted,
                                                               std::stop_token) override {
    if (failPast) throw std::runtime_error("coin prices unreadable");
    std::map<std::string, std::map<std::int64_t, double>> out;
    for (const auto& [key, times] : wanted) {
      auto price = past.find(key);
      if (price == past.end()) continue;
      for (auto time : times) out[key][time] = price->second;
    }
    return out;
  }
  std::map<std::string, double> current(const std::vector<std::string>& keys, std::stop_token) override {
    if (failNow) throw std::runtime_error("current prices unreadable");
    std::map<std::string, double> out;
    for (const auto& key : keys) {
      if (auto price = now.find(key); price != now.end()) out[key] = price->second;
    }
    return out;
  }
  std::vector<PricePath::Sample> series(const std::string&, Date, Date, double, std::stop_token) override { return {}; }
};

inline std::exception_ptr offline() {
  return std::make_exception_ptr(TransportError(TransportFailure::notConnectedToInternet));
}

inline Movement movement(const Network& network, const std::string& wallet, const std::string& txID, Date time,
                         std::map<std::string, double> deltas, bool initiated = true) {
  Movement made;
  made.network = network;
  made.txID = txID;
  made.time = time;
  made.wallet = wallet;
  made.initiated = initiated;
  made.deltas = std::move(deltas);
  return made;
}

inline SourceResult history(std::vector<Movement> movements, std::int64_t olderUnread = 0, bool truncated = false,
                            std::optional<std::string> newest = std::nullopt) {
  SourceResult result;
  result.movements = std::move(movements);
  result.olderUnread = olderUnread;
  result.truncated = truncated;
  result.newest = std::move(newest);
  return result;
}

inline Wallet wallet(const std::string& address, std::vector<Network> networks, std::string label = {}) {
  Wallet made;
  made.address = address;
  made.label = std::move(label);
  made.networks = std::move(networks);
  return made;
}

/// Every store of a review object in memory, readers pointed at a fixture server that
/// answers nothing unless a test scripts it.
struct Engine {
  FixtureServer server;
  FakeClock clock{1'790'000'000};
  FakeSleeper sleeper;
  std::shared_ptr<TableCoins> coins = std::make_shared<TableCoins>();
  std::shared_ptr<ScriptedSource> scripted = std::make_shared<ScriptedSource>();
  std::shared_ptr<const HttpClient> http = HttpClient::make();
  std::shared_ptr<DataSources> sources;
  std::shared_ptr<PriceBook> prices;
  std::shared_ptr<TokenInfoBook> tokens;
  std::shared_ptr<EVMCosts> costs;
  std::unique_ptr<Reviewer> reviewer;

  /// With `standIn`, the scripted reader answers every network. With `files`, the stores
  /// that write a cache (prices, token information, fees, price paths, lines, pool tapes,
  /// tries, sellers) keep it in that folder; otherwise everything lives in memory.
  explicit Engine(bool standIn = true, std::function<std::optional<double>(const AssetID&, Date)> poolPrice = {},
                  std::optional<std::filesystem::path> files = std::nullopt) {
    const auto in = [&files](const char* name) -> std::optional<std::filesystem::path> {
      if (!files) return std::nullopt;
      return *files / name;
    };
    sources = std::make_shared<DataSources>(
        EVMSource(std::string("K"), http, EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper),
        SolanaSource(server.baseURL() + "/solana", std::nullopt, http, sleeper, server.baseURL() + "/solana-public"));
    if (standIn) sources->standIn = scripted;
    prices = std::make_shared<PriceBook>(in("prices.json"), http, coins,
                                         PriceBookOrigins{server.baseURL() + "/hl", server.baseURL()}, clock);
    tokens = std::make_shared<TokenInfoBook>(in("tokens.json"), http, server.baseURL(), clock);
    costs = std::make_shared<EVMCosts>(in("fees.json"));
    std::shared_ptr<PoolPrices> pools;
    if (poolPrice) pools = std::make_shared<PoolPrices>(PoolPrices::Fixed(std::move(poolPrice)));
    reviewer = std::make_unique<Reviewer>(
        sources, prices,
        std::make_shared<PricePaths>(in("paths.json"), http,
                                     PricePaths::Origins{server.baseURL(), server.baseURL() + "/hl"}, clock),
        std::make_shared<PlaceInLine>(in("lines.json"), clock), std::make_shared<PoolBook>(in("pools"), clock),
        std::make_shared<AttemptBook>(in("tries")), std::make_shared<SellerBook>(in("sellers.json")),
        std::make_shared<BookReader>(
            std::make_shared<PoolNow>(*sources, [](const Network&) { return std::optional<EVMNode>{}; })),
        tokens, costs, nullptr, std::nullopt,
        nullptr, std::make_shared<ControlBook>(std::nullopt, clock),
        pools ? pools : std::make_shared<PoolPrices>(PoolPrices::Fixed([](const AssetID&, Date) {
          return std::optional<double>{};
        })));
  }

  Reviewer::Request request(double pathBudget = 0) const {
    Reviewer::Request made;
    made.pathBudget = pathBudget;
    made.now = clock.now();
    return made;
  }
};

/// Every progress report of a run, in order.
struct Reports {
  std::mutex mutex;
  std::vector<ReviewProgress> seen;
  ReviewProgress::Handler handler() {
    return [this](const ReviewProgress& progress) {
      std::lock_guard lock(mutex);
      seen.push_back(progress);
    };
  }
};

}  // namespace qx::test
