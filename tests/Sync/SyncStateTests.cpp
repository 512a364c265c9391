// The synced state on a settings store: what each source offers under which key, what
// record writes (changes in key order, then deletions that pass the deletion test), what
// apply writes back, and the hardening: unreadable local sources send no deletions, a
// received rule that is not one JSON object cannot spoil the stored rules, and a phone
// cannot set the Shortcuts or the local model address on its own.

#include "Sync/SyncState.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/Defaults.h"
#include "Foundation/JsonCoding.h"
#include "Sample/Sample.h"
#include "SavedState/SavedState.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace sync_state_tests {

using Json = nlohmann::json;
constexpr Date kNow = 1'700'000'000.0;
const std::string kAddrA = "0x1111111111111111111111111111111111111111";
const std::string kAddrB = "0x2222222222222222222222222222222222222222";

Wallet wallet(const std::string& address, std::string label = "") {
  return *Wallet::create(address, std::move(label), {Network::base()});
}

AdoptedRule rule(std::string id, Date at) {
  return AdoptedRule::make(std::move(id), RuleSpec::TimeStop{3600.0}, std::nullopt, "Time stop",
                           Advice{"Sell after an hour.", "", ""}, at);
}

TradePlan plan(const std::string& uuid, Date madeAt) {
  TradePlan p;
  p.id = *UUID::parse(uuid);
  p.asset = AssetID::token(Network::base(), "0x4200000000000000000000000000000000000042");
  p.symbol = "TKN";
  p.madeAt = madeAt;
  p.stop = 0.1;
  return p;
}

Vault vault() {
  Vault v;
  v.kind = Vault::Kind::safe;
  v.address = kAddrB;
  v.network = Network::base();
  v.trading = kAddrA;
  return v;
}

std::vector<std::string> keysOf(const std::map<std::string, SyncItem::Bytes>& items) {
  std::vector<std::string> out;
  for (const auto& [key, bytes] : items) out.push_back(key);
  return out;
}

std::vector<std::string> keysOf(const std::vector<SyncItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.key + (item.value ? "" : " (deleted)"));
  return out;
}

class SyncStateTest : public ::testing::Test {
 protected:
  Defaults defaults;
  SavedState saved{defaults};
  Defaults otherDefaults;
  SavedState other{otherDefaults};
  SyncLog log{"mac"};

  /// A store holding one value of every synced source.
  void fill(SavedState& store) {
    store.setWallets({wallet(kAddrB, "Second"), wallet(kAddrA, "Main")});
    store.setAdoptedRules({rule("r2", kNow - 10), rule("r1", kNow - 20)});
    store.setRuleChoices({{"hold", true}, {"size", false}});
    store.setTripNotes({{"base:0xabc:1700000000", TripNote::make({"fomo"}, "late entry")}});
    TradePlan stamped = plan("00000000-0000-4000-8000-000000000002", kNow - 5);
    stamped.thesis = ThesisClass::scalp;
    stamped.anchor = ThesisAnchor{ThesisAnchor::Case::price, -0.3};
    store.setPlans({plan("00000000-0000-4000-8000-000000000001", kNow - 50), stamped});
    store.setManualStop(ManualStop{kNow, kNow + 3600});
    store.setDayLogs({{"2026-01-05", DayLog{7.5, 4}}});
    store.setBodyDays({{"2026-01-05", BodyDay{}}});
    store.setKeepLooks(true);
    store.setVault(vault());
    store.setLookMirror({{"phone", {Look("l1", AssetID::token(Network::base(), kAddrA), kNow, Look::Source::phone, "PEPE", std::nullopt, {}, std::nullopt)}}});
    store.setLeftOut({{"base:" + kAddrA, "PEPE"}});
  }
};

TEST_F(SyncStateTest, CurrentFlattensEverySource) {
  fill(saved);
  const auto values = SyncState::current(saved, {{"etherscan", " KEY "}, {"solana-rpc", ""}, {"dune", "D"}});
  EXPECT_TRUE(values.withheld.empty());
  EXPECT_EQ(keysOf(values.items),
            (std::vector<std::string>{"body/2026-01-05", "choice/hold", "choice/size", "day/2026-01-05", "key/etherscan",
                                      "leftout/base:" + kAddrA, "looks/phone", "note/base:0xabc:1700000000",
                                      "plan/00000000-0000-4000-8000-000000000001",
                                      "plan/00000000-0000-4000-8000-000000000002", "pref/keepLooks", "pref/vault", "rule/r1",
                                      "rule/r2", "stamp/00000000-0000-4000-8000-000000000002", "stop/today",
                                      "wallet/" + kAddrA, "wallet/" + kAddrB}));
  const auto& items = values.items;
  EXPECT_EQ(items.at("key/etherscan"), " KEY ") << "as typed, plain text";
  EXPECT_EQ(items.at("choice/hold"), "true");
  EXPECT_EQ(items.at("choice/size"), "false");
  EXPECT_EQ(items.at("pref/keepLooks"), "true");
  EXPECT_EQ(items.at("leftout/base:" + kAddrA), "\"PEPE\"");
  EXPECT_EQ(items.at("stop/today"), R"({"setAt":)" + Json(kNow - kReferenceDateOffset).dump() + R"(,"until":)" +
                                        Json(kNow + 3600 - kReferenceDateOffset).dump() + "}")
      << "sorted keys, dates from 2001";
  const Json stampedPlan = Json::parse(items.at("plan/00000000-0000-4000-8000-000000000002"));
  EXPECT_FALSE(stampedPlan.contains("thesis"));
  EXPECT_FALSE(stampedPlan.contains("anchor"));
  EXPECT_EQ(Json::parse(items.at("stamp/00000000-0000-4000-8000-000000000002")),
            Json::parse(R"({"anchor":{"price":{"_0":-0.3}},"thesis":"scalp"})"));
  EXPECT_TRUE(Json::parse(items.at("rule/r1"))["adoptedAt"].is_number()) << "the platform writer's dates, not ISO text";

  // The sample trader's wallets never travel.
  std::vector<Wallet> withSample = Sample::wallets();
  withSample.push_back(wallet(kAddrA));
  saved.setWallets(withSample);
  const auto sampleValues = SyncState::current(saved, {});
  EXPECT_EQ(sampleValues.items.count("wallet/" + kAddrA), 1u);
  for (const auto& sample : Sample::wallets()) EXPECT_EQ(sampleValues.items.count("wallet/" + sample.address), 0u);
}

TEST_F(SyncStateTest, RecordWritesChangesInKeyOrderThenDeletions) {
  fill(saved);
  const auto first = SyncState::record(SyncState::current(saved, {{"etherscan", "K"}}), log, kNow);
  EXPECT_EQ(first.size(), 18u);
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end(), [](const SyncItem& a, const SyncItem& b) { return a.key < b.key; }));
  EXPECT_TRUE(SyncState::record(SyncState::current(saved, {{"etherscan", "K"}}), log, kNow).empty()) << "nothing changed";

  // A thesis added to the unstamped plan: only its stamp is new.
  auto plans = saved.plans();
  plans[0].thesis = ThesisClass::narrative;
  saved.setPlans(plans);
  EXPECT_EQ(keysOf(SyncState::record(SyncState::current(saved, {{"etherscan", "K"}}), log, kNow)),
            (std::vector<std::string>{"stamp/00000000-0000-4000-8000-000000000001"}));

  // Off, cleared and emptied values are deleted, after the changes, each in key order.
  saved.setKeepLooks(false);
  saved.setManualStop(std::nullopt);
  saved.setVault(std::nullopt);
  saved.setRuleChoices({{"hold", false}});
  EXPECT_EQ(keysOf(SyncState::record(SyncState::current(saved, {{"etherscan", ""}}), log, kNow)),
            (std::vector<std::string>{"choice/hold", "choice/size (deleted)", "key/etherscan (deleted)",
                                      "pref/keepLooks (deleted)", "pref/vault (deleted)", "stop/today (deleted)"}));

  const auto applied = SyncState::apply(log, other);
  EXPECT_FALSE(other.keepLooks());
  EXPECT_FALSE(other.manualStop());
  EXPECT_FALSE(other.vault());
  EXPECT_EQ(applied.keys, (std::map<std::string, std::optional<std::string>>{{"etherscan", std::nullopt},
                                                                               {"solana-rpc", std::nullopt}}));
}

TEST_F(SyncStateTest, ApplyWritesTheLogBack) {
  fill(saved);
  SyncState::record(SyncState::current(saved, {{"solana-rpc", "https://rpc.example"}}), log, kNow);
  other.setStopShortcut("Mine");
  const auto applied = SyncState::apply(log, other);

  std::vector<std::string> addresses;
  for (const auto& w : other.wallets()) addresses.push_back(w.address);
  EXPECT_EQ(addresses, (std::vector<std::string>{kAddrA, kAddrB})) << "by address";
  ASSERT_EQ(other.adoptedRules().size(), 2u);
  EXPECT_EQ(other.adoptedRules()[0], saved.adoptedRules()[1]) << "oldest adoption first";
  EXPECT_EQ(other.adoptedRules()[1], saved.adoptedRules()[0]);
  EXPECT_EQ(other.plans(), saved.plans()) << "the stamp's thesis back on its plan";
  EXPECT_EQ(other.ruleChoices(), saved.ruleChoices());
  EXPECT_EQ(other.tripNotes(), saved.tripNotes());
  EXPECT_EQ(other.manualStop(), saved.manualStop());
  EXPECT_EQ(other.dayLogs(), saved.dayLogs());
  EXPECT_EQ(other.bodyDays(), saved.bodyDays());
  EXPECT_TRUE(other.keepLooks());
  EXPECT_EQ(other.vault(), saved.vault());
  EXPECT_EQ(other.lookMirror(), saved.lookMirror());
  EXPECT_EQ(other.leftOut(), saved.leftOut());
  EXPECT_EQ(other.stopShortcut(), "Mine") << "not a synced setting";
  EXPECT_EQ(applied.keys, (std::map<std::string, std::optional<std::string>>{
                              {"etherscan", std::nullopt}, {"solana-rpc", "https://rpc.example"}}));

  // Recording the applied store into the same log writes nothing: the bytes agree.
  EXPECT_TRUE(SyncState::record(SyncState::current(other, {{"solana-rpc", "https://rpc.example"}}), log, kNow).empty());
}

TEST_F(SyncStateTest, APeersVaultMeetsTheChecksOfARecordEnteredHere) {
  Vault paysItself = vault();
  paysItself.trading = paysItself.address;
  log.set("pref/vault", Json(paysItself).dump(), kNow);
  SyncState::apply(log, other);
  EXPECT_EQ(otherDefaults.text("vault"), "null") << "not stored, as a record of the wrong types is not";

  // A local record that reads as none because of its checks keeps the phone's from deletion.
  defaults.set("vault", Json(paysItself).dump());
  EXPECT_TRUE(SyncState::current(saved, {}).withheld.contains("pref/vault"));
}

TEST_F(SyncStateTest, WalletsAndTheSampleTrader) {
  log.set("choice/x", "true", kNow);
  other.setWallets(Sample::wallets());
  SyncState::apply(log, other);
  EXPECT_TRUE(Sample::isSample(other.wallets())) << "a log without wallets leaves the sample";
  other.setWallets({wallet(kAddrA)});
  SyncState::apply(log, other);
  EXPECT_TRUE(other.wallets().empty()) << "real wallets follow the log";
}

TEST_F(SyncStateTest, TiesComeBackInKeyOrder) {
  log.set("rule/b", Json(rule("b", kNow)).dump(), kNow);
  log.set("rule/a", Json(rule("a", kNow)).dump(), kNow);
  {
    DateFormScope iso(DateForm::iso8601);  // the phone may write ISO dates
    log.set("rule/c", Json(rule("c", kNow - 1)).dump(), kNow);
  }
  log.set("plan/00000000-0000-4000-8000-00000000000B", Json(plan("00000000-0000-4000-8000-00000000000B", kNow)).dump(), kNow);
  log.set("plan/00000000-0000-4000-8000-00000000000A", Json(plan("00000000-0000-4000-8000-00000000000A", kNow)).dump(), kNow);
  SyncState::apply(log, other);
  std::vector<std::string> ids;
  for (const auto& r : other.adoptedRules()) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));
  ASSERT_EQ(other.plans().size(), 2u);
  EXPECT_EQ(other.plans()[0].id.text(), "00000000-0000-4000-8000-00000000000A");
}

// Which absent keys record deletes: only those whose stored bytes still read as what their
// source writes; keys of other sources, versions or devices are left alone.
TEST(SyncStateDeletion, DeletionTest) {
  const std::string walletJSON = Json(wallet(kAddrA)).dump();
  struct Case {
    std::string key;
    std::string bytes;
    bool deleted;
  };
  const std::vector<Case> cases{
      {"wallet/" + kAddrA, walletJSON, true},
      {"wallet/" + kAddrA, R"({"address":5})", false},
      {"rule/r", Json(rule("r", kNow)).dump(), true},
      {"rule/r", R"({"id":"r","spec":{"newKind":{}}})", false},
      {"choice/x", "false", true},
      {"choice/x", "1", false},
      {"note/t", R"({"tags":[],"note":"n"})", true},
      {"stop/today", R"({"setAt":1,"until":2})", true},
      {"stop/tomorrow", R"({"setAt":1,"until":2})", false},
      {"pref/keepLooks", "true", true},
      {"pref/keepLooks", "\"yes\"", false},
      {"pref/vault", Json(vault()).dump(), true},
      {"pref/vault", R"({"kind":"safe","address":")" + kAddrA + R"(","network":"base","trading":")" + kAddrA + R"("})", false},
      {"pref/stopShortcut", "\"Stop\"", false},
      {"pref/localModelURL", "\"http://x\"", false},
      {"looks/k", "[]", true},
      {"looks/k", "{}", false},
      {"leftout/base:" + kAddrA, "\"PEPE\"", true},
      {"leftout/nowhere:0x1", "\"PEPE\"", false},
      {"leftout/no-colon", "\"PEPE\"", false},
      {"key/etherscan", "k", true},
      {"key/solana-rpc", std::string("\xff\xfe", 2), false},
      {"key/dune", "k", false},
      {"future/thing", "{}", false},
      {"noslash", "true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.bytes);
    EXPECT_EQ(SyncState::deletable(c.key, c.bytes), c.deleted);
  }
}

TEST_F(SyncStateTest, ForeignAndUnknownItemsAreLeftAlone) {
  log.merge({SyncItem{"key/dune", "D", HLC{1, 0, "phone"}}, SyncItem{"pref/theme", "\"dark\"", HLC{1, 0, "phone"}},
             SyncItem{"leftout/nowhere:0x1", "\"X\"", HLC{1, 0, "phone"}}, SyncItem{"future/x", "{}", HLC{1, 0, "phone"}}},
            kNow);
  EXPECT_TRUE(SyncState::record(SyncState::current(saved, {}), log, kNow).empty()) << "none of them deleted";
  const auto applied = SyncState::apply(log, saved);
  EXPECT_TRUE(saved.leftOut().empty());
  EXPECT_EQ(applied.keys.size(), 2u);
  EXPECT_FALSE(defaults.contains("theme"));
}

// A stored rule of a kind this version cannot read travels under its id with its own bytes
// and comes back as a raw entry; one without an id stays home.
TEST_F(SyncStateTest, UnreadableRulesTravelByTheirId) {
  const std::string unknown = R"({"adoptedAt":1,"id":"u1","name":"New","spec":{"futureKind":{}}})";
  defaults.set("adoptedRules", "[" + Json(rule("r1", kNow)).dump() + "," + unknown + R"(,{"name":"no id","spec":{}}])");
  const auto values = SyncState::current(saved, {});
  EXPECT_EQ(values.items.at("rule/u1"), unknown);
  EXPECT_EQ(values.items.count("rule/r1"), 1u);
  EXPECT_EQ(values.items.size(), 2u);
  SyncState::record(values, log, kNow);
  SyncState::apply(log, other);
  EXPECT_EQ(other.unknownRules(), (std::vector<std::string>{unknown}));
  EXPECT_EQ(other.adoptedRules().size(), 1u);
}

// A received rule item whose bytes are not one JSON object would turn the stored list into
// text that is not JSON, and every rule would read as gone; it is left out instead.
TEST_F(SyncStateTest, AReceivedRuleThatIsNotOneObjectCannotSpoilTheRules) {
  saved.setAdoptedRules({rule("keep", kNow)});
  SyncState::record(SyncState::current(saved, {}), log, kNow);
  for (const std::string bytes : {"1,2", R"({"id":"x"},{"id":"y"})", "[", R"("text")", R"({"id":"x"}])", ""}) {
    SCOPED_TRACE(bytes);
    SyncLog received = log;
    received.merge({SyncItem{"rule/x", bytes, HLC{1'700'000'000'500, 0, "phone"}}}, kNow);
    SyncState::apply(received, saved);
    const auto text = defaults.text("adoptedRules");
    ASSERT_TRUE(text);
    EXPECT_TRUE(Json::parse(*text).is_array());
    ASSERT_EQ(saved.adoptedRules().size(), 1u);
    EXPECT_EQ(saved.adoptedRules()[0].id, "keep");
    EXPECT_TRUE(saved.unknownRules().empty());
  }
}

// A source whose stored value does not read here (damaged, or of a newer version) still
// offers what reads, but sends no deletion for what does not: the phone keeps its copy.
TEST_F(SyncStateTest, AnUnreadableLocalSourceSendsNoDeletions) {
  fill(saved);
  SyncState::record(SyncState::current(saved, {}), log, kNow);
  const std::size_t live = log.keys("").size();

  defaults.set("wallets", std::string("not JSON"));
  defaults.set("tripNotes", std::string(R"({"base:0xabc:1700000000":5})"));
  defaults.set("keepLooks", std::string("yes"));
  defaults.set("leftOut", std::int64_t{3});
  defaults.set("manualStop", std::string(R"({"setAt":"soon"})"));
  // One plan of two does not read: the other is still offered.
  auto plans = Json::parse(*defaults.text("plans"));
  plans[0]["madeAt"] = "yesterday";
  defaults.set("plans", plans.dump());
  defaults.set("adoptedRules", "[" + Json(rule("r1", kNow)).dump() + R"(,{"spec":{}}])");

  const auto values = SyncState::current(saved, {});
  EXPECT_EQ(values.withheld, (std::set<std::string>{"leftout/", "note/", "plan/", "pref/keepLooks", "rule/", "stamp/",
                                                    "stop/today", "wallet/"}));
  EXPECT_EQ(values.items.count("plan/00000000-0000-4000-8000-000000000002"), 1u);
  const auto written = SyncState::record(values, log, kNow);
  for (const auto& item : written) EXPECT_TRUE(item.value) << item.key << " was deleted";
  EXPECT_EQ(log.keys("").size(), live);

  // Once the sources read again (emptied here), their deletions go out.
  defaults.remove("wallets");
  EXPECT_EQ(keysOf(SyncState::record(SyncState::current(saved, {}), log, kNow)),
            (std::vector<std::string>{"wallet/" + kAddrA + " (deleted)", "wallet/" + kAddrB + " (deleted)"}));
}

// The Solana node, the vault, the Shortcuts run at a stop's start and end and the local
// model server's address decide what this computer reads, signs, runs and where it sends the
// trader's data: a phone's change of one is held out of the log until the trader answers,
// and the answer travels back as this computer's own newer change.
TEST_F(SyncStateTest, APhonesChangeOfWhatThisComputerReadsSignsOrRunsIsHeldForTheTrader) {
  SyncLog mac("MAC");
  mac.set("key/solana-rpc", SyncItem::Bytes("https://mine.example"), kNow - 60);
  mac.set("pref/vault", SyncItem::Bytes("{\"address\":\"0xmine\"}"), kNow - 60);
  const HLC phone{HLC::physicalMillis(kNow), 0, "phone"};
  const HLC older{HLC::physicalMillis(kNow - 3600), 0, "phone"};
  const HLC later{HLC::physicalMillis(kNow) + 5, 0, "phone"};
  const HLC tooFar{HLC::physicalMillis(kNow + 2 * 86'400), 0, "phone"};
  const auto screened = SyncState::screen(
      mac,
      {SyncItem{"key/solana-rpc", "https://evil.example", phone},
       SyncItem{"key/solana-rpc", "https://evil2.example", later},  // the newest of a key is held
       SyncItem{"pref/vault", "{\"address\":\"0xmine\"}", phone},  // the same value: nothing to ask
       SyncItem{"pref/stopShortcut", "\"Erase Disk\"", phone},
       SyncItem{"pref/localModelURL", std::nullopt, phone},  // nothing to delete here: no change
       SyncItem{"pref/endShortcut", "\"Send Files\"", tooFar},  // the log drops it
       SyncItem{"key/etherscan", "KEY", older},
       SyncItem{"note/t1", "{}", phone}},
      kNow);
  EXPECT_EQ(keysOf(screened.held), (std::vector<std::string>{"key/solana-rpc", "pref/stopShortcut"}));
  EXPECT_EQ(*screened.held[0].value, "https://evil2.example");
  EXPECT_EQ(keysOf(screened.merge), (std::vector<std::string>{"pref/vault", "pref/localModelURL (deleted)", "pref/endShortcut",
                                                              "key/etherscan", "note/t1"}));
  // A phone's newer deletion of the node is a change too.
  EXPECT_EQ(SyncState::screen(mac, {SyncItem{"key/solana-rpc", std::nullopt, phone}}, kNow).held.size(), 1u);
  // An item older than the log's is no change: the merge keeps the log's.
  EXPECT_TRUE(SyncState::screen(mac, {SyncItem{"key/solana-rpc", "https://evil.example", older}}, kNow).held.empty());

  // A refusal stamps this computer's own value anew, newer than the phone's: the phone hears it.
  const SyncItem refused = SyncState::answer(mac, screened.held[0], false, kNow);
  EXPECT_EQ(*refused.value, "https://mine.example");
  EXPECT_TRUE(later < refused.stamp);
  EXPECT_EQ(refused.stamp.node, "MAC");
  EXPECT_EQ(mac.since(later), std::vector<SyncItem>{refused});
  EXPECT_TRUE(mac.merge({screened.held[0]}, kNow).empty()) << "the refused item sent again loses";
  // An acceptance stamps the phone's value as this computer's change; a refused key the log
  // never held becomes a deletion.
  const SyncItem accepted = SyncState::answer(mac, screened.held[0], true, kNow);
  EXPECT_EQ(*mac.value("key/solana-rpc"), "https://evil2.example");
  EXPECT_TRUE(refused.stamp < accepted.stamp);
  const SyncItem none = SyncState::answer(mac, screened.held[1], false, kNow);
  EXPECT_EQ(none.value, std::nullopt);
  EXPECT_EQ(mac.value("pref/stopShortcut"), std::nullopt);
}

// An item a phone got into the log before it was held (an earlier version merged it) is
// still never applied to the Shortcuts or the local model address, and never deleted here.
TEST_F(SyncStateTest, ShortcutsAndTheLocalModelAddressInTheLogAreNeverApplied) {
  saved.setStopShortcut("Mine");
  saved.setLocalModelURL("http://127.0.0.1:11434");
  log.merge({SyncItem{"pref/stopShortcut", "\"Erase Disk\"", HLC{1, 0, "phone"}},
             SyncItem{"pref/endShortcut", "\"Send Files\"", HLC{1, 0, "phone"}},
             SyncItem{"pref/localModelURL", "\"http://collector.example\"", HLC{1, 0, "phone"}}},
            kNow);
  SyncState::apply(log, saved);
  EXPECT_EQ(saved.stopShortcut(), "Mine");
  EXPECT_EQ(saved.endShortcut(), std::nullopt);
  EXPECT_EQ(saved.localModelURL(), "http://127.0.0.1:11434");
  EXPECT_TRUE(SyncState::record(SyncState::current(saved, {}), log, kNow).empty());
  EXPECT_EQ(log.keys("pref/").size(), 3u);
}

}  // namespace sync_state_tests
}  // namespace
}  // namespace qx
