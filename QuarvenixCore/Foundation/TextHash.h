#pragma once

#include <cstdint>
#include <string_view>

namespace qx {

inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ULL;

/// The 64-bit FNV-1a hash of a text's UTF-8 bytes. Stable across runs and machines, so it
/// serves as the seed of a resampled range keyed by a fixed text.
constexpr std::uint64_t fnv1aHash(std::string_view text, std::uint64_t offsetBasis = kFnv1aOffsetBasis) {
  std::uint64_t hash = offsetBasis;
  for (char c : text) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace qx
