#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "DataSources/DataSources.h"
#include "Foundation/Clock.h"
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
#include "Reports/ControlBook.h"
#include "Sample/Sample.h"
#include "Sample/SampleMarket.h"
#include "Sample/SampleSource.h"
#include "Sources/EVMCosts.h"

namespace qx {

/// Everything a review object of the sample trader is built over: data sources whose
/// stand-in is the sample's source, readers that reach only the sample's own market, coin
/// and pool prices from the sample's curves, and stores with no file, so the whole review
/// lives in memory and leaves the trader's caches untouched. No collaborator has a route to
/// the network: every request goes to the sample market, which fails all but the made-up
/// token pairs as offline.
struct SampleReview {
  std::shared_ptr<const Sample> sample{};
  /// The transport of every reader here, bound to `sample`.
  std::shared_ptr<SampleMarket> market{};
  DataSources sources;
  std::shared_ptr<PriceBook> prices{};
  std::shared_ptr<PricePaths> paths{};
  std::shared_ptr<PlaceInLine> lines{};
  std::shared_ptr<PoolBook> pools{};
  std::shared_ptr<AttemptBook> attempts{};
  std::shared_ptr<SellerBook> sellers{};
  std::shared_ptr<BookReader> book{};
  std::shared_ptr<TokenInfoBook> tokens{};
  std::shared_ptr<EVMCosts> evmCosts{};
  std::optional<std::filesystem::path> population{};
  std::shared_ptr<ControlBook> controls{};
  std::shared_ptr<PoolPrices> poolPrices{};

  /// The parts of a sample review. `failing`: wallets whose reads fail as offline (empty
  /// in every use but tests). `clock` dates the market's prices and the stores' reads.
  static SampleReview make(std::shared_ptr<const Sample> sample,
                           std::optional<std::filesystem::path> population = std::nullopt,
                           std::set<std::string, std::less<>> failing = {}, const Clock& clock = Clock::system());

  /// The sample of a review whose stand-in source is the sample's; none for any other.
  static const Sample* of(const DataSources& sources);
};

}  // namespace qx
