#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Keccak.h"
#include "Foundation/Hex.h"

namespace qx {
namespace {

std::string hex(const Keccak::Digest& digest) { return hexLower(digest); }

// Byte i is (7i + 3) mod 256: no run of equal bytes that could hide a lane mix-up.
std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// Expected values from an independent Keccak-256 implementation.
TEST(KeccakTests, KnownTexts) {
  EXPECT_EQ(hex(Keccak::hash256(std::string_view())), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  EXPECT_EQ(Keccak::hexOfText("Transfer(address,address,uint256)"),
            "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef");
  EXPECT_EQ(Keccak::hexOfText("decimals()").substr(0, 10), "0x313ce567");
  EXPECT_EQ(Keccak::hexOfText(""), "0xc5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
}

TEST(KeccakTests, LengthsAroundTheRateBoundary) {
  struct Row {
    std::size_t size;
    const char* digest;
  };
  const Row rows[] = {
      {135, "00ef96af9cf4b24c7f269d922294444a197d0a33638c2e56634c57e892103a8f"},  // one free byte: 0x81
      {136, "742061bcad767ed4c4f5883b1dcb1aad11afdcc140dc469d953759b127b9f9ed"},  // a whole padding block
      {137, "e3371f61e770abf254c34239c3b0099ad90594507415bc81dd0a10b9692bbf2a"},  // two blocks
      {272, "ac141fd7b0a0ffcd2e967254d508da3ec616596493c36fa304425647d90e6de5"},
      {1024, "659d180a9c2d3536b18946e40dc0bac856f2c03d8cd7b4be2d0af097d854a29b"},
  };
  for (const auto& row : rows) {
    const auto bytes = pattern(row.size);
    EXPECT_EQ(hex(Keccak::hash256(bytes)), row.digest) << row.size << " bytes";
  }
  EXPECT_EQ(hex(Keccak::hash256(std::string(135, 'a'))),
            "34367dc248bbd832f4e3e69dfaac2f92638bd0bbd18f2912ba4ef454919cf446");
}

}  // namespace
}  // namespace qx
