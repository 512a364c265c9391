#include "Review/Reviewer.h"

#include <utility>

#include "DataSources/DataSources.h"
#include "Market/AttemptBook.h"
#include "Market/PlaceInLine.h"
#include "Market/SellerBook.h"
#include "OpenBook/BookReader.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolNow.h"
#include "Pools/PoolPrices.h"
#include "Prices/PriceBook.h"
#include "Prices/PriceTape.h"
#include "Prices/TokenInfoBook.h"
#include "Reports/ControlBook.h"
#include "Sample/SampleSource.h"
#include "Sources/EVMCosts.h"

namespace qx {

namespace {

std::shared_ptr<BookReader> defaultBook() {
  return std::make_shared<BookReader>(std::make_shared<PoolNow>(DataSources(EVMSource())));
}

}  // namespace

Reviewer::Reviewer(std::shared_ptr<const DataSources> sources, std::shared_ptr<PriceBook> prices,
                   std::shared_ptr<PricePaths> paths, std::shared_ptr<PlaceInLine> lines,
                   std::shared_ptr<PoolBook> pools, std::shared_ptr<AttemptBook> attempts,
                   std::shared_ptr<SellerBook> sellers, std::shared_ptr<BookReader> book,
                   std::shared_ptr<TokenInfoBook> tokens, std::shared_ptr<EVMCosts> evmCosts,
                   std::shared_ptr<PriceTape> tape, std::optional<std::filesystem::path> population,
                   std::shared_ptr<RegimeTape> regimes, std::shared_ptr<ControlBook> controls,
                   std::shared_ptr<PoolPrices> poolPrices, ReviewerSettings settings)
    : settings_(std::move(settings)),
      sources_(std::move(sources)),
      prices_(std::move(prices)),
      regimes_(std::move(regimes)),
      paths_(std::move(paths)),
      lines_(std::move(lines)),
      pools_(std::move(pools)),
      attempts_(std::move(attempts)),
      sellers_(std::move(sellers)),
      book_(book ? std::move(book) : defaultBook()),
      tokens_(std::move(tokens)),
      poolPrices_(std::move(poolPrices)),
      controls_(std::move(controls)),
      evmCosts_(std::move(evmCosts)),
      tape_(std::move(tape)),
      populationFile_(std::move(population)) {
  if (!settings_.session) settings_.session = HttpClient::shared();
  if (!settings_.clock) settings_.clock = &Clock::system();
  if (!poolPrices_) {
    // The facts file lies beside the price book's; the store reads it once, here, and a
    // missing or broken file leaves it empty.
    poolPrices_ = std::make_shared<PoolPrices>(sources_->evm, sources_->solana, prices_->coins(),
                                               PoolPrices::publicNodes(settings_.session, settings_.nodes),
                                               PoolPrices::cacheURLBeside(prices_->cacheURL()));
  }
}

Reviewer::~Reviewer() = default;

bool Reviewer::showsSample() const {
  return dynamic_cast<const SampleSource*>(sources_->standIn.get()) != nullptr;
}

SourceStatus Reviewer::status(const Network& network) const { return sources_->status(network); }

void Reviewer::compare(std::optional<std::filesystem::path> file) {
  const std::scoped_lock lock(state_);
  populationFile_ = std::move(file);
}

void Reviewer::forget() {
  const std::scoped_lock lock(state_);
  history_.clear();
  firstLooks_.clear();
  readAt_.clear();
  probes_ = ProbeSchedule();
  failures_.clear();
  cash_.clear();
  contracts_.clear();
  suggestions_.reset();
}

std::set<AssetID> Reviewer::supplyMissesNow() const {
  const std::scoped_lock lock(state_);
  return supplyMisses_;
}

std::map<std::string, bool> Reviewer::contractsNow() const {
  const std::scoped_lock lock(state_);
  return contracts_;
}

std::optional<std::filesystem::path> Reviewer::populationFileNow() const {
  const std::scoped_lock lock(state_);
  return populationFile_;
}

}  // namespace qx
