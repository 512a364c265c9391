#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qx::Keccak {

/// The 1600-bit sponge state: 25 lanes of 64 bits, lane (x, y) at index x + 5y.
using State = std::array<std::uint64_t, 25>;

/// A Keccak-256 digest.
using Digest = std::array<std::uint8_t, 32>;

/// Applies Keccak-f[1600] (24 rounds) to the state in place.
void permute(State& state);

/// Keccak-256 as Ethereum uses it (first padding byte 0x01, not SHA3-256's 0x06).
Digest hash256(std::span<const std::uint8_t> bytes);
Digest hash256(std::string_view bytes);

/// The digest of a text's UTF-8 bytes as "0x" and 64 lowercase hex digits; the first
/// 10 characters of a signature text's value are its function selector.
std::string hexOfText(std::string_view text);

}  // namespace qx::Keccak
