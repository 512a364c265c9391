#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "Foundation/Boxed.h"
#include "Records/Attempt.h"
#include "Records/Try.h"

namespace qx {

struct RoundTrip;

/// Groups a trader's failed buy tries into attempts and links each round trip to the
/// attempt that preceded its first buy. Pure computations: no input, output or state.
namespace Attempts {

/// Seconds between two tries of one attempt at most, and between its last try and the buy
/// that lands it.
inline constexpr double gap = 120;

/// The attempts of the buy tries among `tries` (sells and tries without a token take no
/// part), each landed by the first buy of its token among `trips` that falls from its first
/// try to its last try plus `gap`. A buy closes a run of tries before the first try at or
/// after it, so that the tries after a buy that went through start a new attempt. Tries of
/// different wallets on one token group together. Ordered by start, then id. The attempts
/// share the tries given (none of which is empty); nothing of a try is copied.
/// `ids` are the trips' ids by their place in the list, as a review already holds them, so
/// that no id is built here again; where there is not one for each trip, each is built.
std::vector<Boxed<Attempt>> make(const std::vector<Boxed<Try>>& tries, const std::vector<RoundTrip>& trips,
                                 std::span<const std::string_view> ids = {});

/// Sets `tries` and `attempt` on every trip whose first buy an attempt landed on, and
/// `tries` = 0 on the covered trips that no attempt preceded. Trips without a buy, and trips
/// whose basis came from a transfer, stay as they are. A trip's `attempt` is the given one,
/// shared. `ids` are as `make`'s.
void addTries(std::vector<RoundTrip>& trips, const std::vector<Boxed<Attempt>>& attempts,
              const std::function<bool(const RoundTrip&)>& covered, std::span<const std::string_view> ids = {});

}  // namespace Attempts
}  // namespace qx
