#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/RoundTrip.h"

namespace qx {

/// The outcome of a random-day test: the mean daily result on on days less that on off
/// days, with its range found by inverting a test over 1,000 other schedules.
struct ExperimentResult {
  std::int64_t daysOn{};
  std::int64_t daysOff{};
  double difference{};
  double low{};
  double high{};
  /// Share of the counted trades opened on on days that kept the rule.
  std::optional<double> followed{};
  bool done{};

  bool excludesZero() const { return low > 0 || high < 0; }
  bool operator==(const ExperimentResult&) const = default;
};

namespace Experiments {

/// None without an experiment, or before the completed days hold both an on and an off day.
std::optional<ExperimentResult> result(const AdoptedRule& rule, const std::vector<RoundTrip>& trips,
                                       const Calendar& calendar, Date now);

}  // namespace Experiments
}  // namespace qx
