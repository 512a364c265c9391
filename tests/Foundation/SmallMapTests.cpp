#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "Foundation/SmallMap.h"

namespace qx {
namespace {

using Map = SmallMap<std::string, double, 2>;

TEST(SmallMap, KeepsTheOrderAndTheFirstKeyOfAStdMap) {
  // Built from a list out of order, with a repeated key and more entries than it keeps inside.
  Map map{{"c", 3}, {"a", 1}, {"c", 9}, {"b", 2}};
  std::map<std::string, double> expected{{"c", 3}, {"a", 1}, {"c", 9}, {"b", 2}};
  EXPECT_TRUE(map == expected);
  EXPECT_EQ(map.begin()->first, "a");
  EXPECT_EQ(map.size(), 3u);

  // Appending by hint out of order still lands in order; a taken key is left alone.
  Map hinted;
  hinted.emplace_hint(hinted.end(), "b", 2);
  hinted.emplace_hint(hinted.end(), "a", 1);
  hinted.emplace_hint(hinted.end(), "b", 7);
  EXPECT_TRUE(hinted == (std::map<std::string, double>{{"a", 1}, {"b", 2}}));
  EXPECT_FALSE(hinted == (std::map<std::string, double>{{"a", 1}, {"b", 7}}));
  EXPECT_TRUE(Map(expected) == map);
}

TEST(SmallMap, ReadsAndWritesLikeAStdMap) {
  Map map;
  map["native"] += 1.5;
  map["native"] += 1;
  map["0xtok"] = -4;
  EXPECT_EQ(map.at("native"), 2.5);
  EXPECT_EQ(map.find("0xtok")->second, -4);
  EXPECT_EQ(map.find("0xnone"), map.end());
  EXPECT_THROW(map.at("0xnone"), std::out_of_range);
  EXPECT_TRUE(map.contains("native"));
  EXPECT_EQ(map.count("0xnone"), 0u);
  EXPECT_FALSE(map.emplace("native", 9).second);
  EXPECT_EQ(map.at("native"), 2.5);
  map.insert_or_assign("native", 9);
  EXPECT_EQ(map.at("native"), 9);

  EXPECT_EQ(map.erase("0xnone"), 0u);
  EXPECT_EQ(erase_if(map, [](const auto& entry) { return entry.second < 0; }), 1u);
  EXPECT_TRUE(map == (std::map<std::string, double>{{"native", 9}}));
  EXPECT_EQ(map.toMap(), (std::map<std::string, double>{{"native", 9}}));
  EXPECT_EQ(map.erase("native"), 1u);
  EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace qx
