#include "Foundation/Base58.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/SplitMix64.h"

namespace qx {
namespace {
namespace base58_tests {

/// The plain digit-by-digit encoding: the text the encoder must give for every input.
std::string digitByDigit(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> digits;  // least significant first
  for (const std::uint8_t byte : bytes) {
    unsigned carry = byte;
    for (auto& digit : digits) {
      const unsigned t = digit * 256u + carry;
      digit = static_cast<std::uint8_t>(t % 58);
      carry = t / 58;
    }
    for (; carry > 0; carry /= 58) digits.push_back(static_cast<std::uint8_t>(carry % 58));
  }
  std::string text;
  for (std::size_t k = 0; k < bytes.size() && bytes[k] == 0; ++k) text.push_back('1');
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) text.push_back(kBase58Alphabet[*digit]);
  return text;
}

}  // namespace base58_tests

using base58_tests::digitByDigit;

TEST(Base58, KnownTextsAndLeadingZeros) {
  const std::string hello = "hello world";
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {{}, ""},
      {{0}, "1"},
      {{0, 0, 0}, "111"},
      {{57}, "z"},
      {{58}, "21"},
      {{0, 0, 1}, "112"},
      {{0xff, 0xff, 0xff, 0xff}, "7YXq9G"},
      {{hello.begin(), hello.end()}, "StV1DL6CwTryKyV"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base58Encode(bytes), text);
    EXPECT_EQ(base58Decode(text), bytes) << text;
  }
}

// Every length from 0 to 70 (odd chunks of one to three bytes included), with runs of zero
// bytes in front and all-0xff bytes (the largest carries), against the plain encoding, and
// back through the decoder.
TEST(Base58, MatchesTheDigitByDigitTextForAnyBytes) {
  SplitMix64 generator(58);
  for (std::size_t length = 0; length <= 70; ++length) {
    for (const std::size_t zeros : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
      for (const bool full : {false, true}) {
        std::vector<std::uint8_t> bytes(std::min(zeros, length), 0);
        while (bytes.size() < length)
          bytes.push_back(full ? std::uint8_t{0xff} : static_cast<std::uint8_t>(generator.next()));
        const std::string text = base58Encode(bytes);
        ASSERT_EQ(text, digitByDigit(bytes)) << length << " bytes, " << zeros << " zeros";
        ASSERT_EQ(base58Decode(text), bytes) << text;
      }
    }
  }
}

// The alphabet's letters and nothing else: the four look-alikes it leaves out, space, a
// NUL and the bytes of a non-ASCII letter are all outside it, wherever they stand.
TEST(Base58, TextIsBase58WhenEveryLetterIsInTheAlphabet) {
  EXPECT_TRUE(isBase58Text(""));
  EXPECT_TRUE(isBase58Text(kBase58Alphabet));
  const std::string_view outsides[] = {"0", "O", "I", "l", " ", std::string_view("\0", 1), "\xC3\xA9", "+", "/"};
  for (const std::string_view outside : outsides) {
    for (const std::string& text : {std::string(outside), "abc" + std::string(outside), std::string(outside) + "xyz"}) {
      EXPECT_FALSE(isBase58Text(text)) << text;
      EXPECT_EQ(base58Decode(text), std::nullopt) << text;
    }
  }
}

}  // namespace
}  // namespace qx
