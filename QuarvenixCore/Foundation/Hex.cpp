/*
 * Converts between hexadecimal text, bytes and numbers. Both parsers rest on hexDigitValue but
 * treat its −1 differently: bytesFromHex refuses the whole text, while hexDoubleValue counts the
 * character as 0. The two hexWord overloads peel digits off the low end of the number and leave
 * paddedWord to reverse and pad them.
 */
#include "Foundation/Hex.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qx {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kWordDigits = 64;

/// Digits collected least significant first, turned into a padded word.
std::string paddedWord(std::string reversedDigits) {
  if (reversedDigits.empty()) reversedDigits.push_back('0');
  std::reverse(reversedDigits.begin(), reversedDigits.end());
  // The size test guards an unsigned subtraction: with 70 digits, 64 − 70 would wrap to a huge pad
  // count.
  if (reversedDigits.size() < kWordDigits) reversedDigits.insert(0, kWordDigits - reversedDigits.size(), '0');
  return reversedDigits;
}

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hexLower(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 0x0f]);
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> bytesFromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigitValue(hex[i]);
    const int low = hexDigitValue(hex[i + 1]);
    // One bad character discards the bytes already decoded, so a caller never gets a partial
    // result.
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

std::optional<double> hexDoubleValue(std::string_view text) {
  if (text.starts_with("0x")) text.remove_prefix(2);
  // Measured after the prefix is gone, so "0x" plus 64 digits still passes.
  if (text.size() > kWordDigits) return std::nullopt;
  double value = 0;
  for (const char c : text) value = value * 16 + std::max(hexDigitValue(c), 0);
  return value;
}

std::string hexWord(double value) {
  if (!std::isfinite(value) || value < 0) throw std::invalid_argument("no ABI word for a negative or non-finite number");
  // Dividing a double by 16 and taking the remainder are exact, so every digit is the
  // value's own; the loop ends after at most 256 digits.
  double rest = std::floor(value);
  std::string digits;
  while (rest >= 1) {
    // For 300 the loop pushes c (300 mod 16 = 12), then 2 (18 mod 16), then 1, which paddedWord
    // turns into "…012c".
    digits.push_back(kHexDigits[static_cast<int>(std::fmod(rest, 16.0))]);
    rest = std::floor(rest / 16.0);
  }
  return paddedWord(std::move(digits));
}

std::string hexWord(std::uint64_t value) {
  std::string digits;
  for (; value != 0; value >>= 4) digits.push_back(kHexDigits[value & 0x0f]);
  return paddedWord(std::move(digits));
}

}  // namespace qx
