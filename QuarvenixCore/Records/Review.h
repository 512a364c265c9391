#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Boxed.h"
#include "Foundation/Date.h"
#include "Foundation/Estimate.h"
#include "Foundation/Network.h"
#include "Records/Excursions.h"
#include "Records/FactReadings.h"
#include "Records/HoldReport.h"
#include "Records/Insight.h"
#include "Records/LedgerPolicy.h"
#include "Records/MarketFamily.h"
#include "Records/OrderFills.h"
#include "Records/Regime.h"
#include "Records/ReviewStats.h"
#include "Records/RoundTrip.h"
#include "Records/SkippedTx.h"
#include "Records/SourceError.h"
#include "Records/TradeType.h"
#include "Records/Trust.h"

namespace qx {

// The reports and records of later stages that a review carries. Their subsystems define
// them; until they do, the review holds them in empty boxes.
struct AttemptReport;
struct BookReport;
struct CapitalFlows;
struct Chain;
struct CoinBenchmark;
struct EVReport;
struct Examined;
struct KnownSellers;
struct People;
struct Sensitivity;
struct SourceReport;
struct SplitReport;
struct StateReport;
struct TokenFacts;
struct TollReport;
struct Validation;
struct WalletSuggestion;

/// Everything one review run found for a set of wallets; built once per run and never
/// changed, a newer run replaces it whole. Lists and maps a stage did not reach stay
/// empty, reports absent; the pending counts tell what a later run still has to read.
struct Review {
  /// A wallet and network pair whose reading failed in this run.
  struct Unread {
    std::string wallet{};   ///< the wallet's title
    std::string address{};
    Network network{};
    SourceError::Cause cause{SourceError::Cause::other};
    std::string why{};      ///< the reader's failure sentence

    /// The network's id, "|", the address.
    std::string id() const;
    bool operator==(const Unread&) const = default;  // a network compares by its id
  };

  /// A part of a review that needs the network and only adds to the trades read (their own
  /// amounts, in dollars or their quote, need none); a run on a computer that is offline
  /// leaves it out and says so, and the next run with a network reads it.
  enum class Waiting {
    /// The coins a fill was paid in or paid its fee in: such fills are unpriced.
    coinPrices,
    /// Today's prices of the open positions: they stay unpriced.
    currentPrices,
    /// The prices around each trade, market facts, token facts and regimes.
    marketContext,
  };

  /// Marks a run that read only the recent end of at least one long history.
  struct FirstLook {
    Date since{};                 ///< the latest start of those recent ends
    std::int64_t olderUnread{};   ///< older transactions still unread, over those wallets
    bool operator==(const FirstLook&) const = default;
  };

  std::vector<RoundTrip> trips{};
  ReviewStats stats{};
  /// One entry per network in catalogue order when the trips span two or more.
  std::vector<NetworkStats> byNetwork{};
  std::vector<Insight> insights{};
  std::vector<std::string> warnings{};
  LedgerPolicy policy{};
  Date generatedAt{};
  Boxed<std::vector<CoinBenchmark>> benchmarks{};
  Boxed<std::vector<WalletSuggestion>> suggestedWallets{};
  Boxed<Validation> validation{};
  Boxed<std::map<std::string, Sensitivity>> sensitivity{};
  Boxed<std::vector<Examined>> examined{};
  /// One per network of `byNetwork`, or one over all networks; scopes without a result
  /// are left out.
  std::vector<Excursions> excursions{};
  std::map<std::string, Trust> trust{};
  std::map<std::string, Estimate> ranges{};
  std::vector<OrderFills::Order> orders{};
  std::int64_t pathsPending{};
  Boxed<CapitalFlows> capital{};
  std::int64_t linePending{};
  Boxed<TollReport> toll{};
  Boxed<SplitReport> split{};
  Boxed<HoldReport> holds{};
  Boxed<EVReport> ev{};
  Boxed<std::vector<TypeStats>> byType{};
  std::int64_t poolsPending{};
  Boxed<SourceReport> sources{};
  Boxed<KnownSellers> knownSellers{};
  std::int64_t sellersPending{};
  Boxed<BookReport> book{};
  std::map<AssetID, double> topHolders{};
  Boxed<std::vector<Chain>> chains{};
  Boxed<StateReport> state{};
  std::map<MarketFamily, Regime> regimes{};
  Boxed<std::map<std::string, TokenFacts>> openFacts{};
  Boxed<AttemptReport> attempts{};
  std::int64_t attemptsPending{};
  Boxed<People> people{};
  std::optional<Date> readAt{};
  std::optional<FirstLook> firstLook{};
  std::vector<Unread> unread{};
  /// What this run left out because the computer was offline, each once, in the order of
  /// `Waiting`; empty when nothing waits for the network.
  std::vector<Waiting> waiting{};
  std::vector<SkippedTx> skipped{};

  /// The market readings a fact book needs at the review's time: the regimes read at
  /// `generatedAt` with no trader values, under the open book's own readings when there is
  /// a book; none without regimes and without a book.
  std::optional<FactReadings> readings() const;

  /// "This initial scan only covers your last <days> days. …", in the trader's language.
  static std::string firstLookWarning(std::int64_t days);
  /// "<count> multi-asset transactions (LP moves, batched swaps) aren't included."
  static std::string skippedWarning(std::int64_t count);
};

}  // namespace qx
