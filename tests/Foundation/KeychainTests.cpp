/*
 * Checks how Keychain stores, reads, replaces and removes secrets, using an in-memory store
 * underneath. Tests act through the Keychain, then look into the store directly or make it refuse
 * reads or writes, so that what was reported can be compared with what was kept. An item is
 * addressed by service, account and optional group together, and a change in one of them means
 * another item.
 */
#include "Foundation/Keychain.h"

#include <gtest/gtest.h>

#include "Foundation/Redaction.h"
#include "Platform/SecretStoreMemory.h"

namespace qx {
namespace {

class KeychainTest : public ::testing::Test {
 protected:
  // Declared before the keychain, which is built from it: members are initialised in the order of
  // their declaration.
  SecretStoreMemory store;
  Keychain keychain{store, "app.quarvenix.test"};
  // Uses the same service as the keychain above; with another one the direct look-ups would find
  // nothing.
  SecretQuery at(const std::string& account) const { return {"app.quarvenix.test", account, std::nullopt}; }
};

TEST_F(KeychainTest, MissingAccountIsNoDataButAccessible) {
  EXPECT_EQ(keychain.load("etherscan"), (SecretLookup{std::nullopt, true}));
  EXPECT_EQ(keychain.data("etherscan"), std::nullopt);
  EXPECT_EQ(keychain.read("etherscan"), std::nullopt);
}

TEST_F(KeychainTest, RefusedReadIsNoDataAndNotAccessible) {
  keychain.write("etherscan", "KEY-one");
  // The item was written first, so the missing value below comes from the refusal. The false flag
  // is what tells this from an account that does not exist.
  store.refuseReads(true);
  EXPECT_EQ(keychain.load("etherscan"), (SecretLookup{std::nullopt, false}));
  EXPECT_EQ(keychain.read("etherscan"), std::nullopt);
}

TEST_F(KeychainTest, StoreReplacesInPlaceAndAFailedStoreKeepsTheOldSecret) {
  EXPECT_TRUE(keychain.store("sync/key", std::string_view("first"), std::nullopt,
                             Keychain::Accessibility::afterFirstUnlockThisDeviceOnly));
  EXPECT_TRUE(keychain.store("sync/key", std::string_view("second"), std::nullopt,
                             Keychain::Accessibility::afterFirstUnlockThisDeviceOnly));
  EXPECT_EQ(keychain.data("sync/key"), "second");
  // One entry after two stores: the second replaced the first instead of adding to it.
  EXPECT_EQ(store.queries().size(), 1u);
  EXPECT_EQ(store.item(at("sync/key"))->accessibility, Keychain::Accessibility::afterFirstUnlockThisDeviceOnly);

  store.refuseWrites(true);
  EXPECT_FALSE(keychain.store("sync/key", std::string_view("third")));
  EXPECT_FALSE(keychain.store("sync/key", std::nullopt)) << "a refused removal is a failure";
  store.refuseWrites(false);
  EXPECT_EQ(keychain.data("sync/key"), "second");
}

TEST_F(KeychainTest, EmptyBytesRemoveTheItemAlsoWhenThereIsNone) {
  EXPECT_TRUE(keychain.store("pair/phone", std::string_view("")));
  keychain.write("etherscan", "KEY-one");
  keychain.write("etherscan", "");
  EXPECT_EQ(store.item(at("etherscan")), std::nullopt);
  keychain.set("vault.keeper.evm", std::string_view("bytes"), std::nullopt, true);
  EXPECT_EQ(store.item(at("vault.keeper.evm"))->accessibility, Keychain::Accessibility::whenUnlockedThisDeviceOnly);
  keychain.set("vault.keeper.evm", std::nullopt);
  EXPECT_EQ(store.item(at("vault.keeper.evm")), std::nullopt);
}

TEST_F(KeychainTest, ReadRefusesBytesThatAreNotUtf8ButDataKeepsThem) {
  // The length is given because the third byte is zero and would otherwise end the string after
  // two bytes. 0xff never occurs in valid UTF-8.
  std::string binary("\xff\xfe\x00\x01", 4);
  ASSERT_TRUE(keychain.store("vault.cosigner", std::string_view(binary)));
  EXPECT_EQ(keychain.data("vault.cosigner"), binary);
  EXPECT_EQ(keychain.read("vault.cosigner"), std::nullopt);
  keychain.write("local-model", "sk-ünïcode");
  EXPECT_EQ(keychain.read("local-model"), "sk-ünïcode");
}

TEST_F(KeychainTest, GroupAddressesASeparateItem) {
  keychain.write("dune", "plain");
  keychain.write("dune", "grouped", std::string("group.one"));
  EXPECT_EQ(keychain.read("dune"), "plain");
  EXPECT_EQ(keychain.read("dune", std::string("group.one")), "grouped");
}

TEST(KeychainService, TestBuildsUseTheirOwnService) {
  EXPECT_EQ(Keychain::serviceFor(std::string("app.quarvenix.test")), "app.quarvenix.test");
  EXPECT_EQ(Keychain::serviceFor(std::string("app.quarvenix.test.widget")), "app.quarvenix.test");
  EXPECT_EQ(Keychain::serviceFor(std::string("app.quarvenix.app")), "app.quarvenix.app");
  // One letter short of the test name, so it falls back to the app's own service, as a missing
  // identifier does.
  EXPECT_EQ(Keychain::serviceFor(std::string("app.quarvenix.tes")), "app.quarvenix.app");
  EXPECT_EQ(Keychain::serviceFor(std::nullopt), "app.quarvenix.app");
}

TEST(KeychainService, ATestBuildNeverTouchesTheTradersItems) {
  SecretStoreMemory store;
  ASSERT_TRUE(store.replace({"app.quarvenix.app", "etherscan", std::nullopt}, "real-key",
                            SecretAccessibility::afterFirstUnlock));
  Keychain testBuild(store, Keychain::serviceFor(std::string("app.quarvenix.test.cli")));
  EXPECT_EQ(testBuild.read("etherscan"), std::nullopt);
  testBuild.write("etherscan", "test-key");
  testBuild.write("solana-rpc", "https://node.example/abc");
  EXPECT_EQ(store.item({"app.quarvenix.app", "etherscan", std::nullopt})->bytes, "real-key");
  for (const auto& query : store.queries()) {
    // Skips the item planted above under the app's service. With it, the two test writes make the
    // three entries counted below.
    if (query.account == "etherscan" && query.service == "app.quarvenix.app") continue;
    EXPECT_EQ(query.service, "app.quarvenix.test") << query.account;
  }
  EXPECT_EQ(store.queries().size(), 3u);
}

TEST(KeychainRedaction, SecretsTheKeychainSawAreRedactedWhateverTheirShape) {
  SecretStoreMemory store;
  Keychain keychain(store, "app.quarvenix.test");
  // Writing is what makes the secret known to Redact: the call below is given only the text, so
  // the two share state across the process.
  keychain.write("local-model", "sk-short1");  // too short and too plain for any pattern
  EXPECT_EQ(Redact::text("model said 401 for sk-short1 today"), "model said 401 for [key] today");
}

}  // namespace
}  // namespace qx
