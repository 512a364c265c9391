#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Boxed.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Foundation/ReadStop.h"
#include "Foundation/Wallet.h"
#include "Market/KnownSellers.h"
#include "Ledger/LedgerResult.h"
#include "OpenBook/BookReader.h"
#include "Records/Attempt.h"
#include "Records/CapitalFlows.h"
#include "Records/Examined.h"
#include "Records/MarketFamily.h"
#include "Records/OrderFills.h"
#include "Records/PriceSnapshot.h"
#include "Records/Review.h"
#include "Records/ReviewProgress.h"
#include "Records/ReviewStats.h"
#include "Records/Rotation.h"
#include "Records/TokenFacts.h"
#include "Records/TokenInfo.h"
#include "Records/Trust.h"
#include "Records/Try.h"
#include "Records/TxActivity.h"
#include "Regimes/MarketHours.h"
#include "Reports/EVReport.h"
#include "Rules/TripTable.h"
#include "Review/MadeUpReadings.h"
#include "Review/Reviewer.h"
#include "Sources/Movement.h"
#include "Sources/SourceResult.h"
#include "Standings/Seismograph.h"

namespace qx {

/// One call of `Reviewer::review`: its arguments, the values each stage leaves for the later
/// ones, and the stages in the order they run. It lives for the call alone; what outlives it
/// is written into the review object as each read returns.
///
/// The stages are public so that each can be exercised on its own after the ones before it;
/// `review()` runs them all.

class ReviewRun {
 public:
  using Texts = std::set<std::string, std::less<>>;
  /// A failed pair read: the review's entry and the error behind it.
  using UnreadPair = std::pair<Review::Unread, std::exception_ptr>;

  ReviewRun(Reviewer& reviewer, std::vector<Wallet> wallets, Reviewer::Request request,
            ReviewProgress::Handler progress, std::stop_token cancel);

  /// Every stage in order, then the finished review. The cancellation is checked before
  /// every stage and once the review is made: a cancelled run throws it (TransportError,
  /// cancelled) and never returns a review.
  Review review();

  // ---- Wallet reads, live balances, first look, transactions, fees -------------------
  /// One read or kept answer per pair; throws the first failure when nothing could be read,
  /// and a cancellation at once.
  void readWallets();
  void readCashNow();
  void markFirstLook();
  void buildTransactions();
  void fillFees();

  // ---- Prices, trips, names and supplies ---------------------------------------------
  void priceTransactions();
  void nameTokens();
  void buildTrips();
  void loadContextPrices();
  void loadCurrentPrices();
  void addAgesAndSupplies();

  // ---- Context reads under budgets ---------------------------------------------------
  void readPaths();
  void readPools();
  void readLines();
  void readTries();
  void readSellers();
  void readBook();
  void makeOpenFacts();
  void readRegimes();
  /// The reads after the pools' (lines, tries, sellers, book, open facts, regimes), and the
  /// trader's states beside them; `linesRead`, where given, is called once the lines are.
  void readBesideStates(const std::function<void()>& linesRead = {});
  /// `readBesideStates`, then `runChecks`, with the EV report beside them from the lines on
  /// where the pool has more than one worker.
  void readAndCheckBesideEV();
  /// The log the trader's states are read from: a made-up trader's made ahead or now, else
  /// the request's pulses.
  std::shared_ptr<const Seismograph::Log> traderLog();
  void addOrderNotes();
  void readCapitalPrices();
  void checkContracts();
  /// The capital flows, with the capital-flow prices the price book then holds: after the
  /// contract checks.
  void makeCapitalFlows();
  /// `ev` and `skippedEV`, from the trips and their stored controls.
  void makeEVReport();

  // ---- Checks and reports ------------------------------------------------------------
  /// The habit checks, and beside them the steps after them that read none of what they
  /// write: the order notes, the capital-flow prices, the contract checks and the capital
  /// flows.
  void runChecks();
  Review finish();

  /// Whether the run is a full one: a path budget strictly above zero.
  bool full() const { return request.pathBudget > 0; }
  /// The budget of a long read: `seconds` in a full run (or when `kept` holds), else zero.
  double budget(double seconds, bool kept = false) const { return full() || kept ? seconds : 0; }
  /// The made-up readings of the sample trader, whose stand-in answers for every network;
  /// null for any other trader.
  const MadeUpReadings* sample() const;
  /// Some stand-in answers for every network.
  bool standIn() const;

  /// The coin prices the market-context notes need.
  std::vector<std::pair<AssetID, Date>> marketContextWants() const;
  /// One market-context note per network of the trips, by network id.
  std::vector<Insight> marketContextInsights(bool scoped) const;
  /// The market regime of each family now.
  std::map<MarketFamily, Regime> currentRegimes() const;
  /// The reference population the trader is compared with: the reviewer's file, read once
  /// per location and kept; null without a file or when the file does not read.
  std::shared_ptr<const Population> referencePopulation();

  /// Runs `read`, a read of what only adds to the trades; when it fails because the
  /// computer is offline, the run goes on without it and the review says that `part` waits
  /// for the network. Any other failure, and a cancellation, go on up. Whether it read.
  bool unlessOffline(Review::Waiting part, const std::function<void()>& read);

  void report(ReviewProgress::Step step) const;
  /// Throws the cancellation when the run's task was cancelled.
  void checkCancelled() const;

  Reviewer& reviewer;
  const std::vector<Wallet> wallets;
  const Reviewer::Request request;
  const ReviewProgress::Handler progress;
  const std::stop_token cancel;
  /// What the long reads watch: set once the request's read stop is set or the run is
  /// cancelled, so a cancellation ends the read in progress at its next step.
  const std::shared_ptr<ReadStop> readStop;

  // Made by the wallet reads.
  std::vector<ReviewProgress::Read> reads{};
  std::vector<std::string> warnings{};
  /// The movements of every pair read, in the order of the pairs, read in place in the
  /// kept reads that `usedReads` holds.
  std::vector<const Movement*> movements{};
  std::vector<std::shared_ptr<const SourceResult>> usedReads{};
  std::set<std::string> seenPairs{};
  std::vector<std::string> olderKeys{};
  std::vector<UnreadPair> unreadPairs{};
  /// The parts left out for want of a network (`unlessOffline`).
  std::set<Review::Waiting> waiting{};
  CapitalFlows::CashNow cashNow{};
  std::optional<Review::FirstLook> firstLook{};
  OrderFills::Result orderFills{};
  std::vector<TxActivity> activities{};

  // Made by the pricing stage.
  Texts ownAddresses{};
  PriceSnapshot snapshot{};
  LedgerResult ledger{};
  /// The ids of the ledger's trips, numbered once their list and ids are final (as the paths
  /// are read) for the paths, the pools, the checks and the evaluations after them.
  TripTable tripIds{};
  /// `tripIds`' ids by row, for the readers below the rule tables; none where the table is
  /// not one of the ledger's trips (those readers then build each).
  std::vector<std::string_view> tripIdViews() const;
  /// The chains of the linking that set the trips' places as the checks start, for the
  /// review: nothing after it writes the trips.
  std::vector<Chain> chains{};
  std::vector<RoundTrip> openTokenTrips{};
  std::map<AssetID, double> currentPrices{};
  std::map<AssetID, TokenInfo> tokenInfos{};
  std::optional<PriceSnapshot> openTokenSnapshot{};

  // Made by the context reads.
  /// A made-up trader's readings that read only fields no context read writes, made side by
  /// side as the first context read starts, each taken by the read it belongs to.
  struct MadeUpAhead;
  std::shared_ptr<MadeUpAhead> madeUpAhead{};
  /// Makes `madeUpAhead` for a made-up trader, once the trips are built; nothing for any
  /// other trader.
  void makeReadingsAhead();
  /// Tells a made-up trader's source which of the paths it keeps the trips' pool tapes
  /// priced in their place, once the pool step has added them.
  void forgetReplacedPaths();
  /// A made-up trader's market hours, made ahead or now; the readings made ahead go with
  /// them, the last taken.
  std::map<MarketFamily, MarketHours> madeUpMarkets(const MadeUpReadings& sample);
  /// A made-up trader's readings keys, of the counted trips and of all of them, each worked
  /// out by the first reading that asks and handed to the others: once the trips are built,
  /// the steps of such a review write none of the fields a key covers (they add facts beside
  /// them, and fold in no mark price for a trader that is made up).
  std::optional<std::uint64_t> contextKey{};
  std::optional<std::uint64_t> tripsKey{};
  std::int64_t pathsPending{};
  std::int64_t poolsPending{};
  std::int64_t linePending{};
  /// Every failed try read, each held once: the attempts and the movements they were read
  /// from share them.
  std::vector<Boxed<Try>> tries{};
  std::vector<Boxed<Attempt>> attempts{};
  std::int64_t attemptsPending{};
  /// Creators of tokens by token address, and funders by creator (a made-up trader's are
  /// its source's own, shared).
  std::shared_ptr<const MadeUpReadings::Makers> makers{std::make_shared<const MadeUpReadings::Makers>()};
  /// The trips' linking to the `makers`, made as the sellers are read and kept for the
  /// known-sellers report: nothing after the sellers writes what it reads of the trips.
  std::unique_ptr<const KnownSellers::Linking> sellerLinking{};
  std::int64_t sellersPending{};
  BookReader::Read book{};
  std::map<std::string, TokenFacts> openFacts{};
  std::map<MarketFamily, MarketHours> regimes{};
  std::vector<Network> chainNetworks{};
  std::set<std::string> contracts{};
  /// The price book as the capital flows read it; it also prices the failed buys.
  PriceSnapshot capitalPrices{};
  std::optional<CapitalFlows> capital{};
  /// The EV report and trust's look-up of what it says of skipped trades, once made.
  Boxed<EVReport> ev{};
  Trust::SkippedLookup skippedEV{};
  bool evMade{false};

  // Made by the habit checks.
  ReviewStats stats{};
  std::vector<NetworkStats> byNetwork{};
  std::vector<Insight> checkInsights{};
  std::vector<Examined> examined{};
  std::vector<TypeStats> typeStats{};  ///< the trade types the checks found

 private:
  /// The pair's read line.
  ReviewProgress::Read& line(const std::string& key);
  /// A kept or fresh result put to use: older keys, the truncation warning, its movements
  /// (the reviewer's kept result held, its movements listed in place).
  void useResult(const Wallet& wallet, const Network& network, const std::string& key,
                 std::shared_ptr<const SourceResult> result);
  /// The wants the price book cannot answer, priced from the tokens' pools and stored.
  void priceFromPools(const std::vector<PriceWant>& wants, double granularity, std::optional<double> budget,
                      const ReadStop* stop);
};

}  // namespace qx
