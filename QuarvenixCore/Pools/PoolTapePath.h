#pragma once

// A trip's price path as its own pool's tape priced it.

#include <optional>

#include "Records/PoolTape.h"
#include "Records/PricePath.h"

namespace qx {

struct RoundTrip;

namespace PoolTapePath {

/// The trip's price path as its own pool priced it, scaled to the trader's buy price and
/// ending at the trip's realised return; none unless the tape's own swaps agree with the
/// trip's fills (within a factor of e^0.2) and, on an incomplete tape, the samples leave
/// no gap longer than a third of the hold.
std::optional<PricePath> path(const PoolTape& tape, const RoundTrip& trip);
/// The same from the trip's own swaps on the tape, `tape.own(trip)`, worked out before.
std::optional<PricePath> path(const PoolTape& tape, const RoundTrip& trip, const PoolTape::Own& mine);

}  // namespace PoolTapePath
}  // namespace qx
