#pragma once

#include <cstddef>
#include <span>

#include "Foundation/LaneWidth.h"
#include "Foundation/SplitMix64.h"

namespace qx::Stats {

/// `Stats::shuffle` of numbers, the same swaps from the same draws and the generator left
/// where it leaves it, with the draws made a batch at a time ahead of the swaps (eight
/// lanes at once where the processor has 64-bit lane arithmetic): a long shuffle repeated a
/// thousand times spends most of its time drawing.
void shuffleInBatches(std::span<double> items, SplitMix64& generator, LaneWidth width = LaneWidth::widest);
/// The same shuffle, the shuffled numbers also dealt out to places of a longer list: the
/// number that ends at place k is written to `into[places[k]]` (`places` as long as `items`,
/// each below `into`'s length), as it comes to rest rather than in a pass of its own.
void shuffleInBatches(std::span<double> items, SplitMix64& generator, std::span<double> into,
                      std::span<const std::size_t> places, LaneWidth width = LaneWidth::widest);

/// The generator moved on as `shuffleInBatches` of `count` numbers moves it, with nothing to
/// swap: for a shuffle drawn only so that the draws after it come out the same.
void drawShuffle(std::size_t count, SplitMix64& generator, LaneWidth width = LaneWidth::widest);

}  // namespace qx::Stats
