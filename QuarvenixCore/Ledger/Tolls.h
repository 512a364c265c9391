#pragma once

// The hidden costs of a fill's swap, measured on its pool's tape.

#include <cstddef>
#include <optional>

#include "Records/Toll.h"

namespace qx {

struct Fill;
struct PoolTape;

namespace Tolls {

/// The toll of a fill's swap at `position` in the tape's swaps (the caller keeps it within
/// them): the impact against the pool's reserves before the swap; a sandwich when a swap
/// the same way at most three positions before and one the other way, of nearly the same
/// size, at most three after, all in one block, made the trader lose a share between 0 and
/// 1; and the order the tape recorded for the transaction. None when the swap moved no
/// tokens, its reserves before it or its price are not positive, or the fill has no value.
std::optional<Toll> measure(std::size_t position, const Fill& fill, const PoolTape& tape);

}  // namespace Tolls
}  // namespace qx
