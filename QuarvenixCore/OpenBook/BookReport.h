#pragma once
// layer: shared record

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Date.h"
#include "Paths/PricePath.h"
#include "Pools/PoolState.h"

namespace qx {

struct RoundTrip;

/// The open book: which open positions are in effect one bet, and the book as it stood at a
/// past moment.
struct BookReport {
  /// Returns by time bucket: bucket b covers the times t (seconds since 1970) with
  /// ⌈t ÷ step⌉ = b; its return is its price against the price of bucket b − 1.
  using Returns = std::map<std::int64_t, double>;
  /// The addresses of a token's largest holders.
  using Holders = std::set<std::string>;

  /// Seconds of the window and step of hourly returns, and of quarter-hour returns.
  static constexpr double week = 604'800;
  static constexpr double hour = 3'600;
  static constexpr double day = 86'400;
  static constexpr double quarterHour = 900;

  /// How much of the book moves as one.
  struct Overlap {
    /// The number of separate bets; none when too much of the book could not be compared.
    std::optional<double> effectiveBets{};
    /// The largest share of the book that moves as one; none with `effectiveBets`' reason.
    std::optional<double> maxOverlap{};
    /// Groups of two or more entry places, members ascending, groups by their first member.
    std::vector<std::vector<std::int64_t>> clusters{};
    std::int64_t pairsKnown{};  ///< pairs whose link could be worked out
    std::int64_t pairs{};       ///< n × (n − 1) ÷ 2

    bool operator==(const Overlap&) const = default;
  };

  /// The samples' returns per bucket of `step` seconds, over the samples priced above 0
  /// that lie later than `from` − `step` and not later than `to`; a later sample of a bucket
  /// replaces an earlier one. Empty for a step that is not a positive number.
  static Returns returns(const std::vector<PricePath::Sample>& samples, Date from, Date to, double step);

  /// The correlation of two return series over their common buckets, in [0, 1] (a negative
  /// one counts as 0); none with fewer than 48 common buckets or a series that hardly moves.
  static std::optional<double> correlation(const Returns& a, const Returns& b);

  /// The shared holders of two sets over all holders of both; 0 when both are empty.
  static double sharedHolders(const Holders& a, const Holders& b);

  /// The pair pass over n entries, one element per entry in each list (all of length n):
  /// weights, hourly and quarter-hour returns and holder sets, each signal may be absent.
  /// A pair links by its hourly correlation, else its quarter-hour one, and by its shared
  /// holders, taking the larger; pairs linked at 0.5 or more share a cluster. Both figures
  /// are withheld when unknown pairs carry more than a fifth of the pair weight.
  static Overlap overlap(const std::vector<double>& weights, const std::vector<std::optional<Returns>>& hourly,
                         const std::vector<std::optional<Returns>>& recent, const std::vector<std::optional<Holders>>& holders);
  /// The same pass with hourly returns alone: a pair is unknown exactly when its hourly
  /// correlation is.
  static Overlap overlap(const std::vector<double>& weights, const std::vector<Returns>& hourly);

  /// A position as it stood at a moment, rebuilt from its trip's own record with no live
  /// read. Lives for one probe of the fact book.
  struct Past {
    double held{};  ///< tokens held at the moment; always above 0
    double cost{};  ///< USD: the held tokens at the trip's average buy price so far
    /// The trip's pool as its recorded tape last saw it at or before the moment.
    std::optional<PoolState> pool{};
    /// Hourly returns of the trip's price path over the week before the moment.
    Returns returns{};

    /// The position from the trip's fills strictly before `at`; none when nothing is held
    /// or nothing was bought.
    static std::optional<Past> make(const RoundTrip& trip, Date at);
    /// The share a sale of each position into its pool would lose, averaged by cost over
    /// the positions with a pool; 0 for no positions; none when the pools cover less than
    /// 80 % of the book's cost.
    static std::optional<double> haircut(const std::vector<Past>& positions);
    /// (effective bets, largest overlap) of the positions weighted by cost, from their
    /// hourly returns; (0, 0) for no positions; none when either figure is withheld.
    static std::optional<std::pair<double, double>> overlap(const std::vector<Past>& positions);
    /// The fee a rebuilt pool of this kind charges on a sale.
    static double fee(PoolState::Kind kind);

    bool operator==(const Past&) const = default;
  };
};

}  // namespace qx
