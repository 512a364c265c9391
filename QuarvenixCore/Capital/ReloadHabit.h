#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Habits/Checks.h"
#include "Records/RuleSpec.h"

// The pieces of the reload finding that its tests pin one by one.
namespace qx::ReloadHabit {

/// Deposits' (hours since their trigger, first-week result in USD).
using Pairs = std::vector<std::pair<double, double>>;

/// The wait, among 6, 12, 24, 48, 72 and 168 hours, within which deposits did worst in their
/// first week; none when no window has 5 deposits on each side losing more inside.
std::optional<Checks::Threshold> windowSearch(const Pairs& pairs);

/// Shuffles in place, each position swapped with a later one by an exactly uniform draw.
void shuffle(std::vector<double>& values, SplitMix64& generator);

/// How many of 1,000 seeded shuffles of the results find a window that lost at least as
/// much as `inside`, the real window's loss.
std::int64_t shuffleCount(const Pairs& pairs, double inside);

/// The share of shuffles at least as bad, counting the real arrangement: (count + 1) / 1,001.
double chanceOf(std::int64_t count);

/// The reload-wait rule a finding suggests: only for a winning window, a typical bad day
/// and a chance below 0.1.
std::optional<RuleSpec> suggestedRule(const std::optional<Checks::Threshold>& won, const std::optional<double>& loss,
                                      const std::optional<double>& chance);

}  // namespace qx::ReloadHabit
