#pragma once

// A trip's result split into what the token choice, the entry, the exit, the size and the
// swaps' costs each made or took, replayed against its pool tape.

#include <optional>

#include "Records/PoolTape.h"
#include "Records/Split.h"

namespace qx {

struct RoundTrip;

namespace Splits {

/// The split of a scored trip with one buy and one sale, replayed against its pool tape
/// with the usual size `usualSize` (USD) and the usual hold `usualHold` (seconds); none
/// when the tape lacks what the replay needs.
std::optional<Split> of(const RoundTrip& trip, double usualSize, double usualHold);
/// The same from the trip's own swaps on its tape, `trip.tape->own(trip)`, worked out before.
std::optional<Split> of(const RoundTrip& trip, double usualSize, double usualHold, const PoolTape::Own& mine);

}  // namespace Splits
}  // namespace qx
