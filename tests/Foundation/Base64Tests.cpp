/*
 * Checks Base64 encoding and decoding against known pairs in both directions, and that decoding
 * refuses malformed text instead of returning part of it.
 */
#include "Foundation/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, KnownVectorsBothWays) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(base64Encode(bytesOf(plain)), coded) << plain;
    EXPECT_EQ(base64Decode(coded), bytesOf(plain)) << coded;
  }
  // 0xff 0xfe 0x00 splits into the six-bit values 63, 63, 56 and 0, giving "//4A"; the lone 0x80
  // gives "gA" and two pads.
  const std::vector<std::uint8_t> high{0xff, 0xfe, 0x00, 0x80};
  EXPECT_EQ(base64Encode(high), "//4AgA==");
  EXPECT_EQ(base64Decode("//4AgA=="), high);
}

TEST(Base64, RefusesWhatIsNotPaddedStandardBase64) {
  // Covers missing padding, text after padding, spaces, and the URL-safe letters - and _.
  for (std::string_view bad : {"Zg=", "Zg", "Z===", "Zg==Zg==", "Zm9v YmFy", " Zm9v", "Zm-v", "Zm_v", "Z=9v"}) {
    EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace qx
