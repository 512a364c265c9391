#pragma once

#include <cstdint>

#include "Foundation/SplitMix64.h"

namespace qx {

/// A uniform whole number below `bound` by multiply-and-reject: the high half of the
/// 128-bit product of a draw and the bound, drawing again while the low half falls below
/// (2^64 − bound) mod bound, the stretch that would favour some results. Unlike
/// `SplitMix64::index`, which never rejects, the answer is exactly uniform; the chance
/// tests that publish a share depend on this very sequence of draws, so the two must not
/// be swapped. A bound of 1 still takes one draw and gives 0; a bound of 0 takes one draw
/// and gives 0.
inline std::uint64_t uniformBelow(SplitMix64& generator, std::uint64_t bound) {
  __extension__ using Wide = unsigned __int128;
  Wide product = static_cast<Wide>(generator.next()) * bound;
  if (bound == 0) return 0;
  if (static_cast<std::uint64_t>(product) < bound) {
    const std::uint64_t threshold = (0 - bound) % bound;
    while (static_cast<std::uint64_t>(product) < threshold) product = static_cast<Wide>(generator.next()) * bound;
  }
  return static_cast<std::uint64_t>(product >> 64);
}

}  // namespace qx
