#include "Foundation/Base58.h"

#include <algorithm>

namespace qx {

namespace {

std::optional<unsigned> digitValue(char character) {
  auto position = kBase58Alphabet.find(character);
  if (position == std::string_view::npos) return std::nullopt;
  return static_cast<unsigned>(position);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base58Decode(std::string_view text) {
  std::vector<std::uint8_t> littleEndian;
  for (char character : text) {
    auto value = digitValue(character);
    if (!value) return std::nullopt;
    unsigned carry = *value;
    for (auto& byte : littleEndian) {
      unsigned t = byte * 58u + carry;
      byte = static_cast<std::uint8_t>(t & 0xFF);
      carry = t >> 8;
    }
    while (carry > 0) {
      littleEndian.push_back(static_cast<std::uint8_t>(carry & 0xFF));
      carry >>= 8;
    }
  }
  auto leadingOnes = static_cast<std::size_t>(
      std::find_if(text.begin(), text.end(), [](char c) { return c != '1'; }) - text.begin());
  std::vector<std::uint8_t> bytes(leadingOnes, 0);
  bytes.insert(bytes.end(), littleEndian.rbegin(), littleEndian.rend());
  return bytes;
}

std::string base58Encode(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> digits;  // base 58, least significant first
  for (std::uint8_t byte : bytes) {
    unsigned carry = byte;
    for (auto& digit : digits) {
      unsigned t = digit * 256u + carry;
      digit = static_cast<std::uint8_t>(t % 58);
      carry = t / 58;
    }
    while (carry > 0) {
      digits.push_back(static_cast<std::uint8_t>(carry % 58));
      carry /= 58;
    }
  }
  auto leadingZeros = static_cast<std::size_t>(
      std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }) - bytes.begin());
  std::string text(leadingZeros, '1');
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) text.push_back(kBase58Alphabet[*digit]);
  return text;
}

}  // namespace qx
