// The sync log: setting, merging (newer, equal, older, tombstones, the one-day future
// limit), since, keys, the secret split and restore, its JSON, and two devices that end in
// the same state whichever order they meet.

#include "Sync/SyncLog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qx {
namespace {
namespace sync_log_tests {

using Json = nlohmann::json;
constexpr Date kNow = 1'700'000'000.0;
constexpr std::int64_t kNowMs = 1'700'000'000'000;

SyncItem item(std::string key, std::optional<std::string> value, std::int64_t wall, std::int32_t counter = 0,
              std::string node = "phone") {
  return SyncItem{std::move(key), std::move(value), HLC{wall, counter, std::move(node)}};
}

TEST(SyncLog, SettingStampsEveryTime) {
  SyncLog log("mac");
  const SyncItem first = log.set("stop/today", "a", kNow);
  const SyncItem second = log.set("stop/today", "a", kNow);
  EXPECT_EQ(first.stamp, (HLC{kNowMs, 0, "mac"}));
  EXPECT_EQ(second.stamp, (HLC{kNowMs, 1, "mac"}));
  EXPECT_EQ(log.clock, second.stamp);
  EXPECT_EQ(log.items.at("stop/today"), second);
  EXPECT_EQ(log.set("stop/today", std::nullopt, kNow).value, std::nullopt);
  EXPECT_EQ(log.value("stop/today"), std::nullopt);
  EXPECT_EQ(log.items.size(), 1u) << "the tombstone stays";
}

TEST(SyncLog, MergeCases) {
  SyncLog log("mac");
  log.set("a", "1", kNow);  // (kNowMs, 0, mac)
  const HLC held = log.items.at("a").stamp;

  // Equal stamp: nothing stored or reported, but the clock moves.
  EXPECT_TRUE(log.merge({SyncItem{"a", "other", held}}, kNow).empty());
  EXPECT_EQ(log.value("a"), "1");
  EXPECT_EQ(log.clock, (HLC{kNowMs, 1, "mac"}));

  // Older: kept, not reported, the clock still moves.
  EXPECT_TRUE(log.merge({item("a", "old", kNowMs - 5)}, kNow).empty());
  EXPECT_EQ(log.value("a"), "1");
  EXPECT_EQ(log.clock, (HLC{kNowMs, 2, "mac"}));

  // Newer with the same bytes: stored with its own stamp, not reported.
  const SyncItem same = item("a", "1", kNowMs + 10);
  EXPECT_TRUE(log.merge({same}, kNow).empty());
  EXPECT_EQ(log.items.at("a"), same);
  EXPECT_EQ(log.clock, (HLC{kNowMs + 10, 1, "mac"}));

  // A newer deletion of a live key is reported; a tombstone of a key never seen is stored
  // but not reported; a key that changes twice in one list is listed twice.
  EXPECT_EQ(log.merge({item("a", std::nullopt, kNowMs + 20), item("b", std::nullopt, kNowMs + 20),
                       item("c", "x", kNowMs + 21), item("c", "y", kNowMs + 22)},
                      kNow),
            (std::vector<std::string>{"a", "c", "c"}));
  EXPECT_FALSE(log.items.at("a").value);
  ASSERT_TRUE(log.items.contains("b"));
  EXPECT_FALSE(log.items.at("b").value);
  EXPECT_EQ(log.value("c"), "y");
  EXPECT_TRUE(log.merge({}, kNow).empty());
}

TEST(SyncLog, TheFutureLimitIsOneDay) {
  SyncLog log("mac");
  const std::int64_t limit = kNowMs + 86'400'000;
  EXPECT_TRUE(log.merge({item("far", "x", limit + 1)}, kNow).empty());
  EXPECT_FALSE(log.items.contains("far"));
  EXPECT_FALSE(log.clock) << "an item past the limit does not move the clock";
  EXPECT_EQ(log.merge({item("edge", "x", limit)}, kNow), (std::vector<std::string>{"edge"}));
  EXPECT_EQ(log.clock, (HLC{limit, 1, "mac"}));
  EXPECT_THROW(log.merge({item("x", "y", 1)}, std::numeric_limits<double>::infinity()), ClockError);
  EXPECT_FALSE(log.items.contains("x"));
}

TEST(SyncLog, SinceAndKeys) {
  SyncLog log("mac");
  log.merge({item("look/b", "2", kNowMs - 30), item("look/a", "1", kNowMs - 20), item("look/c", std::nullopt, kNowMs - 40),
             item("other", "x", kNowMs - 10)},
            kNow);
  const auto all = log.since(std::nullopt);
  std::vector<std::string> order;
  for (const auto& each : all) order.push_back(each.key);
  EXPECT_EQ(order, (std::vector<std::string>{"look/c", "look/b", "look/a", "other"})) << "oldest first, tombstones too";
  EXPECT_TRUE(log.since(all.back().stamp).empty());
  ASSERT_EQ(log.since(all[1].stamp).size(), 2u);
  EXPECT_EQ(log.keys("look/"), (std::vector<std::string>{"look/a", "look/b"}));
  EXPECT_TRUE(log.keys("none/").empty());
}

TEST(SyncLog, SecretsSplitAndRestore) {
  SyncLog plain("mac");
  plain.set("wallet/x", "w", kNow);
  const auto noSecrets = plain.splittingSecrets();
  EXPECT_TRUE(noSecrets.secrets.empty());
  EXPECT_EQ(noSecrets.publicLog, plain);

  SyncLog log = plain;
  log.set("key/etherscan", "k1", kNow);
  const auto split = log.splittingSecrets();
  EXPECT_EQ(split.publicLog.items.size(), 1u);
  EXPECT_EQ(split.publicLog.clock, log.clock);
  EXPECT_EQ(split.secrets.size(), 1u);
  EXPECT_TRUE(log.items.contains("key/etherscan")) << "the log itself is left alone";
  EXPECT_TRUE(SyncLog::isSecretKey("key/solana-rpc"));
  EXPECT_FALSE(SyncLog::isSecretKey("keys/etherscan"));

  // Restoring into the public log: newer secrets come back and the clock follows; an older
  // one and a key outside "key/" are ignored.
  SyncLog restored = split.publicLog;
  const SyncItem newer = item("key/solana-rpc", "https://rpc", kNowMs + 500, 2, "phone");
  restored.restoreSecrets({{"key/etherscan", split.secrets.at("key/etherscan")}, {"key/solana-rpc", newer},
                           {"wallet/y", item("wallet/y", "w", kNowMs + 900)}});
  EXPECT_EQ(restored.value("key/etherscan"), "k1");
  EXPECT_EQ(restored.items.at("key/solana-rpc"), newer);
  EXPECT_FALSE(restored.items.contains("wallet/y"));
  EXPECT_EQ(restored.clock, newer.stamp) << "may carry another node";
  EXPECT_EQ(restored.set("x", "1", kNow).stamp.node, "mac");

  const HLC clockBefore = *restored.clock;
  restored.restoreSecrets({{"key/solana-rpc", item("key/solana-rpc", "older", kNowMs + 100)}});
  EXPECT_EQ(restored.value("key/solana-rpc"), "https://rpc");
  EXPECT_EQ(restored.clock, clockBefore);
}

TEST(SyncLog, JSON) {
  SyncLog log("mac");
  EXPECT_EQ(Json(log), Json::parse(R"({"items":{},"node":"mac"})"));
  log.set("a", "hi", kNow);
  log.set("b", std::nullopt, kNow);
  const Json json = log;
  EXPECT_EQ(json["clock"], Json(*log.clock));
  EXPECT_EQ(json["items"]["a"]["value"], "aGk=");
  EXPECT_FALSE(json["items"]["b"].contains("value"));
  EXPECT_EQ(json.get<SyncLog>(), log);
  EXPECT_EQ(Json::parse(R"({"items":{},"node":"m","clock":null})").get<SyncLog>(), SyncLog("m"));

  Json wrongName = json;
  wrongName["items"]["c"] = wrongName["items"]["a"];
  EXPECT_ANY_THROW((void)wrongName.get<SyncLog>()) << "an item under another key's name";
  Json badItem = json;
  badItem["items"]["a"]["value"] = "not base64!";
  EXPECT_ANY_THROW((void)badItem.get<SyncLog>());
  EXPECT_ANY_THROW((void)Json::parse(R"({"items":{}})").get<SyncLog>());
}

// Two devices that change keys while apart agree once each has merged the other's items,
// whichever merges first, and a tombstone wins like a value.
TEST(SyncLog, TwoLogsConvergeInEitherOrder) {
  for (const bool macFirst : {true, false}) {
    SCOPED_TRACE(macFirst ? "mac merges first" : "phone merges first");
    SyncLog mac("mac"), phone("phone");
    mac.set("shared", "from mac", kNow);
    mac.set("gone", "v", kNow);
    phone.merge(mac.since(std::nullopt), kNow + 1);
    phone.set("gone", std::nullopt, kNow + 2);
    phone.set("shared", "from phone", kNow + 2);  // later: wins
    mac.set("mac only", "m", kNow + 3);
    mac.set("late", "mac", kNow + 4);
    phone.set("late", "phone", kNow + 3.5);  // earlier wall: the mac's wins

    const auto macItems = mac.since(std::nullopt);
    const auto phoneItems = phone.since(std::nullopt);
    if (macFirst) {
      mac.merge(phoneItems, kNow + 5);
      phone.merge(macItems, kNow + 5);
    } else {
      phone.merge(macItems, kNow + 5);
      mac.merge(phoneItems, kNow + 5);
    }
    EXPECT_EQ(mac.items, phone.items);
    EXPECT_EQ(mac.value("shared"), "from phone");
    EXPECT_EQ(mac.value("late"), "mac");
    EXPECT_EQ(mac.value("gone"), std::nullopt);
    EXPECT_EQ(phone.value("mac only"), "m");
  }
}

}  // namespace sync_log_tests
}  // namespace
}  // namespace qx
