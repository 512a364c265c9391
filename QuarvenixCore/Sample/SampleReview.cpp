#include "Sample/SampleReview.h"

#include "Prices/CoinPrices.h"

namespace qx {

namespace {

DataSources sampleSources(const std::shared_ptr<const Sample>& sample, const std::shared_ptr<SampleMarket>& market,
                          std::set<std::string, std::less<>> failing) {
  // Every reader speaks only to the sample market: the stand-in answers every wallet read,
  // and whatever else a reader asks fails at once as offline.
  DataSources sources(EVMSource(std::nullopt, market), SolanaSource(std::nullopt, std::nullopt, market),
                      HyperliquidSource(market));
  sources.standIn = std::make_shared<SampleSource>(sample, std::move(failing));
  return sources;
}

}  // namespace

SampleReview SampleReview::make(std::shared_ptr<const Sample> sample, std::optional<std::filesystem::path> population,
                                std::set<std::string, std::less<>> failing, const Clock& clock) {
  // A null sample is replaced before anything captures it, so the market, the sources and both
  // price callbacks share one object.
  if (!sample) sample = std::make_shared<const Sample>();
  auto market = std::make_shared<SampleMarket>(sample, std::string(DexScreener::kDefaultOrigin), clock);
  SampleReview review{.sample = sample,
                      .market = market,
                      .sources = sampleSources(sample, market, std::move(failing))};
  // The callback holds the sample by shared pointer, so prices can still be asked for after the
  // caller has dropped its own.
  auto coins = PriceBook::coinsOf(
      CoinPrices::fixed([sample](const std::string& key, Date at) { return sample->price(key, at); }, clock));
  review.prices = std::make_shared<PriceBook>(std::nullopt, market, std::move(coins), PriceBook::Origins{}, clock);
  review.paths = std::make_shared<PricePaths>(std::nullopt, market, PricePaths::Origins{}, clock);
  review.lines = std::make_shared<PlaceInLine>(std::nullopt);
  review.pools = std::make_shared<PoolBook>(std::nullopt, clock);
  review.attempts = std::make_shared<AttemptBook>(std::nullopt);
  review.sellers = std::make_shared<SellerBook>(std::nullopt);
  // Needs the sources set above; the node lookup answers none for every network.
  review.book = std::make_shared<BookReader>(
      std::make_shared<PoolNow>(review.sources, [](const Network&) { return std::optional<EVMNode>(); }), clock);
  review.tokens = std::make_shared<TokenInfoBook>(std::nullopt, market, std::string(DexScreener::kDefaultOrigin), clock);
  review.evmCosts = std::make_shared<EVMCosts>(std::nullopt);
  review.population = std::move(population);
  review.controls = std::make_shared<ControlBook>(std::nullopt, clock);
  review.poolPrices = std::make_shared<PoolPrices>([sample](const AssetID& asset, Date at) {
    // The key is written into one buffer per thread: the pools ask for every want a review
    // has no price for.
    thread_local std::string key;
    // The buffer still holds this thread's previous key, and the append would otherwise add to it.
    key.clear();
    asset.appendPriceKey(key);
    return sample->price(key, at);
  });
  return review;
}

const Sample* SampleReview::of(const DataSources& sources) {
  const auto* source = dynamic_cast<const SampleSource*>(sources.standIn.get());
  return source ? &source->sample() : nullptr;
}

}  // namespace qx
