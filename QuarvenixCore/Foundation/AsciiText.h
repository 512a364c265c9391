#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qx {

/// A to Z made a to z in place, every other byte kept, eight bytes at a time: in each byte
/// of a word the top bit is set by adding to its low seven bits how far 'A' lies below 128,
/// and again by how far 'Z' lies below 127; a byte of 0 to 127 that the first sets and the
/// second does not is a capital, and gets its 0x20 bit.
inline void lowerAsciiInPlace(std::string& text) {
  constexpr std::uint64_t kEach = 0x0101010101010101ULL;
  constexpr std::uint64_t kTops = 0x80 * kEach;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    const std::uint64_t low = word & ~kTops;
    const std::uint64_t fromA = low + (0x80 - 'A') * kEach;
    const std::uint64_t pastZ = low + (0x7F - 'Z') * kEach;
    const std::uint64_t capitals = (fromA ^ pastZ) & ~word & kTops;
    word |= capitals >> 2;
    std::memcpy(text.data() + at, &word, 8);
  }
  for (; at < text.size(); ++at) {
    char& c = text[at];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

/// The text with A to Z made a to z and every other byte kept: hex digits, addresses and
/// topics compare this way whatever case the source wrote them in.
inline std::string asciiLowered(std::string_view text) {
  std::string out(text);
  lowerAsciiInPlace(out);
  return out;
}

/// Whether `text` is `lowered` once A to Z are made a to z: `asciiLowered(text) == lowered`
/// without making the lowered copy.
inline bool equalsLowered(std::string_view text, std::string_view lowered) {
  if (text.size() != lowered.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowered[i]) return false;
  }
  return true;
}

}  // namespace qx
