#pragma once

#include <array>
#include <cstdint>

namespace qx {

/// On-chain amounts (wei, lamports, token units) as unsigned 128-bit whole numbers.
__extension__ typedef unsigned __int128 UInt128;

/// The largest 128-bit amount.
inline constexpr UInt128 kUInt128Max = ~UInt128{0};

/// The 16 big-endian bytes of a 128-bit number.
inline std::array<std::uint8_t, 16> bigEndian(UInt128 value) {
  std::array<std::uint8_t, 16> out{};
  for (int i = 15; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
  return out;
}

}  // namespace qx
