#pragma once

// Small trips for the rule evaluation suites.

#include <string>
#include <vector>

#include "../Habits/CheckTrips.h"
#include "Foundation/Network.h"
#include "Records/Insight.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Rules/RuleChecker.h"

namespace qx::test {

constexpr Date kStart = kMonday;

/// A counted closed trip of `token` opened at `open`, held `hold` seconds, bought for
/// `cost` and closed with `result` (no fees, no price path).
inline RoundTrip closed(const std::string& token, Date open, double hold, double result, double cost = 100,
                        const Network& network = Network::base()) {
  return closedTrip(token, open, hold, result, cost, network);
}

/// A finding that proposes `spec`, with its replay over `trips` when it has one.
inline Insight findingOf(const std::string& id, const RuleSpec& spec, const std::vector<RoundTrip>& trips,
                         const std::optional<Network>& network = std::nullopt, Date now = kStart + 400 * kDay) {
  Insight insight;
  insight.id = id;
  insight.kind = Insight::Kind::leak;
  insight.title = id;
  insight.network = network;
  insight.spec = spec;
  insight.replay = RuleChecker::replay(spec, tripsOn(trips, network), Calendar::utc(), now);
  return insight;
}

}  // namespace qx::test
