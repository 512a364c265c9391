#pragma once

// How far the winning and losing trades moved along their price paths while they were open.

#include <optional>
#include <vector>

#include "Foundation/Network.h"
#include "Records/Excursions.h"

namespace qx {

struct RoundTrip;

namespace TripExcursions {

/// The summary of the counted trades on the network (all networks when none); absent
/// with fewer than 5 of them carrying a path.
std::optional<Excursions> run(const std::vector<RoundTrip>& trips, const std::optional<Network>& network);

}  // namespace TripExcursions
}  // namespace qx
