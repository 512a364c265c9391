#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Records/BookReport.h"
#include "Records/PricePath.h"
#include "Records/Realizable.h"
#include "Records/TokenInfo.h"

namespace qx {

class PoolNow;
class PriceBook;
class PriceTape;
class ReadStop;
class SolanaSource;
struct RoundTrip;

/// The live reads of the trader's open book: what each open position could really be sold
/// for now through its pool, and for each token held its prices over the last week and the
/// last day and, on Solana, the wallets that hold most of its supply. What it read stays in
/// memory, so the next review and the checks before a buy reuse what is still fresh; it
/// reads only while a time budget lasts and the review's stop flag is not set.
///
/// Safe to call from several threads: one lock guards the caches and is let go around every
/// read, so a check's `refresh` may run while a review's `load` reads; both read the caches
/// afresh after each read. Nothing here throws: a failed read is no read.
class BookReader {
 public:
  /// What one `load` (or `cached`) gives: sale values by trip id, and the week's samples,
  /// the day's samples and the top holders by token.
  struct Read {
    std::map<std::string, Realizable> realizable{};
    BookReport::Samples series{};
    BookReport::Samples recent{};
    BookReport::HolderAmounts holders{};
  };

  using Texts = std::set<std::string, std::less<>>;

  static constexpr double budget = 20;    ///< seconds the review gives one `load`
  static constexpr std::size_t most = 20;  ///< open positions one `load` reads and returns

  // Windows, steps and ages of the token caches, in seconds.
  static constexpr double seriesWindow = 604'800;
  static constexpr double seriesStep = 3'600;
  static constexpr double seriesStale = 3'600;
  static constexpr double seriesKept = 86'400;
  static constexpr double recentWindow = 86'400;
  static constexpr double recentStep = 900;
  static constexpr double recentStale = 900;
  static constexpr double recentKept = 3'600;
  static constexpr double holdersStale = 1'800;
  static constexpr double holdersKept = 86'400;
  static constexpr double holdersTimeout = 4;
  /// How old a sale value may be, and how far its quantity may lie from the held one.
  static constexpr double saleKept = 86'400;
  static constexpr double saleQtyTolerance = 0.001;
  /// A sale worth less than this share of its value at the mid price is marked at the sale.
  static constexpr double markAtSaleBelow = 0.001;

  /// A reader over the live pool reader. `clock` gives the current time of the exit-impact
  /// read; `monotonic` measures budgets (none: the steady clock).
  explicit BookReader(std::shared_ptr<PoolNow> pools, const Clock& clock = Clock::system(),
                      const Clock* monotonic = nullptr);

  BookReader(const BookReader&) = delete;
  BookReader& operator=(const BookReader&) = delete;

  /// Reads the open book of `trips`: the 20 most recently opened open positions in a token
  /// that is neither a network's coin nor a dollar, first each one's sale value (a quote of
  /// the whole held quantity, valued with `usd`'s price of the pool's cash), then the week's
  /// and the day's prices of their tokens and the holders of their Solana tokens, each read
  /// only when its cache is stale and only while `budgetSeconds` lasts and `stop` is unset.
  /// The caches then keep only the chosen positions and their tokens, and the result is
  /// what they hold within the age limits.
  Read load(const std::vector<RoundTrip>& trips, const std::map<AssetID, TokenInfo>& info,
            const std::map<AssetID, double>& usd, const PriceBook& prices, const PriceTape* tape,
            const SolanaSource& solana, const Texts& own, double budgetSeconds, const ReadStop* stop, Date now);

  /// Brings the three token caches of one token up to date, whatever the budget.
  void refresh(const AssetID& asset, const PriceBook& prices, const PriceTape* tape, const SolanaSource& solana,
               const Texts& own, Date now);

  /// Every cached token entry, whatever its age; no sale values.
  Read cached() const;
  /// The sale values kept, by trip id.
  std::map<std::string, Realizable> sales() const;

  /// The effective number of separate bets of the open book now, and after a buy of `usd`
  /// dollars of `adding`, after refreshing what is kept of that token.
  std::pair<std::optional<double>, std::optional<double>> bets(const AssetID& adding, double usd,
                                                               const std::vector<RoundTrip>& trips,
                                                               const PriceBook& prices, const PriceTape* tape,
                                                               const SolanaSource& solana, const Texts& own, Date now);

  /// The share of a sale's value at the pool's mid price lost to price impact and fee if
  /// `usd` dollars of the token were sold into its pool now, never below 0. None without a
  /// positive price, for a quantity that is not a positive finite number, or without a quote.
  std::optional<double> exitImpact(const AssetID& asset, double usd, std::optional<double> price,
                                   const std::vector<TokenInfo::Pool>& pools);

  /// The trial position of `bets`: one unit of the token marked at the buy's dollars.
  static RoundTrip trialPosition(const AssetID& asset, double usd, Date now);

 private:
  template <typename T>
  struct Stamped {
    Date at{};
    T value{};
  };
  using SampleCache = std::map<AssetID, Stamped<std::vector<PricePath::Sample>>>;

  enum class Window { series, recent };

  double monotonicNow() const;
  /// One token's samples of one window, read when the entry is stale.
  void readSamples(Window window, const AssetID& asset, const PriceBook& prices, const PriceTape* tape, Date now);
  /// One Solana token's holders, read when the entry is stale.
  void readHolders(const AssetID& asset, const SolanaSource& solana, const Texts& own, Date now);
  /// The sale value of one position; nothing when it cannot be quoted or valued.
  void readSale(const RoundTrip& trip, const std::map<AssetID, TokenInfo>& info, const std::map<AssetID, double>& usd,
                const Texts& own, Date now);

  std::shared_ptr<PoolNow> pools_;
  const Clock* clock_;
  const Clock* monotonic_;

  mutable std::mutex mutex_;
  std::map<std::string, Realizable> sales_;
  SampleCache series_;
  SampleCache recent_;
  std::map<AssetID, Stamped<std::map<std::string, double>>> holders_;
};

}  // namespace qx
