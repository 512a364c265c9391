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
#include "Foundation/OptionalCompactText.h"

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

// A swap's trader is absent, empty or a wallet, each its own value, in one pointer.
TEST(OptionalCompactText, AbsentEmptyAndTextStayThreeValuesThroughCopiesAndMoves) {
  static_assert(sizeof(OptionalCompactText) == sizeof(CompactText));
  const OptionalCompactText absent;
  const OptionalCompactText empty{std::string()};
  const OptionalCompactText wallet{"Walt1"};
  const OptionalCompactText values[] = {absent, empty, wallet};
  const bool present[] = {false, true, true};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(values[i].has_value(), present[i]) << i;
    EXPECT_EQ(values[i] == std::nullopt, !present[i]) << i;
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(values[i] == values[j], i == j) << i << " " << j;
  }
  // The empty text reads as the plain empty text, not as a block of its own.
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(*empty, "");
  EXPECT_EQ(empty, std::string());
  EXPECT_FALSE(absent == std::string());
  EXPECT_EQ(wallet, std::string_view("Walt1"));
  EXPECT_EQ(wallet->view(), "Walt1");
  EXPECT_EQ(OptionalCompactText(std::optional<std::string>()), absent);
  EXPECT_EQ(OptionalCompactText(std::optional<std::string>("")), empty);
  EXPECT_EQ(OptionalCompactText(std::optional<CompactText>(CompactText())), empty);

  // Copies of the empty mark come and go without freeing it.
  for (int round = 0; round < 3; ++round) {
    std::vector<OptionalCompactText> copies(100, empty);
    OptionalCompactText moved = std::move(copies.back());
    copies.pop_back();
    EXPECT_EQ(moved, empty);
  }
  EXPECT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, "");

  OptionalCompactText changed = wallet;
  EXPECT_TRUE(changed->sharesWith(*wallet));
  changed = std::nullopt;
  EXPECT_EQ(changed, absent);
  changed = CompactText();
  EXPECT_EQ(changed, empty);
  changed.reset();
  EXPECT_FALSE(changed.has_value());
  EXPECT_THROW((void)changed.value(), std::bad_optional_access);
}

}  // namespace
}  // namespace qx
