#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qx {

/// Two lower-case hex digits per byte, no prefix.
std::string hexLower(std::span<const std::uint8_t> bytes);

}  // namespace qx
