#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// The Bitcoin base58 alphabet that Solana writes keys with (no 0, O, I or l).
inline constexpr std::string_view kBase58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

/// Whether every character of the text is in the alphabet (the empty text's are).
bool isBase58Text(std::string_view text);

/// The bytes of a base58 text, each leading "1" a zero byte; none when any character lies
/// outside the alphabet (white space and non-ASCII included). No length check: the empty
/// text gives no bytes.
std::optional<std::vector<std::uint8_t>> base58Decode(std::string_view text);

/// The base58 text of any bytes, one "1" per leading zero byte.
std::string base58Encode(std::span<const std::uint8_t> bytes);

}  // namespace qx
