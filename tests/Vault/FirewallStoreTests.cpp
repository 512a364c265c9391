/*
 * Checks how vault records are kept in a JSON file: saved, replaced, removed, read back, and
 * preserved when part or all of the file cannot be read. The store tests work in their own
 * temporary folders and look at the result twice, through store.all() and by parsing the raw file.
 * Damage is made by writing the file directly between two store calls, so the tests rely on the
 * store seeing the file's present contents, not a cached copy. The last test uses no store and
 * covers hex decoding, deployment addresses and kinds.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "Vault/FirewallKind.h"
#include "Vault/FirewallVault.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace firewall_store_tests {

// Two calls with the same address give equal records, which the tests use to compare whole vaults.
// The time is in seconds since 1970 and is 2026-03-01T09:30:00Z.
FirewallVault evmVault(const std::string& address) {
  return FirewallVault{VaultNetwork{VaultNetwork::sepolia(), "https://rpc.sepolia.org"},
                       address, "0xowner", "0xkeeper", 1'772'357'400, std::nullopt, std::nullopt,
                       FirewallVault::EVMChain::sepolia()};
}

// No optional field is set here, so FileForm can expect a record with just the five required keys.
FirewallVault solanaVault(const std::string& address) {
  return FirewallVault{VaultNetwork{VaultNetwork::solanaDevnet(), "https://api.devnet.solana.com"},
                       address, "Owner1", "Keeper1", 1'772'357'400, std::nullopt, std::nullopt, std::nullopt};
}

// Keeps the list's order, so a comparison checks the order of the records as well as which ones
// are there.
std::vector<std::string> addresses(const std::vector<FirewallVault>& vaults) {
  std::vector<std::string> out;
  for (const auto& v : vaults) out.push_back(v.address);
  return out;
}

TEST(FirewallStore, FirstSaveReSaveAndRemove) {
  test::TempDir temp;
  FirewallStore store{temp / "Quarvenix/firewall/vaults-v1.json"};
  EXPECT_TRUE(store.all().empty());
  // The test has not made the Quarvenix/firewall folders, so this first save has to create them.
  store.save(evmVault("0xaa"));
  ASSERT_TRUE(std::filesystem::exists(temp / "Quarvenix/firewall/vaults-v1.json"));
  EXPECT_EQ(store.all(), std::vector<FirewallVault>{evmVault("0xaa")});

  store.save(solanaVault("Vault2"));
  store.save(evmVault("0xAA"));  // another id: letter case counts
  // Saving under an id already present replaces that record and moves it to the end: 0xaa, Vault2,
  // 0xAA becomes Vault2, 0xAA, 0xaa.
  FirewallVault changed = evmVault("0xaa");
  changed.owner = "0xnewowner";
  store.save(changed);
  EXPECT_EQ(addresses(store.all()), (std::vector<std::string>{"Vault2", "0xAA", "0xaa"}));
  EXPECT_EQ(store.all().back(), changed);

  // Removing an unknown address changes nothing and is no error.
  store.remove("0xnotthere");
  EXPECT_EQ(store.all().size(), 3u);
  store.remove("Vault2");
  store.remove("0xAA");
  store.remove("0xaa");
  // After the last removal the file stays in place and holds an empty array.
  EXPECT_EQ(nlohmann::json::parse(*AtomicFile::read(*store.url())), nlohmann::json::array());

  // With no path, a save does nothing and does not throw, and the list is empty.
  FirewallStore nowhere{std::nullopt};
  nowhere.save(evmVault("0xaa"));
  EXPECT_TRUE(nowhere.all().empty());
  // Unlike the first save above, a remove in a missing folder throws.
  FirewallStore noFolder{temp / "missing/vaults-v1.json"};
  EXPECT_THROW(noFolder.remove("0xaa"), FileError);
}

TEST(FirewallStore, FileForm) {
  test::TempDir temp;
  FirewallStore store{temp / "vaults-v1.json"};
  FirewallVault plain = solanaVault("Vault1");
  store.save(plain);
  auto text = *AtomicFile::read(*store.url());
  auto json = nlohmann::json::parse(text);
  std::vector<std::string> keys;
  // nlohmann::json sorts object keys, so the list comes out alphabetical whatever the file's
  // order. An exact match also shows that unset fields are left out, not written as null.
  for (auto& [key, value] : json[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"address", "createdAt", "keeper", "network", "owner"}));
  EXPECT_EQ(json[0]["createdAt"], "2026-03-01T09:30:00Z");
  EXPECT_NE(text.find("\n  {\n    \"address\""), std::string::npos);  // pretty-printed
  EXPECT_EQ(store.all().front(), plain);

  FirewallVault fraction = plain;
  // The file keeps whole seconds: a time ending in 400.25 is written as 09:30:00Z and reads back
  // as 400, so the record differs from the one saved but has the time of plain.
  fraction.createdAt += 0.25;
  store.save(fraction);
  EXPECT_NE(store.all().front(), fraction);
  EXPECT_EQ(store.all().front().createdAt, plain.createdAt);

  FirewallVault full = evmVault("0xbb");
  full.seed = "00ff";
  full.table = "Table1";
  store.save(full);
  EXPECT_EQ(store.all().back(), full);
  // Index 1, because Vault1 is still first: saving it again with the fraction replaced it. The
  // keys are sorted, so this pins the alphabetically first one.
  auto evm = nlohmann::json::parse(*AtomicFile::read(*store.url()))[1]["evm"];
  EXPECT_EQ(evm.begin().key(), "quoter");

  // A Solana vault keeps the id of its program's deployment; one recorded before keeps none,
  // and reads back as of the built-in id.
  FirewallVault deployed = solanaVault("Vault3");
  deployed.program = "Program1";
  store.save(deployed);
  EXPECT_EQ(store.all().back(), deployed);
  EXPECT_EQ(nlohmann::json::parse(*AtomicFile::read(*store.url()))[2]["program"], "Program1");
  EXPECT_FALSE(store.all().front().program.has_value());
}

TEST(FirewallStore, UnreadableRecordsNeverCostTheOthers) {
  test::TempDir temp;
  FirewallStore store{temp / "vaults-v1.json"};
  store.save(evmVault("0xaa"));
  store.save(evmVault("0xbb"));
  auto list = nlohmann::json::parse(*AtomicFile::read(*store.url()));
  // Two kinds of damage: the first record lacks a required field, the second names two chains
  // where one is allowed. The third record, 0xcc, is sound.
  list[0].erase("keeper");
  list[1]["network"]["chain"]["solana"] = {{"genesis", "x"}};
  list.push_back(evmVault("0xcc"));
  AtomicFile::write(*store.url(), list.dump(2));

  // The records that read are listed; the two that do not survive a save untouched.
  EXPECT_EQ(addresses(store.all()), std::vector<std::string>{"0xcc"});
  store.save(solanaVault("Vault9"));
  auto after = nlohmann::json::parse(*AtomicFile::read(*store.url()));
  // Four records: the two unreadable ones still at positions 0 and 1, then 0xcc and Vault9.
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], list[0]);
  EXPECT_EQ(after[1], list[1]);
  EXPECT_EQ(addresses(store.all()), (std::vector<std::string>{"0xcc", "Vault9"}));

  // A file that is no list at all is set aside, not written over.
  AtomicFile::write(*store.url(), "{not json");
  EXPECT_TRUE(store.all().empty());
  store.save(evmVault("0xdd"));
  EXPECT_EQ(addresses(store.all()), std::vector<std::string>{"0xdd"});
  bool kept = false;
  // The name of the copy is not fixed here, so the test reads the files that begin with the
  // store's file name, apart from lock files, and looks for the damaged text.
  for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
    if (entry.path().filename().string().starts_with("vaults-v1.json.") && !entry.path().string().ends_with(".lock"))
      kept = kept || *AtomicFile::read(entry.path()) == "{not json";
  EXPECT_TRUE(kept);
}

TEST(FirewallStore, ADamagedFileSetAsideIsToldToTheProblemLogAndTheTrader) {
  test::TempDir temp;
  SystemLogMemory system;
  const ProblemLog problems(temp / "problems.json", system);
  // The store holds a pointer to the log, so the log is declared first and is destroyed after the
  // store.
  FirewallStore store{temp / "vaults-v1.json", &problems};
  EXPECT_EQ(store.setAsideUnreadable(), std::nullopt) << "no file: nothing to say";
  store.save(evmVault("0xaa"));
  EXPECT_EQ(store.setAsideUnreadable(), std::nullopt) << "a file that reads";
  EXPECT_TRUE(problems.entries().empty());

  AtomicFile::write(*store.url(), "{not json");
  const auto told = store.setAsideUnreadable();
  ASSERT_TRUE(told.has_value());
  EXPECT_NE(told->find("vaults-v1.json.unreadable"), std::string::npos) << *told;
  EXPECT_EQ(*AtomicFile::read(temp / "vaults-v1.json.unreadable"), "{not json");
  const auto entries = problems.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].area, "vault");
  EXPECT_EQ(store.setAsideUnreadable(), std::nullopt) << "told once: the file is out of the way";

  // A save that meets a damaged file notes it in the problem log as well, not only the system log.
  AtomicFile::write(*store.url(), "[1");
  // The entry from the earlier setAsideUnreadable call is still in the log, so the count goes from
  // one to two.
  store.save(evmVault("0xbb"));
  EXPECT_EQ(problems.entries().size(), 2u);
}

TEST(FirewallVaultRecord, HexAndDeployChain) {
  // The 0x prefix is optional and, on its own, gives an empty list, not a failure. An odd number
  // of digits or an upper-case 0X is refused.
  EXPECT_EQ(bytesFromHex0x("0x"), std::vector<std::uint8_t>{});
  EXPECT_EQ(bytesFromHex0x("0x0a0B"), (std::vector<std::uint8_t>{0x0a, 0x0b}));
  EXPECT_FALSE(bytesFromHex0x("0x1"));
  EXPECT_FALSE(bytesFromHex0x("0X0a"));
  EXPECT_EQ(bytesFromHex0x("abcd"), (std::vector<std::uint8_t>{0xab, 0xcd}));

  auto chain = FirewallVault::EVMChain::sepolia().deployChain();
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->weth.size(), 20u);
  FirewallVault::EVMChain broken = FirewallVault::EVMChain::base();
  // One address that does not parse leaves the whole deployment without a value.
  broken.v3Factory = "0xzz";
  EXPECT_FALSE(broken.deployChain());
  EXPECT_EQ(firewallKind(5), FirewallKind::unpause);
}

}  // namespace firewall_store_tests
}  // namespace
}  // namespace qx
