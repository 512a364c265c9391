#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/TextNumbers.h"

namespace qx {
namespace {

TEST(TextNumbers, NumbersInFirstMetOrderAndFindsOnlyWhatItNumbered) {
  TextNumbers numbers;
  EXPECT_EQ(numbers.find("a"), std::nullopt);
  EXPECT_EQ(numbers.number("b"), 0u);
  EXPECT_EQ(numbers.number(""), 1u);  // the empty text is a text like any other
  EXPECT_EQ(numbers.number("b"), 0u);
  EXPECT_EQ(numbers.number("a"), 2u);
  EXPECT_EQ(numbers.find(""), 1u);
  EXPECT_EQ(numbers.find("ab"), std::nullopt);
  EXPECT_EQ(numbers.size(), 3u);
  EXPECT_EQ(numbers.text(2), "a");
}

TEST(TextNumbers, TextsThatShareTheirEndsAndGrowingKeepTheirNumbers) {
  // Same length, same first and last eight bytes: one bucket, still different texts. Far
  // more texts than the first table holds make it grow several times.
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    const std::string middle = std::to_string(100000 + i);
    texts.push_back("SameHead" + middle + "SameTail");
    texts.push_back("addr" + std::to_string(i));
  }
  texts.push_back(std::string("a\0b", 3));
  texts.push_back("a");

  TextNumbers numbers;
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(numbers.number(texts[i]), i) << texts[i];
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(numbers.number(texts[i]), i);
    EXPECT_EQ(numbers.find(texts[i]), i);
    EXPECT_EQ(numbers.text(static_cast<std::uint32_t>(i)), texts[i]);
  }
  EXPECT_EQ(numbers.find("SameHead999999SameTail"), std::nullopt);
  EXPECT_EQ(numbers.size(), texts.size());

  // Reserving ahead changes no number.
  TextNumbers reserved;
  reserved.reserve(10);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(reserved.number(texts[i]), i);

  // A table reset after many texts, or after few, or reset for many, numbers the next
  // texts as a new one does and finds none of those before.
  for (const std::size_t room : {std::size_t{0}, std::size_t{3}, std::size_t{40}, std::size_t{5000}}) {
    TextNumbers reused = numbers;
    reused.reset(room);
    EXPECT_EQ(reused.size(), 0u);
    EXPECT_EQ(reused.find(texts[0]), std::nullopt) << room;
    for (std::size_t i = 0; i < 60; ++i) ASSERT_EQ(reused.number(texts[texts.size() - 1 - i]), i) << room;
    EXPECT_EQ(reused.find(texts[texts.size() - 61]), std::nullopt) << room;
    reused.reset(room);
    for (std::size_t i = 0; i < 60; ++i) ASSERT_EQ(reused.number(texts[i]), i) << room;
    EXPECT_EQ(reused.find(texts.back()), std::nullopt) << room;
  }
}

}  // namespace
}  // namespace qx
