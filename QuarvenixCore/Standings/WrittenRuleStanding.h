#pragma once

#include <optional>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/ManualStop.h"
#include "Records/RoundTrip.h"
#include "Records/RuleProgram.h"
#include "Standings/Standing.h"

namespace qx::Standings {

/// The standing of an adopted written rule at `now`: a deposit rule of the reload shape
/// stands as the built-in reload wait, a rule that sells looks at the open positions
/// (`open`, in the order given), and any other rule judges the next buy. `trips` are the
/// rule's trips in scope.
KindStanding writtenRuleStanding(const RuleProgram& program, const AdoptedRule& rule,
                                 const std::vector<RoundTrip>& trips, const std::vector<RoundTrip>& open,
                                 const Calendar& calendar, Date now, const std::optional<ManualStop>& manual);

}  // namespace qx::Standings
