#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Records/Bill.h"
#include "Records/RoundTrip.h"

namespace qx {

/// What the scored trips' network costs came to, and the trips whose gain the fees ate.
struct FeeReport {
  Bill bill{};                          ///< the scored trips' bills summed
  std::int64_t trades{};                ///< scored trips
  double invested{};                    ///< their cost of what was sold
  /// Scored trips whose gain before fees was above 0 and at most their fees, in order.
  std::vector<RoundTrip> eaten{};
  std::optional<double> eatenSize{};    ///< the median cost of what the eaten trips sold
  std::int64_t measured{};              ///< scored trips with a fill whose bill has an impact

  explicit FeeReport(const std::vector<RoundTrip>& trips);

  /// The costs as a share of what was invested; none when nothing was.
  std::optional<double> share() const;
};

}  // namespace qx
