/*
 * Answers the review object's quick questions about control trades, contract counterparties,
 * prices, links and pools, mostly by handing them to its collaborators. The constructor fills in
 * what the caller left null; the methods here use the collaborators without replacing them.
 * `state_` guards what is kept in memory, such as known contracts, supply misses and the
 * population file, and is held here only for short copies or writes. Control trades take two steps
 * that build the same asks from the trips: `pullControls` has the control book fetch answers, and
 * `storedControls` reads back what it has cached.
 */
#include "Review/Reviewer.h"

#include <algorithm>
#include <utility>

#include "DataSources/DataSources.h"
#include "Foundation/AsciiText.h"
#include "Foundation/Bundle.h"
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
#include "Records/CashSource.h"
#include "Reports/ControlBook.h"
#include "Review/MadeUpReadings.h"
#include "Sources/EVMCosts.h"
#include "Sources/EVMProxy.h"

namespace qx {

namespace {

std::shared_ptr<BookReader> defaultBook() {
  // The fallback book gets its own freshly built data sources, so it does not share readers with
  // the `sources` given to the constructor.
  return std::make_shared<BookReader>(std::make_shared<PoolNow>(DataSources(EVMSource())));
}

/// The trips' control asks, in trip order; trips that ask nothing are left out.
std::vector<Controls::Ask> controlAsks(const std::vector<RoundTrip>& trips) {
  // The result can be shorter than `trips`, so an index into one must not be used for the other.
  std::vector<Controls::Ask> asks;
  for (const auto& trip : trips) {
    if (auto ask = Controls::ask(trip)) asks.push_back(std::move(*ask));
  }
  return asks;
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
  // A caller can pass settings with an explicit null, which overrides the defaults in the struct.
  // Filling them in first matters because the pool-price store below takes the session.
  if (!settings_.session) settings_.session = HttpClient::shared();
  if (!settings_.clock) settings_.clock = &Clock::system();
  // Built in the body because it needs the repaired session as well as `sources_` and `prices_`.
  // Both are dereferenced here, so neither may be null when the store is left out.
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
  return dynamic_cast<const MadeUpReadings*>(sources_->standIn.get()) != nullptr;
}

SourceStatus Reviewer::status(const Network& network) const { return sources_->status(network); }

void Reviewer::compare(std::optional<std::filesystem::path> file) {
  // Only the path changes here; no file is opened.
  const std::scoped_lock lock(state_);
  populationFile_ = std::move(file);
}

void Reviewer::forget() {
  // One lock covers all the clears, so another thread sees the kept state either before or after,
  // never with reads gone but their marks still present.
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

std::shared_ptr<const Controls::Answers> Reviewer::storedControls(const std::vector<RoundTrip>& trips) const {
  const auto asks = controlAsks(trips);
  // Trips without asks get an empty answer set before the sample or the control book is consulted.
  if (asks.empty()) return std::make_shared<const Controls::MapAnswers>(std::make_shared<const Controls::Map>());
  if (const auto* sample = dynamic_cast<const MadeUpReadings*>(sources_->standIn.get())) {
    return sample->madeUpControls(asks);
  }
  return std::make_shared<const Controls::MapAnswers>(std::make_shared<const Controls::Map>(controls_->cached(asks)));
}

std::int64_t Reviewer::pullControls(const std::vector<RoundTrip>& trips, const std::string& key,
                                    std::int64_t maxExecutions, std::shared_ptr<const HttpClient> session,
                                    const ControlProgress& progress) {
  const auto bundle = settings_.bundle ? settings_.bundle : coreBundle();
  const std::int64_t query = DuneQueries::id(controlQuery, bundle);
  // Checked before any client is built, so the sample trader and a missing query cost no request.
  if (query <= 0 || showsSample()) return 0;
  const auto asks = controlAsks(trips);
  const Dune dune(key, session ? std::move(session) : settings_.session, settings_.duneBase);
  // A negative limit is raised to zero: -3 becomes 0, while 4 stays 4.
  return controls_->pull(asks, dune, query, std::max<std::int64_t>(maxExecutions, 0), "ev", 5, progress);
}

std::int64_t Reviewer::controlQueryID() const {
  return DuneQueries::id(controlQuery, settings_.bundle ? settings_.bundle : coreBundle());
}

std::map<std::string, std::vector<PricePath::Sample>> Reviewer::lookSamples(const std::vector<LookWindow>& windows,
                                                                            double budget) {
  return paths_->rawSamples(windows, budget);
}

// Returns every contract learnt since the last `forget`, not just those among `activities`. With
// `ask` unset it is a plain read of the kept answers.
std::set<std::string> Reviewer::contractChecks(const std::vector<TxActivity>& activities,
                                               const std::set<std::string>& own, bool ask,
                                               std::stop_token cancel) {
  if (ask) {
    std::vector<const TxActivity*> newest;
    newest.reserve(activities.size());
    for (const auto& activity : activities) newest.push_back(&activity);
    // Sorts pointers, so no activity is copied; the stable sort keeps input order among equal
    // times.
    std::stable_sort(newest.begin(), newest.end(),
                     [](const TxActivity* a, const TxActivity* b) { return a->time > b->time; });
    std::size_t asked = 0;
    for (const TxActivity* activity : newest) {
      // The cap counts questions, not activities: with 30 new senders, one call asks about the
      // newest 20, and once those are answered a later call reaches the other 10.
      if (asked == contractQuestions || cancel.stop_requested()) break;
      if (activity->network.family() != Network::Family::evm) continue;
      const auto shape = activity->shape();
      if (shape.pattern != TxActivity::Shape::Pattern::received) continue;
      // `in` is dereferenced only after the pattern check above has confirmed a receipt.
      const AssetID& asset = shape.in->first;
      if (!asset.isNative() && !asset.isStable()) continue;
      const auto sender = activity->receivedFrom.find(asset);
      if (sender == activity->receivedFrom.end()) continue;
      const std::string& address = sender->second;
      if (own.contains(address) || address == CashSources::kZeroAddress) continue;
      if (CashSources::known(asciiLowered(address), Network::Family::evm)) continue;
      {
        const std::scoped_lock lock(state_);
        // An answer of "not a contract" is kept too, so an ordinary wallet is not asked about
        // twice.
        if (contracts_.contains(address)) continue;
      }
      // Asked without the lock: the answer may take seconds.
      const auto answer = EVMProxy::isContract(sources_->evm, address, activity->network, cancel);
      // Counted even without an answer, so failing requests also use up the limit.
      ++asked;
      // A question without an answer is not stored, which leaves the address open to be asked
      // again.
      if (answer) {
        const std::scoped_lock lock(state_);
        // Two threads may have asked about the same address meanwhile; the later answer simply
        // overwrites the earlier one.
        contracts_[address] = *answer;
      }
    }
  }
  const std::scoped_lock lock(state_);
  std::set<std::string> result;
  for (const auto& [address, isContract] : contracts_) {
    if (isContract) result.insert(address);
  }
  return result;
}

std::optional<double> Reviewer::price(const AssetID& asset) {
  try {
    const auto prices = prices_->current({asset});
    const auto found = prices.find(asset);
    if (found != prices.end()) return found->second;
  } catch (const std::exception&) {
    // A price book that cannot read answers no price.
  }
  return std::nullopt;
}

std::optional<AssetID> Reviewer::resolve(const TokenLink& link) {
  if (const auto* token = link.asToken()) return *token;
  const auto* pool = link.asPool();
  // Reached only when the link holds no token; the pointer is used unchecked, so such a link must
  // hold a pool.
  return tokens_->baseToken(pool->address, pool->network);
}

std::optional<std::int64_t> Reviewer::links(const AssetID& asset, const std::optional<KnownSellers::Live>& known) {
  // The checks that need no lookup come first, so a token that cannot be answered never reaches
  // the seller book.
  if (!known) return std::nullopt;
  if (asset.network.id() != Network::solana().id()) return std::nullopt;
  const auto found = sellers_->creatorAndFunder(asset.address, sources_->solana, *lines_);
  // Only the creator is required; the funder is passed on as found.
  if (!found.creator) return std::nullopt;
  return known->links(found.creator, found.funder);
}

void Reviewer::noteSupplyMisses(const std::set<AssetID>& assets) {
  const std::scoped_lock lock(state_);
  // Tokens already in the set are ignored, so repeated notes are harmless.
  supplyMisses_.insert(assets.begin(), assets.end());
}

std::set<AssetID> Reviewer::supplyMissesNow() const {
  const std::scoped_lock lock(state_);
  return supplyMisses_;
}

// Returns a copy made under the lock, so the caller can walk it while other threads add answers.
std::map<std::string, bool> Reviewer::contractsNow() const {
  const std::scoped_lock lock(state_);
  return contracts_;
}

std::optional<std::filesystem::path> Reviewer::populationFileNow() const {
  const std::scoped_lock lock(state_);
  return populationFile_;
}

}  // namespace qx
