#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/ManualStop.h"
#include "Records/PreTradeCheck.h"
#include "Records/RoundTrip.h"
#include "Records/TokenFacts.h"

// The pre-trade check: may the trader buy this token now, and how much? Pure, reentrant and
// without errors: a fact a rule needs and lacks makes that rule's line unknown.
namespace qx::PreTrade {

/// The token's facts against every adopted rule on its network (or on none): a verdict
/// (the manual stop, then a no, then the latest wait, else allowed), a headline and one line
/// per rule that takes part, ordered no, wait, limit, unknown, plan, ok (ties keep the
/// rules' order).
PreTradeCheck check(const TokenFacts& facts, const std::vector<AdoptedRule>& rules,
                    const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now,
                    const std::optional<ManualStop>& manual);

/// One adopted rule's line for the buy: the off-day frame, then the kind's line (from the
/// rule's standing for the kinds judged by one). `token` is the name the check shows.
PreTradeCheck::Line ruleLine(const AdoptedRule& rule, Date now, const Calendar& calendar,
                             const std::vector<RoundTrip>& trips, const std::optional<ManualStop>& manual,
                             const TokenFacts& facts, const std::string& token);

}  // namespace qx::PreTrade
