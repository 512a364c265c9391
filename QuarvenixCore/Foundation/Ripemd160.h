#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qx::RIPEMD160 {

/// A RIPEMD-160 digest.
using Digest = std::array<std::uint8_t, 20>;

/// RIPEMD-160 as published (ISO/IEC 10118-3); timestamp proofs may name it as one of
/// their operations.
Digest hash(std::span<const std::uint8_t> bytes);
Digest hash(std::string_view bytes);

}  // namespace qx::RIPEMD160
