#pragma once

#include <cstdint>
#include <limits>

namespace qx {

/// The SplitMix64 generator: small, fast and fully determined by its seed, so every
/// resampled range is the same for the same data. Usable as a standard uniform random
/// bit generator.
struct SplitMix64 {
  using result_type = std::uint64_t;

  std::uint64_t state = 0;

  constexpr SplitMix64() = default;
  constexpr explicit SplitMix64(std::uint64_t seed) : state(seed) {}

  constexpr std::uint64_t next() {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  /// A position from 0 to bound − 1 by multiply-shift (no rejection, so every stored
  /// range stays reproducible); 0 when the bound is 0 or negative.
  constexpr std::int64_t index(std::int64_t bound) {
    const std::uint64_t value = next();
    if (bound <= 0) return 0;
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::int64_t>((static_cast<Wide>(value) * static_cast<std::uint64_t>(bound)) >> 64);
  }

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
  constexpr result_type operator()() { return next(); }

  friend constexpr bool operator==(const SplitMix64&, const SplitMix64&) = default;
};

}  // namespace qx
