#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// Standard base64 (A–Z a–z 0–9 + /) with "=" padding to a multiple of four.
std::string base64Encode(std::span<const std::uint8_t> bytes);

/// The bytes of standard padded base64; none when the length is not a multiple of four, a
/// character lies outside the alphabet (white space included), or "=" stands anywhere but in
/// the last two places. An empty text is no bytes.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace qx
