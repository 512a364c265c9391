#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Estimate.h"
#include "Records/Origin.h"

namespace qx {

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

  bool operator==(const SourceReport&) const = default;
};

}  // namespace qx
