#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Estimate.h"
#include "Records/Insight.h"
#include "Records/RoundTrip.h"
#include "Records/Split.h"

namespace qx {

/// The splits of a review's scored trips summed part by part, with a range for each part
/// over the days the trips closed, and the part that cost the trader most when its whole
/// range lies below zero.
struct SplitReport {
  std::int64_t trades{};  ///< scored trips that have a split
  std::int64_t of{};      ///< scored trips
  std::map<Split::Part, double> parts{};  ///< every part, summed over the split trips
  /// Each part's resampled range; empty when the split trips closed on fewer than two days.
  std::map<Split::Part, Estimate> ranges{};
  /// The ids of the split trips whose own worst part each part is, in trip order; parts
  /// that are no trip's worst have no entry.
  std::map<Split::Part, std::vector<std::string>> worstIn{};
  double total{};  ///< the split trips' realised result

  /// The report of the trips' splits with days in `calendar`; none with fewer than 10.
  static std::optional<SplitReport> make(const std::vector<RoundTrip>& trips, const Calendar& calendar);

  /// The part with the lowest sum, when its range lies wholly below zero.
  std::optional<Split::Part> worst() const;
  /// The finding that names the worst part.
  std::optional<Insight> insight() const;

  bool operator==(const SplitReport&) const = default;
};

}  // namespace qx
