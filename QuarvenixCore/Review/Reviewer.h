#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Foundation/Network.h"
#include "Foundation/ReadStop.h"
#include "Foundation/TokenLink.h"
#include "Foundation/Wallet.h"
#include "Market/KnownSellers.h"
#include "Paths/PricePaths.h"
#include "PreTrade/CheckNeeds.h"
#include "PreTrade/ProbeSchedule.h"
#include "Records/GateRequest.h"
#include "Records/LedgerPolicy.h"
#include "Records/Look.h"
#include "Records/PreTradeCheck.h"
#include "Records/Pulse.h"
#include "Records/Review.h"
#include "Records/ReviewProgress.h"
#include "Records/RoundTrip.h"
#include "Records/TokenFacts.h"
#include "Records/TxActivity.h"
#include "Records/WalletSuggestion.h"
#include "Reports/Controls.h"
#include "Reports/HoldMap.h"
#include "Sources/EVMNode.h"
#include "Sources/SourceResult.h"
#include "Sources/SourceStatus.h"
#include "Venues/Dune.h"

namespace qx {

class AttemptBook;
class BookReader;
class ControlBook;
class EVMCosts;
class PlaceInLine;
class PoolBook;
class PoolPrices;
class PriceBook;
class PriceTape;
class RegimeTape;
class SellerBook;
class TokenInfoBook;
struct DataSources;
struct Movement;
struct Population;

/// Where the review object's own outside reads go, and its clock (settings and test seams).
struct ReviewerSettings {
  /// The shared network session of the public nodes and the query service.
  std::shared_ptr<const HttpClient> session{HttpClient::shared()};
  /// The public JSON-RPC node of each EVM network.
  EVMPublicNodes nodes{};
  /// The query service's API root.
  std::string duneBase{Dune::defaultBase};
  /// The folder whose resources name the stored queries; none: the core's own resources.
  std::optional<std::filesystem::path> bundle{};
  const Clock* clock{&Clock::system()};
};

/// The review object: it holds every store and reader a review needs, runs whole reviews,
/// answers the quick questions other parts ask about one token, and keeps between runs
/// what makes the next run cheaper. Every process builds its own over the same cache
/// locations, so a satellite reads what the application cached.
///
/// Calls may come from several threads at once. The kept state is guarded by one mutex
/// that is never held across a collaborator call or a network read, so a quick read (facts,
/// a price, links) completes while a review run waits in a long read; an operation that
/// reads kept state before a collaborator call reads it afresh afterwards. The
/// collaborators guard themselves.
class Reviewer {
 public:
  /// What the light live check between reviews found.
  struct Update {
    /// Something new happened on a watched wallet (the caller then starts a quiet review).
    bool changed{};
    /// The failure text of the check; none when it succeeded.
    std::optional<std::string> error{};
    /// The oldest last-read time of the watched pairs; none when one was never read.
    std::optional<Date> current{};
    bool operator==(const Update&) const = default;
  };

  /// The three live figures of the execution card for a planned buy.
  struct CardReads {
    /// Effective number of separate bets of the open book now.
    std::optional<double> betsNow{};
    /// The same with the planned position added.
    std::optional<double> betsAfter{};
    /// Share of the sale value lost to price impact when selling the planned size again.
    std::optional<double> exitImpact{};
    bool operator==(const CardReads&) const = default;
  };

  /// The wallets suggested as the trader's own and the candidate list they were worked out
  /// for (reused while the candidates stay the same).
  struct Suggestions {
    std::vector<WalletSuggestion> candidates{};
    std::vector<WalletSuggestion> found{};
    bool operator==(const Suggestions&) const = default;
  };

  /// A pair's live balances and the newest transaction they were read at.
  struct Cash {
    std::optional<std::string> newest{};
    std::map<AssetID, double> held{};
    bool operator==(const Cash&) const = default;
  };

  /// The last population file read and what it gave (none when the read failed).
  struct PopulationRead {
    std::filesystem::path file{};
    std::shared_ptr<const Population> read{};
  };

  using LookWindow = PricePaths::RawWindow;
  using ControlProgress = std::function<void(const std::string&)>;

  /// The span of the first, shallow read of a long history, in seconds (30 days).
  static constexpr double firstLookWindow = 2'592'000;
  /// The shorter first span, in seconds (7 days).
  static constexpr double firstGlance = 604'800;
  /// The most counterparties one contract check asks about.
  static constexpr std::size_t contractQuestions = 20;
  /// The seconds a transaction request's own remote reads may take together.
  static constexpr double requestBudget = 1.5;
  /// The name of the stored control query among the resources.
  static constexpr std::string_view controlQuery = "ev_controls";

  /// Keeps the collaborators; the kept state starts empty and the population file is
  /// `population`. Without `book`, a book reader over live pool state of default readers
  /// is built; without `poolPrices`, a pool-price store over the data sources' readers
  /// whose facts file lies beside the price book's cache file (no file when the book has
  /// none; a missing or broken file gives an empty store). `tape` may be null.
  Reviewer(std::shared_ptr<const DataSources> sources, std::shared_ptr<PriceBook> prices,
           std::shared_ptr<PricePaths> paths, std::shared_ptr<PlaceInLine> lines, std::shared_ptr<PoolBook> pools,
           std::shared_ptr<AttemptBook> attempts, std::shared_ptr<SellerBook> sellers,
           std::shared_ptr<BookReader> book, std::shared_ptr<TokenInfoBook> tokens,
           std::shared_ptr<EVMCosts> evmCosts, std::shared_ptr<PriceTape> tape,
           std::optional<std::filesystem::path> population, std::shared_ptr<RegimeTape> regimes,
           std::shared_ptr<ControlBook> controls, std::shared_ptr<PoolPrices> poolPrices = nullptr,
           ReviewerSettings settings = {});
  ~Reviewer();

  Reviewer(const Reviewer&) = delete;
  Reviewer& operator=(const Reviewer&) = delete;

  /// The chain readers, for callers that check them themselves.
  const DataSources& sources() const { return *sources_; }

  // ---- Status, controls and housekeeping ---------------------------------------------

  /// The status of the reader that serves the network (the stand-in's when one is set).
  SourceStatus status(const Network& network) const;
  /// The stored control trades of the trips' control asks; asks without stored controls are
  /// left out. Reads nothing from the network. Shared: the sample's stand-in store hands the
  /// same asks what it made for them before.
  std::shared_ptr<const Controls::Answers> storedControls(const std::vector<RoundTrip>& trips) const;
  /// Runs the control query for the trips' unanswered asks; the number of asks answered.
  /// 0 without a stored control query or for the sample trader. Throws what the control
  /// book throws.
  std::int64_t pullControls(const std::vector<RoundTrip>& trips, const std::string& key, std::int64_t maxExecutions,
                            std::shared_ptr<const HttpClient> session, const ControlProgress& progress = {});
  /// The id of the stored control query; 0 or below when there is none.
  std::int64_t controlQueryID() const;
  /// Sets the reference-population file the next review compares the trader with.
  void compare(std::optional<std::filesystem::path> file);
  /// Drops what was learnt about the trader's wallets; keeps supply misses, the population
  /// and every collaborator's caches.
  void forget();
  /// The price paths' raw samples of the windows, unchanged.
  std::map<std::string, std::vector<PricePath::Sample>> lookSamples(const std::vector<LookWindow>& windows,
                                                                    double budget);
  /// The counterparties known to be contracts, after asking about up to 20 new senders of
  /// cash receipts on EVM networks (newest first) when `ask` is set; `cancel` ends the asking.
  std::set<std::string> contractChecks(const std::vector<TxActivity>& activities, const std::set<std::string>& own,
                                       bool ask, std::stop_token cancel = {});

  // ---- Live cash and the light refresh between reviews --------------------------------

  /// The native coin and stablecoins the wallet holds now on the network, read live through
  /// this object's own EVM and Solana readers (`LiveCash::read`; never the stand-in); none
  /// for Hyperliquid, the venues and any failed request. Never throws.
  std::optional<std::map<AssetID, double>> readCash(const std::string& address, const Network& network,
                                                    const std::vector<Movement>& movements,
                                                    std::stop_token stop = {}) const;
  /// The cheap look for new activity between reviews: probes each fully read pair of the
  /// wallets that is due for its newest transaction id and catches changed pairs up into
  /// the kept reads. Never throws: failures end up in `error`, and `current` is the oldest
  /// read mark of the available pairs (none when one has none). Times come from `now` only.
  Update update(const std::vector<Wallet>& wallets, Date now);
  /// Keeps a pair's read result and read mark as a review's wallet read leaves them; tests
  /// of the light refresh seed the kept reads with it.
  void keepRead(const Network& network, const std::string& address, SourceResult result, std::optional<Date> readAt);

  // ---- Quick reads about one token ---------------------------------------------------

  /// The current USD price; none when the price book has none or fails.
  std::optional<double> price(const AssetID& asset);
  /// The token a link names: a token link unchanged, a pool link's base token, or none.
  std::optional<AssetID> resolve(const TokenLink& link);
  /// How many of the trader's losing tokens the Solana token's creator or funder touched;
  /// none without the known-seller sets, off Solana or without a creator.
  std::optional<std::int64_t> links(const AssetID& asset, const std::optional<KnownSellers::Live>& known);
  /// A wallet's transaction request from the browser (its raw JSON bytes) as a gate
  /// request, read within 1.5 seconds; none for a request that cannot be read.
  std::optional<GateRequest> read(std::string_view request);
  /// What the pre-trade check needs of the token, as far as `needs` asks; never throws.
  TokenFacts facts(const AssetID& asset, const PreTrade::Needs& needs);
  /// The execution card's live figures for a planned buy of `usd` dollars; never throws.
  CardReads cardReads(const AssetID& asset, double usd, std::optional<double> price,
                      const std::vector<RoundTrip>& trips, const std::vector<Wallet>& wallets, Date now);

  /// Remembers tokens whose supply read gave no number, so this object never asks again
  /// (the review run's supplies step).
  void noteSupplyMisses(const std::set<AssetID>& assets);

  // ---- The review run -----------------------------------------------------------------

  /// What one review run is asked for, besides the wallets.
  struct Request {
    /// The ledger policy; its left-out tokens never become transactions.
    LedgerPolicy policy{};
    /// Seconds of the price-path read; 0 makes a quick run whose long reads answer from
    /// their caches.
    double pathBudget{};
    /// How far back histories are read; none: the whole history.
    std::optional<Date> since{};
    /// When the trader's stops began, for the capital flows.
    std::vector<Date> stopStarts{};
    /// Once set, every long read after the wallet reads ends with what it has.
    std::shared_ptr<ReadStop> stop{};
    /// The run's clock.
    Date now{};
    /// The followed rules watch the wallets around an entry: the rooms keep their budget in
    /// a quick run.
    bool watchRooms{};
    /// The followed rules watch live prices: the open book keeps its budget in a quick run.
    bool watchBook{};
    std::vector<Look> looks{};
    std::vector<Pulse> pulses{};
    /// Hours slept by day key.
    std::map<std::string, double> nights{};
  };

  /// One review of the wallets on every network they list, from the reads (or what was kept
  /// of earlier ones) to the finished value. Throws the first read failure when no pair
  /// could be read or served, a past or needed current price failure, and a cancellation
  /// through `cancel` (TransportError, cancelled); never for a single unreadable pair.
  /// A cancelled run (also one cancelled before the call) never returns a review: it ends
  /// at its next step (a read, a stage, a pool pricing, a report of the last stage) with
  /// the cancellation, leaves no worker running and writes no cache file after it; a read
  /// cut short by it keeps in memory what it found. `progress` may be called from any thread.
  Review review(const std::vector<Wallet>& wallets, const Request& request,
                const ReviewProgress::Handler& progress = {}, std::stop_token cancel = {});

  /// A copy of the kept state that tests and reports look at.
  std::set<AssetID> supplyMissesNow() const;
  std::map<std::string, bool> contractsNow() const;
  std::optional<std::filesystem::path> populationFileNow() const;
  const std::shared_ptr<PoolPrices>& poolPriceStore() const { return poolPrices_; }

 private:
  friend class ReviewRun;

  /// The sample trader's stand-in is set.
  bool showsSample() const;

  ReviewerSettings settings_{};

  // Collaborators: set when built, never replaced.
  std::shared_ptr<const DataSources> sources_{};
  std::shared_ptr<PriceBook> prices_{};
  std::shared_ptr<RegimeTape> regimes_{};
  std::shared_ptr<PricePaths> paths_{};
  std::shared_ptr<PlaceInLine> lines_{};
  std::shared_ptr<PoolBook> pools_{};
  std::shared_ptr<AttemptBook> attempts_{};
  std::shared_ptr<SellerBook> sellers_{};
  std::shared_ptr<BookReader> book_{};
  std::shared_ptr<TokenInfoBook> tokens_{};
  std::shared_ptr<PoolPrices> poolPrices_{};
  std::shared_ptr<ControlBook> controls_{};

  // Kept state, guarded by `state_`; collaborators sit between them in the order of the
  // object's model. Keys of the maps by pair are a network id, "|", a wallet address.
  mutable std::mutex state_;
  /// Tokens whose supply read gave no number; never asked again; only grows.
  std::set<AssetID> supplyMisses_{};
  std::shared_ptr<EVMCosts> evmCosts_{};
  std::shared_ptr<PriceTape> tape_{};
  /// The last read of each pair, never changed once kept: a run holds on to the reads it
  /// uses and reads their movements in place while a newer read replaces one here.
  std::map<std::string, std::shared_ptr<const SourceResult>> history_{};
  /// For a pair whose older history is still unread: the `since` of the read that left it.
  std::map<std::string, Date> firstLooks_{};
  std::optional<Suggestions> suggestions_{};
  /// When the last successful read of each pair began.
  std::map<std::string, Date> readAt_{};
  ProbeSchedule probes_{};
  /// The failure text of each pair's last live check.
  std::map<std::string, std::string> failures_{};
  std::map<std::string, Cash> cash_{};
  /// Counterparties asked whether they are contracts, with the answer.
  std::map<std::string, bool> contracts_{};
  std::optional<std::filesystem::path> populationFile_{};
  std::optional<PopulationRead> population_{};

  /// The hold report's reads of the last review (guards itself).
  HoldMap::KeptReads holdReads_{};
};

}  // namespace qx
