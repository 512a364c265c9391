#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/AdoptedRule.h"
#include "Records/ManualStop.h"
#include "Records/RoundTrip.h"
#include "Records/TokenFacts.h"

// What the execution card says of a buy from the adopted rules alone, with nothing read
// from the network: the largest size they allow now and the exits they will call for.
namespace qx::PreTrade {

/// The smallest size cap, in USD, among the rules on the token's network whose buy rule
/// applies now (its condition holds at a probe for the token): a maximum size, or a share
/// of the usual size when that is known. None when no rule caps the size.
std::optional<double> allowedSize(const std::vector<AdoptedRule>& rules, const TokenFacts& token,
                                  const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now,
                                  const std::optional<ManualStop>& manual);

/// One short phrase per rule on `network` that will sell the position ("sell after 45
/// minutes", "stop −15%", "target +50%", "trail 20% after +40%"), or the name of a hold,
/// room-left or buy-again rule that has no sell action; in the rules' order.
std::vector<std::string> exitGuards(const std::vector<AdoptedRule>& rules, const Network& network);

}  // namespace qx::PreTrade
