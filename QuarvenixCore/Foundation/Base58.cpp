#include "Foundation/Base58.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace qx {

namespace {

constexpr unsigned char kNoDigit = 0xFF;

/// Each byte's digit value, kNoDigit for a byte outside the alphabet: a lookup per
/// character, never a search of the alphabet.
constexpr auto kDigitValues = [] {
  std::array<unsigned char, 256> digits{};
  digits.fill(kNoDigit);
  for (std::size_t value = 0; value < kBase58Alphabet.size(); ++value)
    digits[static_cast<unsigned char>(kBase58Alphabet[value])] = static_cast<unsigned char>(value);
  return digits;
}();

std::optional<unsigned> digitValue(char character) {
  const unsigned char digit = kDigitValues[static_cast<unsigned char>(character)];
  if (digit == kNoDigit) return std::nullopt;
  return digit;
}

}  // namespace

bool isBase58Text(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char character) { return kDigitValues[static_cast<unsigned char>(character)] != kNoDigit; });
}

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
  // The number the bytes spell, big-endian, is carried in limbs of five base-58 digits
  // (least significant first) and fed four bytes at a time: a limb times 2^32 plus a carry
  // stays within 64 bits, and a transaction id's 64 bytes take 16 steps over a few limbs
  // rather than 64 over dozens of digits. The text is the same digit for digit.
  constexpr std::uint64_t kLimb = 58ULL * 58 * 58 * 58 * 58;
  const auto leadingZeros = static_cast<std::size_t>(
      std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }) - bytes.begin());
  std::vector<std::uint32_t> limbs;
  limbs.reserve((bytes.size() - leadingZeros) * 138 / 500 + 2);
  const auto feed = [&limbs](std::uint64_t chunk, unsigned bits) {
    std::uint64_t carry = chunk;
    for (auto& limb : limbs) {
      const std::uint64_t t = (static_cast<std::uint64_t>(limb) << bits) + carry;
      limb = static_cast<std::uint32_t>(t % kLimb);
      carry = t / kLimb;
    }
    while (carry > 0) {
      limbs.push_back(static_cast<std::uint32_t>(carry % kLimb));
      carry /= kLimb;
    }
  };
  std::size_t at = leadingZeros;
  // A first chunk of the odd bytes, so that the rest go four at a time.
  if (const std::size_t odd = (bytes.size() - at) % 4; odd > 0) {
    std::uint64_t chunk = 0;
    for (std::size_t k = 0; k < odd; ++k) chunk = (chunk << 8) | bytes[at + k];
    feed(chunk, static_cast<unsigned>(8 * odd));
    at += odd;
  }
  for (; at < bytes.size(); at += 4) {
    const std::uint64_t chunk = (std::uint64_t{bytes[at]} << 24) | (std::uint64_t{bytes[at + 1]} << 16) |
                                (std::uint64_t{bytes[at + 2]} << 8) | std::uint64_t{bytes[at + 3]};
    feed(chunk, 32);
  }

  std::string text(leadingZeros, '1');
  text.reserve(leadingZeros + 5 * limbs.size());
  for (auto limb = limbs.rbegin(); limb != limbs.rend(); ++limb) {
    char digits[5];
    std::uint32_t value = *limb;
    for (int k = 4; k >= 0; --k) {
      digits[k] = kBase58Alphabet[value % 58];
      value /= 58;
    }
    // The top limb is written without its leading zero digits; the others in full.
    int first = 0;
    if (limb == limbs.rbegin())
      while (first < 4 && digits[first] == kBase58Alphabet[0]) ++first;
    text.append(digits + first, digits + 5);
  }
  return text;
}

}  // namespace qx
