// The review run's last stage: the habit checks, every report and the finished review.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "Capital/CapitalFlowReport.h"
#include "Capital/CoinBenchmarking.h"
#include "Capital/ReloadHabit.h"
#include "Capital/Valuation.h"
#include "Coaching/Twins.h"
#include "DataSources/DataSources.h"
#include "Evaluation/NearbySettings.h"
#include "Evaluation/TrustGrades.h"
#include "Evaluation/Validation.h"
#include "Foundation/Calendar.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/ParallelFor.h"
#include "Foundation/WorkerPool.h"
#include "Habits/Checks.h"
#include "Ledger/SplitReport.h"
#include "Ledger/TollReport.h"
#include "Market/FailedBuyReport.h"
#include "Market/KnownSellers.h"
#include "OpenBook/BookAnalysis.h"
#include "OpenBook/StopOrderReport.h"
#include "Paths/TripExcursions.h"
#include "Platform/HeapSetup.h"
#include "Prices/PriceBook.h"
#include "Records/AttemptReport.h"
#include "Records/BookReport.h"
#include "Records/Examined.h"
#include "Records/Excursions.h"
#include "Records/People.h"
#include "Records/TripRefs.h"
#include "Regimes/PopulationFile.h"
#include "Reports/EVReport.h"
#include "Reports/HoldMap.h"
#include "Review/ReviewRun.h"
#include "Review/ReviewRunHelpers.h"
#include "Review/SourceOrigins.h"
#include "RuleBooks/Ranges.h"
#include "Rules/FactBook.h"
#include "Rules/RotationLinks.h"
#include "Rules/TripTable.h"
#include "Standings/StateReport.h"
#include "Trades/TradeTypes.h"
#include "Venues/LinkedWallets.h"

namespace qx {

namespace {

/// How many of a token's largest holders make its top-holder share.
constexpr std::size_t kTopHolders = 10;

template <typename T>
Boxed<T> boxed(std::optional<T> value) {
  if (!value) return {};
  return Boxed<T>(std::move(*value));
}

std::unordered_map<AssetID, double> unordered(const std::map<AssetID, double>& prices) {
  return {prices.begin(), prices.end()};
}

}  // namespace

void ReviewRun::readAndCheckBesideEV() {
  WorkerPool& pool = WorkerPool::shared();
  if (pool.workers() < 2) {
    readBesideStates();
    checkCancelled();
    runChecks();
    return;
  }
  // The EV report reads of the trips only what the steps before have settled (their fills
  // and the tolls on them, costs, fees, closes, token ages and ids) and their lines, and
  // writes only its own fields; the other reads, the states and the checks write none of
  // that, and read none of what it writes. So it starts on a thread of its own once the
  // lines are read, and the reads and checks share the other workers. Where it does not
  // start before they end (a pool busy with other work), or the lines are never read (a
  // cancelled run), the report tasks make it.
  std::mutex mutex;
  std::condition_variable settled;
  bool linesOver = false;
  bool linesRead = false;
  const auto endLines = [&](bool read) {
    {
      const std::lock_guard lock(mutex);
      if (linesOver) return;
      linesOver = true;
      linesRead = read;
    }
    settled.notify_all();
  };
  pool.alongside(
      1,
      [&](std::size_t) {
        {
          std::unique_lock lock(mutex);
          settled.wait(lock, [&] { return linesOver; });
          if (!linesRead) return;
        }
        makeEVReport();
      },
      [&] {
        // However the reads end, the report's thread stops waiting.
        struct Ended {
          const decltype(endLines)& end;
          ~Ended() { end(false); }
        } ended{endLines};
        readBesideStates([&] { endLines(true); });
        checkCancelled();
        runChecks();
      });
}

void ReviewRun::runChecks() {
  report(ReviewProgress::Checking{});
  // The linking sets each trip's chain, never its id: the table made first serves both. Its
  // chains are the review's: nothing after it writes the trips. The table is the one the
  // paths made, as no step since writes an id; made here when the checks run on their own.
  if (!TripTable::fits(&tripIds, ledger.trips)) tripIds = TripTable::of(ledger.trips);
  chains = Rotation::addChainsListed(ledger.trips, &tripIds);
  const Calendar calendar = Calendar::current();
  // The checks read only the ledger and write only their result. The steps after them never
  // read that result, and of the run's own fields write only the warnings (the checks'
  // warning goes before theirs), the networks, the contracts and the capital flows; from
  // here on nothing writes the trips. So they run beside the checks.
  const std::size_t warningsBefore = warnings.size();
  Checks::RunResult checked;
  const std::function<void()> sides[] = {
      // The trips carry their chain places now: the checks' books read them there.
      [&] { checked = Checks::runForNetworks(ledger, calendar, request.now, cancel, Checks::TripChains::carried, &tripIds); },
      [&] {
        for (const auto step : {&ReviewRun::addOrderNotes, &ReviewRun::readCapitalPrices, &ReviewRun::checkContracts,
                                &ReviewRun::makeCapitalFlows}) {
          checkCancelled();
          (this->*step)();
        }
      },
  };
  parallelFor(std::size(sides), defaultWorkers(std::size(sides)), [&](std::size_t side) { sides[side](); });
  // Checks cut short by the cancellation are never used.
  checkCancelled();
  stats = std::move(checked.stats);
  byNetwork = std::move(checked.byNetwork);
  checkInsights = std::move(checked.insights);
  examined = std::move(checked.examined);
  typeStats = std::move(checked.byType);
  if (stats.complexTxs > 0)
    warnings.insert(warnings.begin() + static_cast<std::ptrdiff_t>(warningsBefore),
                    Review::skippedWarning(stats.complexTxs));
}

void ReviewRun::makeEVReport() {
  // The stored controls serve the EV report alone. Numbered for trust beside the other
  // reports: trust asks it once per rule that removes trades, mostly of the review's own
  // trips, which it then finds by their place, each covered one under the record the
  // report filed it in.
  std::vector<std::uint32_t> records;
  ev = boxed(EVReport::make(ledger.trips, *reviewer.storedControls(ledger.trips), &records));
  if (const EVReport* made = ev.get())
    skippedEV = EVReport::SkippedIndex::lookup(*made, {}, &ledger.trips, std::move(records));
  evMade = true;
}

void ReviewRun::makeCapitalFlows() {
  // This stage adds no price to the book, so the one copy also prices the failed buys.
  capitalPrices = reviewer.prices_->snapshot();
  capital = CapitalFlowReport::make(activities, ledger.trips, capitalPrices, unordered(currentPrices), cashNow,
                                    chainNetworks, contracts, request.stopStarts, Calendar::current(), request.now);
}

Review ReviewRun::finish() {
  const Calendar calendar = Calendar::current();
  const std::vector<RoundTrip>& trips = ledger.trips;
  const auto current = unordered(currentPrices);

  // The capital-flow prices, as the capital flows read them beside the checks.
  const PriceSnapshot& entries = capitalPrices;

  // Closes without a clean sell.
  const auto transferred =
      static_cast<std::int64_t>(ReviewRunHelpers::closedByTransfer(ReviewRunHelpers::unscoredCloses(trips)).size());
  const auto oversold = ReviewRunHelpers::soldBeyondBought(trips);

  // Wallets that may be the trader's own.
  std::vector<WalletSuggestion> suggested;
  const auto flowCandidates = capital ? LinkedWallets::byTransfers(capital->flows, wallets) : std::vector<WalletSuggestion>{};
  if (transferred > 0) report(ReviewProgress::Linking{transferred});
  if (transferred > 0 || !flowCandidates.empty()) {
    const auto candidates = LinkedWallets::merged(LinkedWallets::byPositions(trips, wallets), flowCandidates);
    std::optional<std::vector<WalletSuggestion>> kept;
    {
      std::lock_guard lock(reviewer.state_);
      if (reviewer.suggestions_ && reviewer.suggestions_->candidates == candidates) kept = reviewer.suggestions_->found;
    }
    if (kept) {
      suggested = std::move(*kept);
    } else {
      suggested = LinkedWallets::withoutContracts(candidates, reviewer.sources_->evm, cancel);
      std::lock_guard lock(reviewer.state_);
      reviewer.suggestions_ = Reviewer::Suggestions{candidates, suggested};
    }
  }
  if (transferred > 0) {
    const bool holdsPositions = std::any_of(suggested.begin(), suggested.end(),
                                            [](const WalletSuggestion& wallet) { return wallet.positions > 0; });
    warnings.push_back(
        holdsPositions
            ? Inflection::inflected(
                  "^[%lld position](inflect: true) left the wallet without a sell in the same transaction, so ^[they aren't](agreeWithArgument: 1) counted "
                  "here. Burns, transfers, and limit or trigger orders that fill later can cause this.",
                  {transferred})
            : Inflection::inflected(
                  "^[%lld position](inflect: true) left the wallet without a sell in the same transaction, so ^[they aren't](agreeWithArgument: 1) counted "
                  "here. Burns, transfers, and limit or trigger orders that fill later can cause this. If a "
                  "position moved to another wallet you own, add it.",
                  {transferred}));
  }
  if (oversold > 0) {
    warnings.push_back(Inflection::inflected(
        "In ^[%lld position](inflect: true), you sold more than these wallets bought, so Vornacle excludes ^[them](agreeWithArgument: 1).",
        {oversold}));
  }
  if (const auto unreturned = ReviewRunHelpers::paidForNothing(activities); unreturned > 0) {
    warnings.push_back(Inflection::inflected(
        "^[%lld transaction](inflect: true) paid for a swap or LP deposit, but nothing came back to this wallet. A "
        "swap can route output to another wallet, so ^[they aren't](agreeWithArgument: 1) counted here. If you trade from "
        "another wallet, add it.",
        {unreturned}));
  }
  // The activities and the fills' placements were their last readers' above: they go before
  // the report tasks, whose scratch is the review's peak, instead of lying under it. A new
  // list and map give their room back, where emptying them would keep it.
  activities = std::vector<TxActivity>();
  orderFills.activity = std::vector<TxActivity>();
  orderFills.filled = std::map<std::string, std::string>();
  // So were the open trips' copies, the token information and the open tokens' prices,
  // whose last reader made the open facts.
  openTokenTrips = std::vector<RoundTrip>();
  tokenInfos = std::map<AssetID, TokenInfo>();
  openTokenSnapshot.reset();
  if (stats.orphanSells > 0) {
    warnings.push_back(Inflection::inflected(
        "^[%lld sell](inflect: true) ^[have](agreeWithArgument: 1) no matching buy in these wallets. The buy happened in another wallet or "
        "before your history starts.",
        {stats.orphanSells}));
  }

  checkCancelled();
  report(ReviewProgress::Testing{});

  Review review;
  review.stats = stats;
  review.byNetwork = byNetwork;
  review.warnings = warnings;
  review.policy = request.policy;
  review.generatedAt = request.now;

  const bool scoped = !byNetwork.empty();
  // The checks' findings lead the review's list, but the reports below still read them: they
  // move into it once trust has graded them, and the findings that follow them (the coin
  // benchmarks', then the market context's, made among the reports) wait here.
  std::vector<Insight> following;
  review.suggestedWallets = suggested;

  // The reports below only read the trips, the checks' findings and what the run gathered,
  // and the shuffles and resamplings among them are the longest work of the run: they run
  // side by side, each into its own slot, and are put together below in a fixed order, so
  // that the review is the same on one core and on many. A task that starts after a
  // cancellation does nothing; the cancellation ends the run once they have all stopped.
  std::optional<Validation> validation;
  std::map<std::string, Sensitivity> sensitivity;
  std::optional<AttemptReport> failedBuys;
  std::optional<TollReport> toll;
  std::optional<SplitReport> split;
  std::optional<HoldReport> holds;
  std::vector<Excursions> excursions;
  std::optional<StopOrderReport> stops;
  std::optional<SourceReport> sources;
  std::optional<KnownSellers> known;
  std::optional<BookReport> bookReport;
  std::optional<StateReport> state;
  TrustGrades::Shuffles shuffles;
  // Each finding's replayed ids numbered once, for the ranges and then for trust: in one
  // list made before the reports' tasks, whose working memory then comes after it.
  std::vector<std::uint32_t> replayNumbers;
  std::vector<std::span<const std::uint32_t>> replayIDs(checkInsights.size());
  {
    std::vector<std::size_t> starts(checkInsights.size() + 1, 0);
    for (std::size_t at = 0; at < checkInsights.size(); ++at)
      starts[at + 1] = starts[at] + (checkInsights[at].replay ? checkInsights[at].replay->effects.size() : 0);
    replayNumbers.resize(starts.back());
    parallelFor(checkInsights.size(), defaultWorkers(checkInsights.size()), [&](std::size_t at) {
      const std::span<std::uint32_t> into(replayNumbers.data() + starts[at], starts[at + 1] - starts[at]);
      if (checkInsights[at].replay) tripIds.numberIDs(*checkInsights[at].replay, into);
      replayIDs[at] = into;
    });
  }
  std::vector<Network> networks;
  for (const NetworkStats& scope : byNetwork) networks.push_back(scope.network);

  // The walk-forward test and the nearby settings judge rules over one fact book that reads
  // the trips in place, kept among the built books so that the two build it once. No task
  // after them, nor trust or the twins, reads it: the one of the two to end last lets the
  // kept books go, so that they do not lie under the tasks still to run.
  std::atomic<int> bookReaders{2};
  const auto doneWithBook = [&bookReaders] {
    if (bookReaders.fetch_sub(1) == 1) FactBook::forgetBuilt();
  };
  // The longest tasks first, so that the short ones fill in beside them at the end.
  const std::vector<std::function<void()>> tasks = {
      // The pages of what went above, and those of the stages' scratch before them, go back
      // to the system at once: left to the heap's own slow return, they stay resident under
      // the report tasks, whose blocks mostly do not fit them, and the peak sits that much
      // higher. Handed out first, so that with one worker it is done before any task, and
      // with more the others start beside it.
      [] { releaseFreeHeap(); },
      // Made beside the reads and checks where the pool had a thread to spare.
      [&] {
        if (!evMade) makeEVReport();
      },
      [&] {
        validation = Validation::run(ledger, checkInsights, calendar, request.now, &tripIds);
        doneWithBook();
      },
      [&] {
        sensitivity = NearbySettings::run(trips, checkInsights, calendar, request.now, &tripIds);
        doneWithBook();
      },
      // Trust's shuffle tests read the trips and the findings' kinds alone: made beside the
      // reports it reads the rest of.
      [&] { shuffles = TrustGrades::shufflesFor(trips, checkInsights, calendar, {}); },
      [&] { review.ranges = Ranges::namedEstimates(checkInsights, trips, calendar, request.now, &tripIds, replayIDs); },
      [&] { holds = HoldMap::make(trips, 0, cancel, &reviewer.holdReads_); },
      [&] {
        // Each network's coin read under its key made once.
        std::vector<std::pair<Network, Valuation::AssetPrices>> coins;
        failedBuys = FailedBuyReport::make(trips, tries, attempts, [&](const Try& attempt) -> std::optional<double> {
          auto own = std::find_if(coins.begin(), coins.end(), [&](const auto& one) { return one.first == attempt.network; });
          if (own == coins.end()) {
            coins.emplace_back(attempt.network, Valuation::AssetPrices(entries, AssetID::native(attempt.network)));
            own = std::prev(coins.end());
          }
          if (auto price = own->second.at(attempt.at, 3600)) return price;
          if (auto now = currentPrices.find(AssetID::native(attempt.network)); now != currentPrices.end()) return now->second;
          return std::nullopt;
        }, tripIdViews());
        // The report was the tries' and attempts' last reader: their room goes back while the
        // longer tasks beside this one still run.
        tries = std::vector<Boxed<Try>>();
        attempts = std::vector<Boxed<Attempt>>();
      },
      [&] {
        toll = TollReport::make(trips, calendar);
        split = SplitReport::make(trips, calendar);
      },
      [&] {
        if (networks.empty()) {
          if (auto found = TripExcursions::run(trips, std::nullopt)) excursions.push_back(std::move(*found));
        } else {
          for (const auto& network : networks) {
            if (auto found = TripExcursions::run(trips, network)) excursions.push_back(std::move(*found));
          }
        }
        stops = StopOrderReport::make(trips, orderFills.orders);
        state = StateReport::make(trips, &tripIds);
      },
      [&] { sources = Sources::report(trips, &tripIds); },
      [&] {
        auto benchmarks = Benchmark::coin(trips, snapshot, current, request.policy);
        for (const auto& benchmark : benchmarks) following.push_back(Benchmark::insight(benchmark, scoped));
        review.benchmarks = std::move(benchmarks);
        for (auto& insight : marketContextInsights(scoped)) following.push_back(std::move(insight));
      },
      [&] {
        known = sellerLinking ? KnownSellers::make(*sellerLinking)
                              : KnownSellers::make(trips, makers->first, makers->second, ownAddresses);
        sellerLinking.reset();
        bookReport = BookAnalysis::make(trips, book.series, book.recent, book.holders, request.now);
      },
  };
  parallelFor(tasks.size(), defaultWorkers(tasks.size()), [&](std::size_t i) {
    if (!cancel.stop_requested()) tasks[i]();
  });
  checkCancelled();

  review.validation = boxed(std::move(validation));
  review.examined = std::move(examined);
  review.ev = std::move(ev);
  review.trust = TrustGrades::run(trips, checkInsights, review.validation.get(), sensitivity, calendar, {}, {},
                                  skippedEV, shuffles, &tripIds, replayIDs);
  checkCancelled();
  review.sensitivity = std::move(sensitivity);
  review.insights = std::move(checkInsights);
  for (Insight& insight : following) review.insights.push_back(std::move(insight));

  review.pathsPending = pathsPending;
  review.linePending = linePending;
  review.poolsPending = poolsPending;
  review.attemptsPending = attemptsPending;
  review.attempts = boxed(std::move(failedBuys));
  if (toll) {
    for (auto& insight : toll->insights()) review.insights.push_back(std::move(insight));
    review.toll = std::move(*toll);
  }
  if (split) {
    if (auto insight = split->insight()) review.insights.push_back(std::move(*insight));
    review.split = std::move(*split);
  }
  review.holds = boxed(std::move(holds));
  TradeTypes::addTo(review, std::move(typeStats));
  if (capital) {
    if (auto insight = ReloadHabit::insight(*capital)) {
      if (auto trust = ReloadHabit::trust(*capital)) review.trust.insert_or_assign(insight->id, *trust);
      review.insights.push_back(std::move(*insight));
    }
    review.capital = std::move(*capital);
  }
  review.excursions = std::move(excursions);

  {
    std::lock_guard lock(reviewer.state_);
    for (const auto& key : seenPairs) {
      if (auto at = reviewer.readAt_.find(key); at != reviewer.readAt_.end()) {
        if (!review.readAt || at->second < *review.readAt) review.readAt = at->second;
      }
    }
  }
  review.orders = std::move(orderFills.orders);
  if (stops) review.insights.push_back(stops->insight());
  review.firstLook = firstLook;
  for (const auto& [unread, error] : unreadPairs) review.unread.push_back(unread);
  review.waiting.assign(waiting.begin(), waiting.end());
  review.openFacts = std::move(openFacts);
  review.sources = boxed(std::move(sources));

  const auto& creators = makers->first;
  const bool namesCreator =
      std::any_of(creators.begin(), creators.end(), [](const auto& creator) { return !creator.second.empty(); });
  if (known->losses > 0 && namesCreator) review.knownSellers = std::move(*known);
  review.sellersPending = sellersPending;

  review.book = std::move(*bookReport);
  for (const auto& [asset, holders] : book.holders) {
    std::vector<double> shares;
    shares.reserve(holders.size());
    for (const auto& [holder, share] : holders) shares.push_back(share);
    const auto top = std::min(shares.size(), kTopHolders);
    std::partial_sort(shares.begin(), shares.begin() + static_cast<std::ptrdiff_t>(top), shares.end(),
                      std::greater<>());
    double sum = 0;
    for (std::size_t i = 0; i < top; ++i) sum += shares[i];
    review.topHolders[asset] = sum;
  }
  review.chains = std::move(chains);
  review.state = boxed(std::move(state));
  review.regimes = currentRegimes();
  // Wallets like the trader's among the public ones, with the priors of the proposed rules.
  if (auto people = PublicTwins::make(trips, referencePopulation().get(), review.insights, review.ranges, calendar,
                                      request.now)) {
    review.people = std::move(*people);
  }
  checkCancelled();
  // The run ends with this review: the ledger's trips and skipped transactions move into it.
  review.skipped = std::move(ledger.skipped);
  review.trips = std::move(ledger.trips);
  return review;
}

std::shared_ptr<const Population> ReviewRun::referencePopulation() {
  std::optional<std::filesystem::path> file;
  {
    std::lock_guard lock(reviewer.state_);
    file = reviewer.populationFile_;
    if (!file) return nullptr;
    if (reviewer.population_ && reviewer.population_->file == *file) return reviewer.population_->read;
  }
  // Read outside the lock: a large file must not hold up the quick questions.
  std::shared_ptr<const Population> read;
  if (auto loaded = Population::load(*file)) read = std::make_shared<const Population>(std::move(*loaded));
  std::lock_guard lock(reviewer.state_);
  // A file that does not read is remembered as such, so it is not read again for every run.
  reviewer.population_ = Reviewer::PopulationRead{*file, read};
  return read;
}

}  // namespace qx
