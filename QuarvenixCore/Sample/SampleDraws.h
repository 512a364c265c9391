#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/SplitMix64.h"

namespace qx::sample_draws {

/// `count` bytes, each the lowest 8 bits of one draw.
std::vector<std::uint8_t> bytes(SplitMix64& generator, std::size_t count);
/// "0x" and 20 drawn bytes in lower-case hex.
std::string evmAddress(SplitMix64& generator);
/// 32 drawn bytes in base58.
std::string solanaAddress(SplitMix64& generator);
/// U(lo, hi) minutes rounded to the whole minute (halves away from zero), in seconds.
double minutesRounded(SplitMix64& generator, double lo, double hi);

}  // namespace qx::sample_draws
