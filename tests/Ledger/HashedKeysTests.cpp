/*
 * Checks that a hashed lookup built over a std::map finds what the map holds: a pointer to the
 * value for a key that is present, null for one that is not. Keys are assets in one test and plain
 * text in the other.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Ledger/HashedKeys.h"

namespace qx {
namespace {

TEST(HashedKeys, FindsAnAssetOnItsOwnNetworkWhereOthersShareItsAddress) {
  // One address on three networks, next to another address: each lookup is told apart by
  // its network, and a network the address is not on finds nothing.
  const std::map<AssetID, double> map{{AssetID{Network::ethereum(), "native"}, 1},
                                      {AssetID{Network::base(), "native"}, 2},
                                      {AssetID{Network::solana(), "native"}, 3},
                                      {AssetID{Network::base(), "0xtoken"}, 4}};
  const Ledger::HashedKeys<std::map<AssetID, double>, AddressHash> keys(map);
  for (const auto& [asset, value] : map) {
    const double* found = keys.find(asset);
    // Asserted rather than expected, since a null here would be dereferenced on the next line.
    ASSERT_NE(found, nullptr) << asset.savedKey();
    EXPECT_EQ(*found, value) << asset.savedKey();
  }
  EXPECT_EQ(keys.find(AssetID{Network::arbitrum(), "native"}), nullptr);
  // Both halves of this key occur in the map, but never together: 0xtoken is on base only.
  EXPECT_EQ(keys.find(AssetID{Network::ethereum(), "0xtoken"}), nullptr);
  EXPECT_EQ(keys.find(AssetID{Network::base(), "0xother"}), nullptr);
}

TEST(HashedKeys, FindsTextKeysAsTheMapDoes) {
  const std::map<std::string, int> map{{"solana:mint:1700000000.0", 1}, {"solana:mint:1700000060.0", 2}, {"", 3}};
  const Ledger::HashedKeys<std::map<std::string, int>> keys(map);
  for (const auto& [key, value] : map) {
    const int* found = keys.find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value) << key;
  }
  // Differs from the first key in its last character alone; the next lookup is a prefix of both
  // long keys.
  EXPECT_EQ(keys.find("solana:mint:1700000000.5"), nullptr);
  EXPECT_EQ(keys.find("solana:mint"), nullptr);

  const std::map<std::string, int> empty;
  const Ledger::HashedKeys<std::map<std::string, int>> none(empty);
  // Empty text was a real key above, with value 3; here null follows from the map having no
  // entries.
  EXPECT_EQ(none.find(""), nullptr);
}

}  // namespace
}  // namespace qx
