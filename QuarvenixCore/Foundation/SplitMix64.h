#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace qx {

/// The SplitMix64 generator: small, fast and fully determined by its seed, so every
/// resampled range is the same for the same data. Usable as a standard uniform random
/// bit generator.
struct SplitMix64 {
  using result_type = std::uint64_t;

  /// What each draw adds to the state, and the two multipliers of its mixing: lane kernels
  /// that draw many at once start from these.
  static constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ULL;
  static constexpr std::uint64_t kFirstMix = 0xBF58476D1CE4E5B9ULL;
  static constexpr std::uint64_t kSecondMix = 0x94D049BB133111EBULL;

  /// The draw a state gives: `next()` is `mixed(state += kStep)`.
  static constexpr std::uint64_t mixed(std::uint64_t z) {
    z = (z ^ (z >> 30)) * kFirstMix;
    z = (z ^ (z >> 27)) * kSecondMix;
    return z ^ (z >> 31);
  }

  std::uint64_t state = 0;

  constexpr SplitMix64() = default;
  constexpr explicit SplitMix64(std::uint64_t seed) : state(seed) {}

  constexpr std::uint64_t next() {
    state += kStep;
    return mixed(state);
  }

  /// A position from 0 to bound − 1 by multiply-shift (no rejection, so every stored
  /// range stays reproducible); 0 when the bound is 0 or negative.
  constexpr std::int64_t index(std::int64_t bound) {
    const std::uint64_t value = next();
    if (bound <= 0) return 0;
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::int64_t>((static_cast<Wide>(value) * static_cast<std::uint64_t>(bound)) >> 64);
  }

  /// A uniform whole number below `bound` by multiply-and-reject: the high half of the
  /// 128-bit product of a draw and the bound, drawing again while the low half falls in
  /// the short stretch that would favour some results. That stretch is shorter than the
  /// bound, so the division that measures it is only needed when the low half lies below
  /// the bound. A bound of 0 has no answer and stops the program.
  constexpr std::uint64_t nextBelow(std::uint64_t bound) {
    if (bound == 0) std::abort();
    __extension__ using Wide = unsigned __int128;
    Wide product = static_cast<Wide>(next()) * bound;
    if (static_cast<std::uint64_t>(product) < bound) {
      const std::uint64_t threshold = (0 - bound) % bound;  // (2^64 − bound) mod bound
      while (static_cast<std::uint64_t>(product) < threshold) product = static_cast<Wide>(next()) * bound;
    }
    return static_cast<std::uint64_t>(product >> 64);
  }

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
  constexpr result_type operator()() { return next(); }

  friend constexpr bool operator==(const SplitMix64&, const SplitMix64&) = default;
};

}  // namespace qx
