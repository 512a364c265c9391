#pragma once

// The program's own readers over services on 127.0.0.1: the fixture of the tests that run the
// real window through a whole review.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DataSources/DataSources.h"
#include "Market/AttemptBook.h"
#include "Market/PlaceInLine.h"
#include "Market/SellerBook.h"
#include "Model/AppSetup.h"
#include "Model/ReviewActor.h"
#include "OpenBook/BookReader.h"
#include "Paths/PricePaths.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolNow.h"
#include "Pools/PoolPrices.h"
#include "Prices/PriceBook.h"
#include "Prices/TokenInfoBook.h"
#include "Reports/ControlBook.h"
#include "Review/Reviewer.h"
#include "Sources/EVMCosts.h"
#include "support/FixtureServer.h"

namespace qx::app {

/// The coins at one price each, at every time.
class SteadyCoins final : public PriceBook::Coins {
 public:
  bool isCoin(std::string_view key) const override { return price(key) > 0; }
  std::map<std::string, std::map<std::int64_t, double>> prices(const std::map<std::string, std::vector<std::int64_t>>& wanted,
                                                               std::stop_token) override {
    std::map<std::string, std::map<std::int64_t, double>> out;
    for (const auto& [key, times] : wanted) {
      for (auto time : times) {
        if (price(key) > 0) out[key][time] = price(key);
      }
    }
    return out;
  }
  std::map<std::string, double> current(const std::vector<std::string>& keys, std::stop_token) override {
    std::map<std::string, double> out;
    for (const auto& key : keys) {
      if (price(key) > 0) out[key] = price(key);
    }
    return out;
  }
  std::vector<PricePath::Sample> series(const std::string& key, Date from, Date to, double step, std::stop_token) override {
    std::vector<PricePath::Sample> out;
    for (Date at = from; at <= to && price(key) > 0; at += std::max(step, 60.0)) out.push_back({at, price(key)});
    return out;
  }

 private:
  static double price(std::string_view key) {
    if (key == "coingecko:ethereum") return 2000;
    if (key == "coingecko:solana") return 100;
    return 0;
  }
};

/// Every outside service the review and the wallet entry reach, on 127.0.0.1: the explorer
/// (keyed and key-less), the nodes, the market services and the Hyperliquid endpoint. With
/// `refusing`, every address is a closed port, as on a machine without a network. The
/// explorer answers each network's lists through `lists` (by chain id).
class ProgramServices {
 public:
  using Lists = std::function<::qx::test::FixtureReply(const ::qx::test::FixtureRequest&, const std::string& chain)>;

  ProgramServices(bool refusing, Lists lists) {
    if (refusing) {
      // A port the system gave out and took back: nothing listens there.
      const std::string closed = ::qx::test::FixtureServer().baseURL();
      explorerBase_ = marketBase_ = nodeBase_ = closed;
      return;
    }
    explorerBase_ = explorer_.baseURL();
    marketBase_ = market_.baseURL();
    nodeBase_ = node_.baseURL();
    for (const auto& network : Network::all()) {
      const auto chain = network.evmChainID();
      if (!chain) continue;
      const auto id = std::to_string(*chain);
      explorer_.handle("/v2/network/mainnet/evm/" + id + "/etherscan/api",
                       [id, lists](const ::qx::test::FixtureRequest& request) { return lists(request, id); });
    }
    explorer_.handle("/v2/api",
                     [lists](const ::qx::test::FixtureRequest& request) { return lists(request, request.param("chainid")); });
    // Hyperliquid: no fills for anyone.
    market_.reply("/hl", ::qx::test::FixtureReply::json("[]"));
    node_.reply("/", ::qx::test::FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"unsupported"}})"));
  }

  /// The settings the program's readers take, pointed here.
  ReaderSettings readers() const {
    ReaderSettings settings;
    settings.session = http_;
    settings.origins.explorers = EVMExplorerOrigins{explorerBase_, explorerBase_};
    settings.origins.solanaPublic = nodeBase_;
    settings.solanaCache = std::nullopt;
    settings.origins.hyperliquid = marketBase_ + "/hl";
    return settings;
  }

  /// The program's review object over the trader's connections, every store in memory and
  /// every reader sent here. The coins' prices come from `coins` where given (a coin store
  /// over a node the test runs), else one price each.
  AppSetup::ReviewerMaker reviewers(const Clock& clock, std::shared_ptr<PriceBook::Coins> given = nullptr) const {
    return [this, &clock, given](const Connections& connections, const Connections::Environment& environment,
                                 std::optional<std::filesystem::path>, const std::shared_ptr<PriceTape>& tape,
                                 const std::shared_ptr<ControlBook>&) -> std::shared_ptr<ReviewActor> {
      const auto sources = connections.sources(environment, readers());
      std::shared_ptr<PriceBook::Coins> coins = given ? given : std::make_shared<SteadyCoins>();
      auto prices = std::make_shared<PriceBook>(std::nullopt, http_, coins, PriceBookOrigins{marketBase_ + "/hl", marketBase_},
                                                clock);
      const auto noNode = [](const Network&) { return std::optional<EVMNode>{}; };
      ReviewerSettings settings{http_, {}, marketBase_ + "/dune/", {}, &clock};
      for (const auto& network : Network::all()) {
        if (network.evmChainID()) settings.nodes.byNetwork[network.id()] = nodeBase_;
      }
      return std::make_shared<CoreReviewActor>(std::make_shared<Reviewer>(
          sources, prices,
          std::make_shared<PricePaths>(std::nullopt, http_, PricePaths::Origins{marketBase_, marketBase_ + "/hl"}, clock),
          std::make_shared<PlaceInLine>(std::nullopt, clock), std::make_shared<PoolBook>(std::nullopt, clock),
          std::make_shared<AttemptBook>(std::nullopt), std::make_shared<SellerBook>(std::nullopt),
          std::make_shared<BookReader>(std::make_shared<PoolNow>(*sources, noNode), clock),
          std::make_shared<TokenInfoBook>(std::nullopt, http_, marketBase_, clock), std::make_shared<EVMCosts>(std::nullopt),
          tape, std::nullopt, nullptr, std::make_shared<ControlBook>(std::nullopt, clock),
          std::make_shared<PoolPrices>(sources->evm, sources->solana, coins, noNode, std::nullopt), settings));
    };
  }

  ::qx::test::FixtureServer& explorerServer() { return explorer_; }
  /// The market services (prices, token facts, price paths): a test adds its replies here.
  ::qx::test::FixtureServer& marketServer() { return market_; }

 private:
  ::qx::test::FixtureServer explorer_, market_, node_;
  std::string explorerBase_, marketBase_, nodeBase_;
  std::shared_ptr<const HttpClient> http_ = HttpClient::make();
};

}  // namespace qx::app
