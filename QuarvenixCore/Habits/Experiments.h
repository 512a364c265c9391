#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/Experiment.h"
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

/// A test of `weeks` weeks of the rule `ruleID` from the start of the day of `start`,
/// seeded by the rule id and that instant's UTC calendar date, so the same rule and day
/// always draw the same schedule.
Experiment plan(int weeks, std::string_view ruleID, Date start, const Calendar& calendar);
/// `days` days drawn from `seed`: every weekday slot is on in half of its weeks (an odd
/// count gives the extra week to on or off at random).
std::vector<bool> schedule(std::size_t days, std::uint64_t seed);

/// None without an experiment, or before the completed days hold both an on and an off day.
std::optional<ExperimentResult> result(const AdoptedRule& rule, const std::vector<RoundTrip>& trips,
                                       const Calendar& calendar, Date now);

}  // namespace Experiments
}  // namespace qx
