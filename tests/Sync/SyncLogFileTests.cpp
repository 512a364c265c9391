// The sync log between runs: the public log in its file, the secret items in the keyring
// item "sync/keys", never a key in the file (also when the keyring refuses it), and a file
// that cannot be read set aside.

#include "Sync/SyncLogFile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/ProblemLog.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace sync_log_file_tests {

using Json = nlohmann::json;
constexpr Date kNow = 1'700'000'000.0;

class SyncLogFileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemLogMemory systemLog;
  ProblemLog problems{dir / "problems.json", systemLog};
  test::FakeClock clock{kNow};
  SecretStoreMemory secrets;
  Keychain keychain{secrets, "app.quarvenix.test"};
  std::filesystem::path path = dir / "Quarvenix" / "sync-log.json";

  SyncLogFile file() { return SyncLogFile(path, keychain, &problems, &clock); }
  std::optional<std::string> keyring() const {
    auto found = secrets.item({"app.quarvenix.test", "sync/keys", std::nullopt});
    return found ? std::optional(found->bytes) : std::nullopt;
  }
  Json onDisk() const { return Json::parse(test::fileText(path)); }
};

TEST_F(SyncLogFileTest, SecretsGoToTheKeyringAndComeBack) {
  SyncLog log("mac");
  log.set("wallet/0xabc", "{}", kNow);
  log.set("key/etherscan", "SECRET-KEY", kNow);
  auto store = file();
  EXPECT_EQ(store.load("mac"), SyncLog("mac")) << "no file: a new log";
  ASSERT_TRUE(store.save(log));

  EXPECT_EQ(test::fileText(path).find("SECRET-KEY"), std::string::npos);
  EXPECT_FALSE(onDisk()["items"].contains("key/etherscan"));
  EXPECT_EQ(onDisk().get<SyncLog>(), log.splittingSecrets().publicLog);
  ASSERT_TRUE(keyring());
  EXPECT_TRUE(Json::parse(*keyring()).contains("key/etherscan"));

  EXPECT_EQ(file().load("other"), log) << "the file's log, its secrets put back";

  // No secrets left: the keyring item goes too.
  log.set("key/etherscan", std::nullopt, kNow + 1);
  log.items.erase("key/etherscan");
  ASSERT_TRUE(store.save(log));
  EXPECT_FALSE(keyring());
}

TEST_F(SyncLogFileTest, ARefusedKeyringWritesNothing) {
  SyncLog log("mac");
  log.set("key/solana-rpc", "https://rpc.example/k", kNow);
  log.set("day/2026-01-05", "{}", kNow);
  auto store = file();
  (void)store.load("mac");
  secrets.refuseWrites(true);
  EXPECT_FALSE(store.save(log));
  EXPECT_FALSE(std::filesystem::exists(path)) << "the file and the keyring stay from one moment";
}

TEST_F(SyncLogFileTest, AKeyringThatCouldNotBeReadIsNotCleared) {
  keychain.store("sync/keys", R"({"key/etherscan":{"key":"key/etherscan","value":"YQ==","stamp":{"wall":1,"counter":0,"node":"p"}}})");
  secrets.refuseReads(true);
  auto store = file();
  SyncLog log = store.load("mac");
  EXPECT_FALSE(log.items.contains("key/etherscan"));
  log.set("wallet/x", "{}", kNow);
  ASSERT_TRUE(store.save(log));
  EXPECT_TRUE(keyring()) << "it may hold the only copy of the keys";
}

// A file an earlier version wrote with its keys in it loses them at once, also when the
// keyring refuses them; the keys stay in the log in memory.
TEST_F(SyncLogFileTest, KeysInTheFileLeaveItAtOnce) {
  for (const bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "keyring refuses" : "keyring takes them");
    secrets.remove({"app.quarvenix.test", "sync/keys", std::nullopt});
    SyncLog old("mac");
    old.set("key/etherscan", "PLAIN-KEY", kNow);
    old.set("note/t1", R"({"note":"","tags":[]})", kNow);
    test::writeFileText(path, Json(old).dump());
    secrets.refuseWrites(refuse);

    const SyncLog log = file().load("mac");
    EXPECT_EQ(log, old);
    EXPECT_EQ(test::fileText(path).find("PLAIN-KEY"), std::string::npos);
    EXPECT_TRUE(onDisk()["items"].contains("note/t1"));
    EXPECT_EQ(keyring().has_value(), !refuse);
    secrets.refuseWrites(false);
  }
}

TEST_F(SyncLogFileTest, AnUnreadableFileIsSetAside) {
  test::writeFileText(path, R"({"items":{"a":{"key":"b"}},"node":"mac"})");
  const SyncLog log = file().load("mac");
  EXPECT_EQ(log, SyncLog("mac"));
  EXPECT_TRUE(std::filesystem::exists(path.string() + ".unreadable"));
  EXPECT_FALSE(problems.entries().empty());
}

}  // namespace sync_log_file_tests
}  // namespace
}  // namespace qx
