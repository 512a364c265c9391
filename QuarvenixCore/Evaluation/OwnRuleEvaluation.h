#pragma once

#include <map>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "Records/RuleFile.h"
#include "Records/Trust.h"
#include "RuleBooks/OwnRules.h"

/// The trader's written rules judged like the built-in ones.
namespace qx::OwnRuleEvaluation {

/// Every rule of the file replayed over the trips of its network and judged. `seen` maps
/// a rule's text to when the trader first had it; a rule not seen before counts as
/// written `now`. `ev` is the review's expected-value report, handed to the trust grades.
OwnRules evaluate(const RuleFile& file, const std::vector<RoundTrip>& trips, const std::map<std::string, Date>& seen,
                  const Trust::SkippedLookup& ev, const Calendar& calendar, Date now);

}  // namespace qx::OwnRuleEvaluation
