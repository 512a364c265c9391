#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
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

/// The standard hash of a text, for tables keyed by `std::string` that are also asked with
/// views (with `std::equal_to<>`): a key written into a reused buffer finds its entry without
/// a text of its own.
struct TextViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

/// A quick hash of an address from its length and its first and last eight bytes, for the
/// tables that number wallet addresses: addresses are random-looking texts of a few dozen
/// characters, which those bytes tell apart, and hashing every byte costs more than the rest
/// of a lookup. Texts that share those bytes only share a bucket. Not stable across builds.
struct AddressHash {
  std::size_t operator()(std::string_view text) const noexcept {
    const std::size_t n = text.size();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (n >= 16) {
      // Every address is this long: two loads of a known length, not copies of a length
      // known only at run time, which cost a call's worth each.
      std::memcpy(&head, text.data(), 8);
      std::memcpy(&tail, text.data() + n - 8, 8);
    } else {
      const std::size_t headLength = std::min<std::size_t>(n, 8);
      const std::size_t tailLength = std::min<std::size_t>(n - headLength, 8);
      std::memcpy(&head, text.data(), headLength);
      std::memcpy(&tail, text.data() + n - tailLength, tailLength);
    }
    std::uint64_t mixed = (head ^ (tail * 0x9e3779b97f4a7c15ULL) ^ n) * 0xff51afd7ed558ccdULL;
    mixed ^= mixed >> 32;
    return static_cast<std::size_t>(mixed);
  }
};

/// A hash of every byte of a text, eight at a time, for tables of texts that share long
/// runs with one another (a trip's id is its network, its token and its open time, and many
/// share the first two), which `AddressHash` would put in one bucket. Not stable across
/// builds.
struct WholeTextHash {
  std::size_t operator()(std::string_view text) const noexcept {
    constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
    std::uint64_t hash = text.size() * 0xff51afd7ed558ccdULL;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      hash = std::rotl((hash ^ word) * kMultiplier, 29);
    }
    if (at < text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, text.size() - at);
      hash = std::rotl((hash ^ word) * kMultiplier, 29);
    }
    hash ^= hash >> 31;
    hash *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }
};

}  // namespace qx
