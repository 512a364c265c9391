/*
 * Holds three conversions to worked values: numbers to hex words of 64 digits, hex text to bytes,
 * and hex text to a double. They refuse in different ways: hexWord throws std::invalid_argument,
 * while the two readers return a result without a value.
 */
#include "Foundation/Hex.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace qx {
namespace {

std::string zeros(std::size_t n) { return std::string(n, '0'); }

TEST(HexWord, WholePartInSixtyFourLowerCaseDigits) {
  struct Case {
    double value;
    std::string word;
  };
  const Case cases[] = {
      {0, zeros(64)},
      {255.9, zeros(62) + "ff"},
      {6, zeros(63) + "6"},
      {5000, zeros(60) + "1388"},
      {9007199254740993.0, zeros(50) + "20000000000000"},  // the double nearest 2^53 + 1 is 2^53
      {1e38, zeros(32) + "4b3b4ca85a86c4000000000000000000"},  // the double nearest 10^38
      {std::ldexp(1.0, 256), "1" + zeros(64)},  // longer than a word: not cut
  };
  for (const auto& c : cases) EXPECT_EQ(hexWord(c.value), c.word) << c.value;
}

TEST(HexWord, WholeNumbersKeepEveryBit) {
  EXPECT_EQ(hexWord(std::uint64_t{0}), zeros(64));
  EXPECT_EQ(hexWord(std::uint64_t{0x1388}), zeros(60) + "1388");
  EXPECT_EQ(hexWord(std::numeric_limits<std::uint64_t>::max()), zeros(48) + "ffffffffffffffff");
  // 2^53 + 1 has no double of its own, so its last 1 survives only if the integer never passes
  // through a double.
  EXPECT_EQ(hexWord(std::uint64_t{(1ull << 53) + 1}), zeros(50) + "20000000000001");
}

TEST(HexWord, NoWordForNegativeOrNonFiniteNumbers) {
  for (double bad : {-1.0, -0.5, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(hexWord(bad), std::invalid_argument) << bad;
  }
  // Negative zero equals 0 although its sign bit is set, so a refusal that looked at the sign bit
  // would be too strict.
  EXPECT_EQ(hexWord(-0.0), zeros(64));
}

TEST(HexBytes, ReadsEitherCaseAndRefusesTheRest) {
  EXPECT_EQ(bytesFromHex("00fFa1"), (std::vector<std::uint8_t>{0x00, 0xff, 0xa1}));
  EXPECT_EQ(bytesFromHex(""), std::vector<std::uint8_t>{});
  EXPECT_FALSE(bytesFromHex("abc"));
  EXPECT_FALSE(bytesFromHex("0x12"));
  EXPECT_FALSE(bytesFromHex("g0"));
}

TEST(HexDoubleValue, FoldsUpToSixtyFourDigitsAfterALowerCasePrefix) {
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  // The limit of 64 counts digits after the prefix, and leading zeros count too. "0x1z" folds as 1
  // * 16 + 0 = 16; "0X10" folds the digits 0, 0, 1, 0, again 16.
  const Case cases[] = {
      {"", 0},
      {"0x", 0},
      {"ff", 255},
      {"0xff", 255},
      {"0xFF", 255},
      {"zz", 0},
      {"0x1z", 16},                             // a foreign character counts as the digit 0
      {"0X10", 16},                             // only "0x" is a prefix: the X reads as 0
      {"0x" + zeros(62) + "12", 18},           // one ABI word
      {"0x" + std::string(64, 'f'), std::ldexp(1.0, 256)},  // 2^256 − 1 rounds up as a double
      {"0x" + zeros(65), std::nullopt},
      {std::string(65, '1'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hexDoubleValue(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace qx
