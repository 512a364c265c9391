#include <gtest/gtest.h>

#include <compare>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/SharedText.h"

namespace qx {
namespace {

TEST(SharedText, CopiesShareOneStringAndANewTextLeavesTheOthersAlone) {
  SharedText wallet = std::string("0x1111111111111111111111111111111111111111");
  SharedText copy = wallet;
  EXPECT_TRUE(copy.sharesWith(wallet));
  EXPECT_EQ(&copy.str(), &wallet.str());

  copy = std::string("0x2222222222222222222222222222222222222222");
  EXPECT_EQ(wallet, "0x1111111111111111111111111111111111111111");
  EXPECT_EQ(copy, "0x2222222222222222222222222222222222222222");
  EXPECT_FALSE(copy.sharesWith(wallet));

  SharedText none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.str(), "");
  EXPECT_EQ(none, SharedText(std::string()));
  EXPECT_NE(none, wallet);
}

// Records made one after another from the same few texts share their strings; however many
// other texts come in between, a text made again never shares a string of other characters.
TEST(SharedText, TextsMadeInTurnFromTheSameCharactersShare) {
  std::vector<SharedText> made;
  for (const char* text : {"native", "0xaaa", "native", "0xbbb", "0xaaa"}) made.emplace_back(std::string(text));
  EXPECT_TRUE(made[0].sharesWith(made[2]));
  EXPECT_TRUE(made[1].sharesWith(made[4]));
  EXPECT_FALSE(made[1].sharesWith(made[3]));

  for (int i = 0; i < 40; ++i) made.emplace_back(std::string("0xother") + std::to_string(i));
  const SharedText again{std::string("0xaaa")};
  EXPECT_EQ(again, "0xaaa");
  EXPECT_EQ(made[3], "0xbbb");
  for (int i = 0; i < 40; ++i) EXPECT_EQ(made[5 + i].str(), "0xother" + std::to_string(i));
}

// Movements sort, key and hash by their texts: a shared text must order, compare and hash
// exactly as the std::string it stands in for, or stored orders and digests would move.
TEST(SharedText, ComparesOrdersAndHashesAsItsString) {
  const std::vector<std::string> texts = {"", "a", "A", "ab", "b", "native", "0xABC", "0xabc", "\xc3\xa9", "z"};
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      SCOPED_TRACE("'" + a + "' vs '" + b + "'");
      const SharedText x{a};
      const SharedText y{b};
      EXPECT_EQ(x == y, a == b);
      EXPECT_EQ(x == b, a == b);
      EXPECT_EQ(x == b.c_str(), a == b);
      EXPECT_EQ(x == std::string_view(b), a == b);
      EXPECT_EQ(x < y, a < b);
      EXPECT_EQ(x < b, a < b);
      EXPECT_EQ(b < x, b < a);
    }
    EXPECT_EQ(std::hash<SharedText>{}(SharedText{a}), std::hash<std::string>{}(a));
  }

  std::map<SharedText, int, std::less<>> keyed{{std::string("b"), 2}, {std::string("a"), 1}};
  EXPECT_EQ(keyed.begin()->first, "a");
  EXPECT_EQ(keyed.find(std::string_view("b"))->second, 2);

  std::ostringstream printed;
  printed << SharedText(std::string("0xabc")) + "/" << "|" << "at " + SharedText(std::string("x"));
  EXPECT_EQ(printed.str(), "0xabc/|at x");
}

}  // namespace
}  // namespace qx
