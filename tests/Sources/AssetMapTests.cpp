#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Records/AssetMap.h"

namespace qx {
namespace {

AssetID on(Network network, std::string address) { return AssetID{network, std::move(address)}; }

// The table must read like the std::map it replaces: the same order (network in catalogue
// order, then address), whatever order the entries came in.
TEST(AssetMap, KeepsTheOrderOfAStdMapWhateverTheInsertionOrder) {
  const std::vector<std::pair<AssetID, double>> entries = {
      {on(Network::solana(), "A"), 1}, {on(Network::base(), "Z"), 2}, {on(Network::base(), "B"), 3},
      {on(Network::ethereum(), "Y"), 4}, {on(Network::base(), "native"), 5}};
  const std::map<AssetID, double> reference(entries.begin(), entries.end());
  for (std::size_t start = 0; start < entries.size(); ++start) {
    AssetMap<double> table;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& [asset, value] = entries[(start + i) % entries.size()];
      table[asset] = value;
    }
    EXPECT_EQ(table, AssetMap<double>(reference)) << start;
    for (const auto& [asset, value] : entries) {
      ASSERT_TRUE(table.contains(asset)) << asset.savedKey();
      EXPECT_EQ(table.at(asset), value) << asset.savedKey();
    }
    EXPECT_FALSE(table.contains(on(Network::solana(), "Z")));
    EXPECT_EQ(table.find(on(Network::arbitrum(), "B")), table.end());
  }
}

TEST(AssetMap, EmplaceKeepsTheFirstValueAndTheOtherEditsDoWhatAMapDoes) {
  AssetMap<std::string> table;
  EXPECT_TRUE(table.emplace(on(Network::base(), "0xt"), "first").second);
  EXPECT_FALSE(table.emplace(on(Network::base(), "0xt"), "second").second);
  EXPECT_EQ(table.at(on(Network::base(), "0xt")), "first");
  EXPECT_FALSE(table.insert_or_assign(on(Network::base(), "0xt"), std::string("third")).second);
  EXPECT_EQ(table.at(on(Network::base(), "0xt")), "third");
  EXPECT_EQ(table.erase(on(Network::base(), "0xt")), 1u);
  EXPECT_EQ(table.erase(on(Network::base(), "0xt")), 0u);
  EXPECT_TRUE(table.empty());
  EXPECT_THROW(table.at(on(Network::base(), "0xt")), std::out_of_range);
  EXPECT_EQ(table, (AssetMap<std::string>{}));
}

// An asset handed over to be moved in is taken only when its entry is new: a caller that
// finds the entry there already still holds the whole address (longer than any inline
// buffer), and the new entry holds it too.
TEST(AssetMap, AnAssetMovedInIsTakenOnlyForANewEntry) {
  const std::string address = "So11111111111111111111111111111111111111112-long-address";
  AssetMap<int> table;
  AssetID first = on(Network::solana(), address);
  EXPECT_TRUE(table.emplace(std::move(first), 1).second);
  EXPECT_EQ(table.begin()->first.address, address);
  AssetID again = on(Network::solana(), address);
  EXPECT_FALSE(table.emplace(std::move(again), 2).second);
  EXPECT_EQ(again.address, address);  // NOLINT(bugprone-use-after-move): not taken
  table[on(Network::solana(), address)] += 10;
  table[on(Network::base(), address)] += 5;
  EXPECT_EQ(table, (AssetMap<int>{{on(Network::base(), address), 5}, {on(Network::solana(), address), 11}}));
}

}  // namespace
}  // namespace qx
