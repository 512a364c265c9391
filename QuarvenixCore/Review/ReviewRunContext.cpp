// The review run's third stage: the context of every trip from the slower collaborators,
// each read under its own budget, then the order notes, the capital-flow prices and the
// contract checks.
//
// The readers look at their budgets and at the read stop between two requests, never
// inside one: a request already sent (a Solana node answering slowly, say) runs to its own
// time-out, so a read can end up to one request's time-out after its budget.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Capital/CapitalFlowReport.h"
#include "DataSources/DataSources.h"
#include "Foundation/Calendar.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/ParallelFor.h"
#include "Ledger/Enrichment.h"
#include "Ledger/HashedKeys.h"
#include "Market/AttemptBook.h"
#include "Market/Attempts.h"
#include "Market/KnownSellers.h"
#include "Market/PlaceInLine.h"
#include "Market/SellerBook.h"
#include "OpenBook/Liquidation.h"
#include "Paths/PricePaths.h"
#include "Paths/TapePaths.h"
#include "Pools/PoolBook.h"
#include "Pools/TripPools.h"
#include "Prices/PriceBook.h"
#include "Prices/PriceTape.h"
#include "Records/MarketFamily.h"
#include "Records/TripRefs.h"
#include "Regimes/MarketHours.h"
#include "Review/MadeUpReadings.h"
#include "Review/ProgressRelay.h"
#include "Review/ReviewRun.h"
#include "Review/ReviewRunHelpers.h"
#include "Review/SourceOrigins.h"
#include "Rules/TripTable.h"
#include "Standings/Seismograph.h"

namespace qx {

namespace {

/// Seconds of pool swaps read after a sell for the pool tapes.
constexpr double kPoolTail = 3600;

/// `more` after what `list` holds; into an empty list as a whole, so that a long list is
/// neither moved item by item nor given fresh room.
template <class T>
void append(std::vector<T>& list, std::vector<T> more) {
  if (list.empty()) {
    list = std::move(more);
    return;
  }
  list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

/// A made-up trader's readings key of `trips`, worked out by the first reading that asks and
/// kept in `key` for the others.
std::uint64_t keptKey(std::optional<std::uint64_t>& key, const MadeUpReadings& sample, TripView trips) {
  if (!key) key = sample.readingsKey(trips);
  return *key;
}

/// The reading made ahead in `slot`, taken out of it; `make` makes it where none was (a stage
/// run on its own).
template <class T, class Make>
T taken(T* slot, Make&& make) {
  if (slot && *slot) return std::move(*slot);
  return make();
}

}  // namespace

struct ReviewRun::MadeUpAhead {
  std::shared_ptr<const std::map<std::string, Boxed<PricePath>>> paths{};
  std::shared_ptr<const std::map<std::string, Boxed<PoolTape>>> tapes{};
  std::shared_ptr<const std::map<std::string, LineInfo>> lines{};
  std::optional<MadeUpReadings::LookReads> looks{};
  std::shared_ptr<const MadeUpReadings::Makers> makers{};
  std::shared_ptr<const Seismograph::Log> log{};
  std::optional<std::map<MarketFamily, MarketHours>> markets{};
  /// The paths as the paths step set them on the trips, kept until the pool step has
  /// priced trips from their tapes, and of those paths the ones a trip outside the
  /// context, or a second trip of the same id, was given: the source keeps those.
  std::shared_ptr<const std::map<std::string, Boxed<PricePath>>> pathsSet{};
  std::vector<const PricePath*> pathsKept{};
};

std::vector<std::string_view> ReviewRun::tripIdViews() const {
  std::vector<std::string_view> ids;
  if (!TripTable::fits(&tripIds, ledger.trips)) return ids;
  ids.reserve(tripIds.size());
  for (std::size_t row = 0; row < tripIds.size(); ++row) ids.emplace_back(tripIds.id(row));
  return ids;
}

void ReviewRun::makeReadingsAhead() {
  if (const auto* sample = this->sample()) {
    // The readings each context read takes of a made-up trader under the trips' keys read
    // only what no step after the trips are built writes: they are made at once, side by
    // side.
    const auto context = ReviewRunHelpers::contextTrips(ledger.trips);
    // Both keys in one pass over the trips, which past a few thousand no longer fit the
    // cache: the counted trips are some of them, in their order.
    if (!contextKey && !tripsKey) std::tie(tripsKey, contextKey) = sample->readingsKeys(ledger.trips, context);
    const std::uint64_t counted = keptKey(contextKey, *sample, context);
    const std::uint64_t all = keptKey(tripsKey, *sample, ledger.trips);
    const Calendar calendar = Calendar::current();
    auto ahead = std::make_shared<MadeUpAhead>();
    // The tapes come before the paths: where they are made by then (always with one
    // worker), the paths are laid out by which trips have a tape (`madeUpPaths`).
    const std::vector<std::function<void()>> readings = {
        [&] { ahead->tapes = sample->madeUpPoolTapes(context, counted); },
        [&] { ahead->paths = sample->madeUpPaths(context, counted); },
        [&] { ahead->lines = sample->madeUpLines(context, counted); },
        [&] { ahead->looks = sample->madeUpLookReads(ledger.trips, all); },
        [&] { ahead->makers = sample->madeUpMakers(ledger.trips, all); },
        [&] { ahead->log = sample->madeUpLog(ledger.trips, calendar, all); },
        [&] { ahead->markets = sample->madeUpMarkets(request.now); },
    };
    parallelFor(readings.size(), defaultWorkers(readings.size()), [&](std::size_t i) { readings[i](); });
    madeUpAhead = std::move(ahead);
  }
}

void ReviewRun::readPaths() {
  const auto context = ReviewRunHelpers::contextTrips(ledger.trips);
  const auto trades = static_cast<std::int64_t>(context.size());
  report(ReviewProgress::Paths{trades, 0, 0});
  // Made beside the context prices in a whole run; here when this stage runs on its own.
  if (!madeUpAhead) makeReadingsAhead();
  // Boxed, so that trips of one id, and a made-up trader's kept paths, share one path; a
  // made-up trader's map is read where the source keeps it.
  std::shared_ptr<const std::map<std::string, Boxed<PricePath>>> paths;
  if (const auto* sample = this->sample()) {
    paths = taken(madeUpAhead ? &madeUpAhead->paths : nullptr,
                  [&] { return sample->madeUpPaths(context, keptKey(contextKey, *sample, context)); });
    pathsPending = 0;
  } else {
    const auto relay = ProgressRelay::pathsRelay(reads, trades, progress);
    auto loaded = reviewer.paths_->load(context, *reviewer.prices_->coins(), request.pathBudget, readStop,
                                        [&relay](int done, int of) { relay(done, of); });
    paths = std::make_shared<const std::map<std::string, Boxed<PricePath>>>(boxedInOrder(std::move(loaded.paths)));
    pathsPending = loaded.pending;
  }
  // Every trip is looked up: by a hash of its id, not a search among ids that share their
  // network and token. No step from here to the checks writes a trip's id or the list, so
  // the ids are built once, here, for the paths, the pools and the checks.
  tripIds = TripTable::of(ledger.trips);
  const Ledger::HashedKeys<std::map<std::string, Boxed<PricePath>>> byID(*paths);
  // A made-up trader's paths set here are noted for the pool step (`forgetReplacedPaths`).
  MadeUpAhead* const madeUp = sample() ? madeUpAhead.get() : nullptr;
  std::vector<const PricePath*> given;
  if (madeUp) given.reserve(ledger.trips.size());
  for (std::size_t row = 0; row < ledger.trips.size(); ++row) {
    RoundTrip& trip = ledger.trips[row];
    if (const Boxed<PricePath>* found = byID.find(tripIds.id(row))) {
      trip.path = *found;
      if (!madeUp) continue;
      given.push_back(found->get());
      if (!trip.isScored()) madeUp->pathsKept.push_back(found->get());
    } else {
      trip.path.reset();
    }
  }
  if (madeUp) {
    // A path two trips were given is kept whatever their tapes do.
    std::sort(given.begin(), given.end());
    for (auto at = std::adjacent_find(given.begin(), given.end()); at != given.end();
         at = std::adjacent_find(at + 1, given.end())) {
      madeUp->pathsKept.push_back(*at);
    }
    madeUp->pathsSet = paths;
  }
  if (reviewer.tape_) Ledger::addTapePaths(ledger.trips, *reviewer.tape_);
}

void ReviewRun::readPools() {
  report(ReviewProgress::Market{});
  std::shared_ptr<const std::map<std::string, Boxed<PoolTape>>> tapes;
  if (const auto* sample = this->sample()) {
    tapes = taken(madeUpAhead ? &madeUpAhead->tapes : nullptr, [&] {
      const auto context = ReviewRunHelpers::contextTrips(ledger.trips);
      return sample->madeUpPoolTapes(context, keptKey(contextKey, *sample, context));
    });
    poolsPending = 0;
  } else {
    auto loaded = reviewer.pools_->load(ReviewRunHelpers::contextTrips(ledger.trips), ownAddresses,
                                        ReviewRunHelpers::poolAddresses(tokenInfos), *reviewer.sources_, kPoolTail,
                                        budget(PoolBook::budget), readStop.get());
    tapes = std::make_shared<const std::map<std::string, Boxed<PoolTape>>>(boxedInOrder(std::move(loaded.tapes)));
    poolsPending = static_cast<std::int64_t>(loaded.pending);
  }
  // The tapes, paths, impact, tolls, splits and rooms, a trip at a time. The trips' own
  // swaps on their tapes are found once, for the paths, splits and rooms: the impact and
  // tolls between them change only what the fills cost, never which transaction or side a
  // fill is.
  Ledger::addPoolFacts(ledger.trips, *tapes, ownAddresses, tripIdViews());
  forgetReplacedPaths();

  std::map<std::string, Room> rooms;
  if (const auto* sample = this->sample()) {
    rooms = sample->madeUpRooms(ledger.trips);
  } else {
    rooms = reviewer.pools_->rooms(ledger.trips, ownAddresses, *reviewer.sources_,
                                   budget(PoolBook::roomBudget, request.watchRooms), readStop.get());
  }
  Ledger::addRooms(ledger.trips, rooms);
}

void ReviewRun::forgetReplacedPaths() {
  const auto* sample = this->sample();
  if (!sample || !madeUpAhead || !madeUpAhead->pathsSet || !contextKey) return;
  // The made-up paths that no trip holds now were replaced by their trips' tapes' paths,
  // which the next review of the same trips finds again (the key covers every field those
  // paths read, and the tapes are kept under it too): the source need keep them no more.
  // Kept are those a trip outside the context was given, whose fields no key covers, and
  // those two trips shared.
  std::vector<const PricePath*> held = std::move(madeUpAhead->pathsKept);
  held.reserve(held.size() + ledger.trips.size());
  for (const auto& trip : ledger.trips) {
    if (trip.path) held.push_back(trip.path.get());
  }
  std::sort(held.begin(), held.end());
  std::vector<const PricePath*> replaced;
  for (const auto& [id, path] : *madeUpAhead->pathsSet) {
    if (!std::binary_search(held.begin(), held.end(), path.get())) replaced.push_back(path.get());
  }
  std::sort(replaced.begin(), replaced.end());
  madeUpAhead->pathsSet.reset();
  sample->forgetReplacedPaths(*contextKey, replaced);
}

void ReviewRun::readLines() {
  std::shared_ptr<const std::map<std::string, LineInfo>> lines;
  if (const auto* sample = this->sample()) {
    lines = taken(madeUpAhead ? &madeUpAhead->lines : nullptr, [&] {
      const auto context = ReviewRunHelpers::contextTrips(ledger.trips);
      return sample->madeUpLines(context, keptKey(contextKey, *sample, context));
    });
    linePending = 0;
  } else {
    auto loaded = reviewer.lines_->load(ReviewRunHelpers::contextTrips(ledger.trips), ownAddresses,
                                        ReviewRunHelpers::poolAddresses(tokenInfos), *reviewer.sources_,
                                        budget(PlaceInLine::budget), readStop.get());
    lines = std::make_shared<const std::map<std::string, LineInfo>>(std::move(loaded.lines));
    linePending = loaded.pending;
  }
  Ledger::addLines(ledger.trips, *lines);
}

void ReviewRun::readTries() {
  tries.clear();
  for (const Movement* movement : movements) {
    if (movement->tried) tries.push_back(movement->tried);
  }

  const auto solanaWallets = ReviewRunHelpers::solanaWallets(wallets, seenPairs);
  std::map<std::string, Date> coveredSince;
  // A made-up trader's looks feed both its given-up tries and where each token was seen;
  // they depend on nothing the tries pass changes, so they are worked out once.
  // Read where the source keeps them.
  MadeUpReadings::LookReads madeUpLooks;
  if (const auto* sample = this->sample()) {
    madeUpLooks = taken(madeUpAhead ? &madeUpAhead->looks : nullptr, [&] {
                    return std::optional(sample->madeUpLookReads(ledger.trips, keptKey(tripsKey, *sample, ledger.trips)));
                  }).value();
    append(tries, sample->madeUpTries(ledger.trips, madeUpLooks.looks));
    for (const auto& address : solanaWallets) coveredSince[address] = AttemptBook::distantPast;
    attemptsPending = 0;
  } else if (solanaWallets.empty()) {
    attemptsPending = 0;
  } else {
    auto found = reviewer.attempts_->load(solanaWallets, ledger.trips, reviewer.sources_->solana,
                                          budget(AttemptBook::budget), readStop.get());
    append(tries, std::move(found.tries));
    coveredSince = std::move(found.coveredSince);
    attemptsPending = found.pending;
  }

  const auto coverage = ReviewRunHelpers::tryCoverage(movements, solanaWallets, coveredSince);
  // The ids the paths built, where they did: no step since writes an id.
  const std::vector<std::string_view> ids = tripIdViews();
  attempts = Attempts::make(tries, ledger.trips, ids);
  Attempts::addTries(
      ledger.trips, attempts,
      [&coverage](const RoundTrip& trip) { return ReviewRunHelpers::coveredForTries(coverage, trip); }, ids);

  // Where each token was seen.
  if (sample()) {
    Sources::addOrigins(ledger.trips, madeUpLooks.looks);
  } else {
    Sources::addOrigins(ledger.trips, request.looks);
  }
  // The tries were the movements' last readers: the list of them and the run's hold on the
  // reads go, so a read the reviewer replaces meanwhile is freed with it. Assigning `{}`
  // would empty the list and keep its room; a new list gives the room back.
  movements = std::vector<const Movement*>();
  usedReads = std::vector<std::shared_ptr<const SourceResult>>();
}

void ReviewRun::readSellers() {
  if (const auto* sample = this->sample()) {
    makers = taken(madeUpAhead ? &madeUpAhead->makers : nullptr,
                   [&] { return sample->madeUpMakers(ledger.trips, keptKey(tripsKey, *sample, ledger.trips)); });
    sellersPending = 0;
  } else {
    auto loaded = reviewer.sellers_->load(ledger.trips, reviewer.sources_->solana, *reviewer.lines_,
                                          budget(SellerBook::budget), readStop.get());
    makers = std::make_shared<const MadeUpReadings::Makers>(std::move(loaded.creators), std::move(loaded.funders));
    sellersPending = loaded.pending;
  }
  const auto& [creators, funders] = *makers;
  sellerLinking = std::make_unique<const KnownSellers::Linking>(ledger.trips, creators, funders, ownAddresses);
  KnownSellers::addLinks(ledger.trips, *sellerLinking);
}

void ReviewRun::readBook() {
  book = {};
  if (const auto* sample = this->sample()) {
    book = sample->madeUpBook(ledger.trips, request.now);
  } else {
    book = reviewer.book_->load(ledger.trips, tokenInfos, currentPrices, *reviewer.prices_, reviewer.tape_.get(),
                                reviewer.sources_->solana, ownAddresses, budget(BookReader::budget, request.watchBook),
                                readStop.get(), request.now);
  }
  Liquidation::add(ledger.trips, book.realizable, tripIdViews());
  if (!standIn()) Liquidation::foldRealizable(ledger.trips, currentPrices);
}

void ReviewRun::makeOpenFacts() {
  openFacts.clear();
  if (!openTokenSnapshot) return;
  const Date weekAgo = request.now - 604'800;
  for (const auto& trip : openTokenTrips) {
    const TokenInfo* info = nullptr;
    if (auto found = tokenInfos.find(trip.asset); found != tokenInfos.end()) info = &found->second;
    std::optional<double> price;
    if (auto found = currentPrices.find(trip.asset); found != currentPrices.end()) price = found->second;
    std::optional<double> marketCap;
    if (info && info->supply && price) marketCap = *price * *info->supply;
    openFacts.insert_or_assign(
        trip.id(), TokenFacts::make(trip.asset, trip.symbol, info ? info->firstTraded : std::nullopt, price,
                                    openTokenSnapshot->price(trip.asset, weekAgo, Ledger::contextGranularity),
                                    marketCap, std::nullopt, std::nullopt));
  }
}

std::shared_ptr<const Seismograph::Log> ReviewRun::traderLog() {
  const Calendar calendar = Calendar::current();
  // A made-up trader's log is its source's own; the log puts the pulses in time order itself.
  const auto* sample = this->sample();
  return sample ? taken(madeUpAhead ? &madeUpAhead->log : nullptr,
                        [&] { return sample->madeUpLog(ledger.trips, calendar, keptKey(tripsKey, *sample, ledger.trips)); })
                : std::make_shared<const Seismograph::Log>(request.pulses, request.nights, calendar);
}

void ReviewRun::readBesideStates(const std::function<void()>& linesRead) {
  // Three chains, side by side, each writing fields of the trips that no other reads:
  // - the tries write a trip's tries, landed attempt and origin from its first buy, times,
  //   asset and id;
  // - the lines, sellers, book, open facts and regimes write its line, near sells, seller
  //   links, realizable value and regime from its times, asset, results and fills (the
  //   sellers read the line book the lines filled, so they follow them);
  // - the trader's states read only what the steps before have settled of each trip (its
  //   times, fills' results, fees and whether it counts) and the log, and write only the
  //   states.
  // The readers they share are read through const members only: the Solana reader's client
  // makes a handle per request and its throttle count takes a lock, and the read stop is
  // atomic. The log and a made-up trader's readings key are taken first, and the readings
  // made ahead, which the chains take their parts of, go once they have all ended. With one
  // worker the chains run in this order.
  const std::shared_ptr<const Seismograph::Log> log = traderLog();
  if (const auto* sample = this->sample()) (void)keptKey(tripsKey, *sample, ledger.trips);
  const std::function<void()> sides[] = {
      [&] {
        checkCancelled();
        readTries();
      },
      [&] {
        checkCancelled();
        readLines();
        if (linesRead) linesRead();
        for (const auto step :
             {&ReviewRun::readSellers, &ReviewRun::readBook, &ReviewRun::makeOpenFacts, &ReviewRun::readRegimes}) {
          checkCancelled();
          (this->*step)();
        }
      },
      [&] { Seismograph::addStates(ledger.trips, *log); },
  };
  parallelFor(std::size(sides), defaultWorkers(std::size(sides)), [&](std::size_t side) { sides[side](); });
  // The last of the readings made ahead are taken.
  madeUpAhead.reset();
}

std::map<MarketFamily, MarketHours> ReviewRun::madeUpMarkets(const MadeUpReadings& sample) {
  return taken(madeUpAhead ? &madeUpAhead->markets : nullptr,
               [&] { return std::optional(sample.madeUpMarkets(request.now)); })
      .value();
}

void ReviewRun::addOrderNotes() {
  if (const auto matched = ReviewRunHelpers::matchedOrderCount(ledger.trips, orderFills.filled); matched > 0) {
    warnings.push_back(L10n("%lld limit or trigger orders match their fills. Vornacle counts them as sells.", {matched}));
  }
  if (orderFills.open > 0)
    warnings.push_back(Inflection::inflected(
        "^[%lld order](inflect: true) ^[aren't](agreeWithArgument: 1) filled. ^[Those positions are](agreeWithArgument: 1) open.",
        {orderFills.open}));
  if (orderFills.partlyFilled > 0) {
    warnings.push_back(Inflection::inflected(
        "^[%lld order](inflect: true) ^[are](agreeWithArgument: 1) partially filled. The remaining tokens stay in ^[those positions](agreeWithArgument: 1).",
        {orderFills.partlyFilled}));
  }

  chainNetworks = ReviewRunHelpers::onChainNetworks(wallets);
}

void ReviewRun::readCapitalPrices() {
  if (!full()) return;
  try {
    reviewer.prices_->load(CapitalFlowReport::wants(activities, Calendar::current(), request.now),
                           Ledger::contextGranularity, cancel);
  } catch (...) {
    // The capital flows then value cash with what the price book already holds.
  }
}

void ReviewRun::checkContracts() {
  contracts = reviewer.contractChecks(activities, std::set<std::string>(ownAddresses.begin(), ownAddresses.end()),
                                      full() && !standIn(), cancel);
}

}  // namespace qx
