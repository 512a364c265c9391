#pragma once

// A review object over collaborators that read from the fixture server and keep nothing on
// disk unless a test asks for files, with a coin store that answers from tables.

#include <memory>
#include <optional>
#include <string>

#include "DataSources/DataSources.h"
#include "Market/AttemptBook.h"
#include "Market/PlaceInLine.h"
#include "Market/SellerBook.h"
#include "OpenBook/BookReader.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolNow.h"
#include "Pools/PoolPrices.h"
#include "Prices/PriceBook.h"
#include "Prices/PriceFixtures.h"
#include "Prices/TokenInfoBook.h"
#include "Reports/ControlBook.h"
#include "Review/Reviewer.h"
#include "Sources/EVMCosts.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx::test {

struct ReviewerParts {
  std::shared_ptr<FakeCoins> coins = std::make_shared<FakeCoins>();
  FakeClock clock{1'800'000'000};
  FakeSleeper sleeper{};
  FixtureServer server{};
  std::shared_ptr<const DataSources> sources{};
  std::shared_ptr<PriceBook> prices{};
  std::shared_ptr<TokenInfoBook> tokens{};
  std::shared_ptr<SellerBook> sellers{};
  std::shared_ptr<ControlBook> controls{};
  ReviewerSettings settings{};

  /// Readers and stores over the fixture server. `priceFile`: the price book's cache file;
  /// `sellerFile`, `controlFile`: the files those books read when built.
  explicit ReviewerParts(std::optional<std::filesystem::path> priceFile = std::nullopt,
                         std::optional<std::filesystem::path> sellerFile = std::nullopt,
                         std::optional<std::filesystem::path> controlFile = std::nullopt) {
    const std::string base = server.baseURL();
    EVMSource evm("TESTKEY", HttpClient::shared(), EVMExplorerOrigins{base, base}, sleeper);
    SolanaSource solana(base + "/solana", std::nullopt, HttpClient::shared(), sleeper, base + "/solana");
    sources = std::make_shared<DataSources>(evm, solana);
    prices = std::make_shared<PriceBook>(std::move(priceFile), HttpClient::shared(), coins,
                                         PriceBookOrigins{base + "/hyperliquid", base}, clock);
    tokens = std::make_shared<TokenInfoBook>(std::nullopt, HttpClient::shared(), base, clock);
    sellers = std::make_shared<SellerBook>(std::move(sellerFile), clock);
    controls = std::make_shared<ControlBook>(std::move(controlFile), clock);
    settings.nodes.byNetwork.clear();
    settings.duneBase = base + "/dune/";
    settings.clock = &clock;
  }

  /// The review object; without `poolPrices` it builds its own pool-price store.
  std::unique_ptr<Reviewer> make(std::shared_ptr<PoolPrices> poolPrices = nullptr,
                                 std::shared_ptr<const DataSources> over = nullptr) {
    const auto used = over ? over : sources;
    auto noNodes = [](const Network&) -> std::optional<EVMNode> { return std::nullopt; };
    return std::make_unique<Reviewer>(
        used, prices, std::make_shared<PricePaths>(std::nullopt, HttpClient::shared()),
        std::make_shared<PlaceInLine>(std::nullopt, clock, clock), std::make_shared<PoolBook>(std::nullopt, clock),
        std::make_shared<AttemptBook>(std::nullopt), sellers,
        std::make_shared<BookReader>(std::make_shared<PoolNow>(*used, noNodes), clock), tokens,
        std::make_shared<EVMCosts>(std::nullopt), nullptr, std::nullopt, nullptr, controls, std::move(poolPrices),
        settings);
  }
};

}  // namespace qx::test
