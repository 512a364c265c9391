#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Habits/Checks.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/CapitalFlows.h"
#include "Records/CashFlow.h"
#include "Records/Insight.h"
#include "Records/RuleSpec.h"
#include "Records/Trust.h"

namespace qx {
struct RoundTrip;
}

// The reload habit: adding money shortly after a bad day or a stop, found over the tranches
// of the capital flows, with the pieces its tests pin one by one.
namespace qx::ReloadHabit {

/// The finding over the tranches of one build; marks the counted deposits among
/// `tranches` with their time since a trigger and whether they are reloads. None without
/// a counted deposit (a deposit not coming back from an earlier send).
std::optional<ReloadFinding> make(std::vector<Tranche>& tranches, const std::vector<RoundTrip>& trips,
                                  const std::vector<Date>& stopStarts, const Calendar& calendar, Date now);

/// The reload habit of the flows as a leak, when the finding suggests a rule.
std::optional<Insight> insight(const CapitalFlows& flows);
/// How far the suggested reload rule can be trusted, when the flows' finding has one.
std::optional<Trust> trust(const CapitalFlows& flows);
/// The deposits of the flows that broke an adopted reload wait, newest first.
std::vector<Tranche> depositsInWait(const CapitalFlows& flows, const AdoptedRule& rule,
                                    const std::vector<RoundTrip>& trips, const std::vector<Date>& stopStarts,
                                    const Calendar& calendar);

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
