#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// Two lower-case hex digits per byte, no prefix.
std::string hexLower(std::span<const std::uint8_t> bytes);

/// The value of one hex digit of either case, or −1 for any other character.
int hexDigitValue(char c);

/// Whether `c` is a hex digit of either case.
inline bool isHexDigit(char c) { return hexDigitValue(c) >= 0; }

/// The bytes of a hex text, two digits per byte in either case, no prefix; none on an odd
/// length or a character that is not a hex digit. An empty text gives no bytes.
std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view hex);

/// A hexadecimal number as a real: an optional leading "0x" (lower-case x only) is dropped,
/// an empty rest reads 0, a rest of more than 64 characters has no value; otherwise the
/// characters are folded as value × 16 + digit, a character that is no hex digit counting
/// as 0. Values above 2^53 are rounded as doubles are.
std::optional<double> hexDoubleValue(std::string_view text);

/// One 32-byte ABI word of call data: the whole part of `value` (rounded down) in lower-case
/// hex, left-padded with "0" to 64 digits; a value of 2^256 or more gives a longer text,
/// never a cut one. Digits come from exact divisions, so amounts above 2^53 keep every digit
/// the double holds. Throws std::invalid_argument for a negative value or one that is not
/// finite (there is no word for them).
std::string hexWord(double value);

/// The same word for a whole number, exact over the full 64 bits.
std::string hexWord(std::uint64_t value);

}  // namespace qx
