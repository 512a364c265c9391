#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Ripemd160.h"
#include "Foundation/Hex.h"

namespace qx {
namespace {
namespace ripemd160_tests {  // the file's own names, apart from its folder's in the unity build

std::string hex(const RIPEMD160::Digest& digest) { return hexLower(digest); }

// Expected values: the published test vectors and an independent implementation.
TEST(Ripemd160Tests, PublishedVectors) {
  EXPECT_EQ(hex(RIPEMD160::hash(std::string_view())), "9c1185a5c5e9fc54612808977ee8f548b2258d31");
  EXPECT_EQ(hex(RIPEMD160::hash("abc")), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
  EXPECT_EQ(hex(RIPEMD160::hash("message digest")), "5d0689ef49d2fae572b881b123a85ffa21595f36");
  EXPECT_EQ(hex(RIPEMD160::hash(std::string(1000000, 'a'))), "52783243c1697bdbe16d37f97f68f08325dc1528");
}

TEST(Ripemd160Tests, LengthsAroundThePaddingBoundary) {
  struct Row {
    std::size_t size;
    const char* digest;
  };
  const Row rows[] = {
      {55, "ced4a416d2eddc4c54a59c57fa299bc86af70de9"},  // length fits in the same block
      {56, "581330764dcfaa5bbe4de58601aa56a838cc58d7"},  // length spills into a second block
      {63, "f946627df85129e38a6142b694aed087f2f85d71"},
      {64, "6049fc18acb2ba0205d12fbf2ebc57628031d28c"},
      {1000, "462fa67a8f19c1df2d98cff47379ba31d681b572"},
  };
  for (const auto& row : rows) {
    std::vector<std::uint8_t> bytes(row.size);
    for (std::size_t i = 0; i < row.size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_EQ(hex(RIPEMD160::hash(bytes)), row.digest) << row.size << " bytes";
  }
}

}  // namespace ripemd160_tests
}  // namespace
}  // namespace qx
