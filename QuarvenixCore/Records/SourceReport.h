#pragma once
// layer: shared record

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Estimate.h"
#include "Records/Look.h"
#include "Records/Origin.h"

namespace qx {

struct RoundTrip;

/// How the trades from each place where the trader first saw a token did, each source
/// against all the others. Rebuilt with every review.
struct SourceReport {
  /// The trades of one source.
  struct Row {
    Origin origin{};                  ///< the origin of its first trade
    std::vector<std::string> trips{};  ///< trip ids, in the order the trips were given
    std::int64_t wins{};              ///< trades with a result above 0
    double pnl{};                     ///< the trades' realised results added, in USD
    /// How much better (or worse) a trade from this source did than one from any other
    /// source, with its resampled range; none unless both sides have 5 trades or more.
    std::optional<Estimate> gap{};

    /// The origin's key.
    std::string id() const { return origin.key(); }
    /// `pnl` per trade.
    double mean() const { return trips.empty() ? 0 : pnl / static_cast<double>(trips.size()); }

    bool operator==(const Row&) const = default;
  };

  /// One row per source, the source that lost most first (equal results by key).
  std::vector<Row> rows{};
  /// Counted trades without an origin.
  std::int64_t unknown{};

  /// The report over the counted trades among `trips`; none when none of them has an origin.
  static std::optional<SourceReport> make(const std::vector<RoundTrip>& trips);

  bool operator==(const SourceReport&) const = default;
};

/// Where traded tokens came to the trader's attention.
namespace Sources {

/// How long before a buy a look may lie and still count as the buy's origin, in seconds.
inline constexpr double lead = 86400;

/// Marks every trip with the origin of the earliest look of its token from a day before
/// its first buy to a minute after it. A trip whose token has looks but none in that
/// window loses its origin; a trip whose token has no looks, or whose basis came in by a
/// transfer, keeps its own. Looks whose origin is the chain count for nothing.
void addOrigins(std::vector<RoundTrip>& trips, const std::vector<Look>& looks);

}  // namespace Sources
}  // namespace qx
