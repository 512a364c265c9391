/*
 * Checks how FirewallEVM::revertText picks its text: the reason inside the revert data if it can
 * be decoded, else the four-byte selector, else the node's message, else plain "Reverted".
 * errorString builds the data and lets the claimed length differ from the real one.
 */
#include <gtest/gtest.h>

#include "VaultEVM/RevertText.h"

namespace qx {
namespace {
namespace revert_text_tests {

std::vector<std::uint8_t> errorString(const std::string& reason, std::uint64_t claimedLength) {
  std::vector<std::uint8_t> out{0x08, 0xc3, 0x79, 0xa0};
  out.resize(4 + 32, 0);
  out[35] = 0x20;  // the offset word
  std::vector<std::uint8_t> length(32, 0xEE);  // the first 24 bytes of the length word are not read
  for (int i = 0; i < 8; ++i) length[31 - static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimedLength >> (8 * i));
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), reason.begin(), reason.end());
  // The outer % 32 adds nothing when the reason already fills whole words; "CannotSell" (10 bytes)
  // gets 22 zeros.
  out.resize(out.size() + (32 - reason.size() % 32) % 32, 0);
  return out;
}

TEST(RevertText, ReasonSelectorMessageOrPlain) {
  EXPECT_EQ(FirewallEVM::revertText(errorString("CannotSell", 10), std::nullopt), "CannotSell");
  // The byte 0xff is not valid UTF-8, so U+FFFD takes its place.
  EXPECT_EQ(FirewallEVM::revertText(errorString("bad \xff", 5), std::nullopt), "bad \xEF\xBF\xBD");
  EXPECT_EQ(FirewallEVM::revertText(errorString("CannotSell", 200), "execution reverted"), "Reverted 0x08c379a0");
  EXPECT_EQ(FirewallEVM::revertText(errorString("CannotSell", ~std::uint64_t{0}), std::nullopt), "Reverted 0x08c379a0");
  const std::vector<std::uint8_t> three{0x01, 0x02, 0x03};
  // Three bytes are too few for a selector.
  EXPECT_EQ(FirewallEVM::revertText(three, "execution reverted"), "execution reverted");
  EXPECT_EQ(FirewallEVM::revertText({}, std::nullopt), "Reverted");
  const std::vector<std::uint8_t> custom{0xde, 0xad, 0xbe, 0xef, 0x00};
  EXPECT_EQ(FirewallEVM::revertText(custom, "x"), "Reverted 0xdeadbeef");
}

}  // namespace revert_text_tests
}  // namespace
}  // namespace qx
