#include <gtest/gtest.h>

#include <compare>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/CompactText.h"

namespace qx {
namespace {

TEST(CompactText, CopiesShareOneBlockAndOutliveTheOriginal) {
  const std::string signature(88, '5');
  std::optional<CompactText> made{signature};
  CompactText copy = *made;
  EXPECT_TRUE(copy.sharesWith(*made));
  made.reset();
  EXPECT_EQ(copy, signature);
  EXPECT_EQ(copy.size(), 88u);

  CompactText moved = std::move(copy);
  EXPECT_EQ(moved, signature);
  EXPECT_TRUE(copy.empty());  // NOLINT: a moved-from text is the empty one
  const CompactText& same = moved;
  moved = same;  // assigning a text to itself keeps it
  EXPECT_EQ(moved, signature);
  moved = "0xother";
  EXPECT_EQ(moved, "0xother");

  // The empty text holds no block, however it was made.
  EXPECT_TRUE(CompactText().empty());
  EXPECT_TRUE(CompactText(std::string()).empty());
  EXPECT_EQ(CompactText(""), CompactText());
  EXPECT_EQ(CompactText().view(), "");
}

// Swaps are compared, found and hashed by their ids: a compact text must compare, order and
// hash exactly as the std::string it replaces.
TEST(CompactText, ComparesOrdersAndHashesAsItsString) {
  const std::vector<std::string> texts = {"", "a", "A", "ab", "b", "0xABC", "0xabc", std::string("a\0b", 3), "\xc3\xa9"};
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      SCOPED_TRACE("'" + a + "' vs '" + b + "'");
      const CompactText x{a};
      const CompactText y{b};
      EXPECT_EQ(x == y, a == b);
      EXPECT_EQ(x == b, a == b);
      EXPECT_EQ(x == std::string_view(b), a == b);
      EXPECT_EQ(x <=> y, a <=> b);
      EXPECT_EQ(x <=> b, a <=> b);
    }
    EXPECT_EQ(std::hash<CompactText>{}(CompactText(a)), std::hash<std::string_view>{}(a));
  }
}

// Tapes are read by several report tasks at once, each copying and dropping swaps.
TEST(CompactText, CopiesMayBeMadeAndDroppedOnSeveralThreads) {
  const CompactText shared{std::string(64, 'x')};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20'000; ++i) {
        CompactText copy = shared;
        if (copy.size() != 64) std::abort();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared, std::string(64, 'x'));
}

}  // namespace
}  // namespace qx
