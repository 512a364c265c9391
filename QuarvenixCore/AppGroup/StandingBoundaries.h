#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/ManualStop.h"
#include "Records/RoundTrip.h"
#include "Standings/Standing.h"

namespace qx::Standings {

/// The instants within `hours` after `now` at which the day's standing changes: each is one
/// second after a moment at which a rule's verdict may turn (a trade's open or close plus a
/// rule's window, an hour mark, the manual stop's end or a window counted from its start),
/// kept only where the standing then differs from the standing at the instant before it.
/// Ascending, each after `now` and not after the end of the horizon; empty for a horizon of
/// 0 hours or fewer. A pure function of its arguments.
std::vector<Date> boundaries(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                             const std::optional<ManualStop>& manual, int hours, const Calendar& calendar, Date now);

/// The seconds after a trade's open or close at which the rules may change their verdicts: 0,
/// and each rule's windows and limits (a written rule's duration literals, by size, its session
/// gaps and its sell-after time), equal ones once.
std::set<double> boundaryDelays(const std::vector<AdoptedRule>& rules);

/// What a boundary compares of a summary: the overall state and, per standing, its rule,
/// its state and its trips' ids; ends of waits and stops to the whole second. The lines and
/// gauges are left out.
std::string standingKey(const StandingSummary& summary);

}  // namespace qx::Standings
