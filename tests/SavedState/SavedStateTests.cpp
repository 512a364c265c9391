#include "SavedState/SavedState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using Json = nlohmann::json;

class SavedStateTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemLogMemory systemLog;
  ProblemLog problems{dir / "problems.json", systemLog};
  test::FakeClock clock{1714564800.0};
  Defaults defaults{dir / "config"};
  SavedState store{defaults, &problems, &clock};

  Json storedJSON(std::string_view key) const { return Json::parse(defaults.text(key).value()); }
  std::size_t problemCount() const { return problems.entries().size(); }
};

TradePlan plan(int n) {
  TradePlan p;
  p.id = UUID::random();
  p.asset = AssetID::token(Network::base(), "0x4200000000000000000000000000000000000042");
  p.symbol = "T" + std::to_string(n);
  p.madeAt = 1714564800.0 + n;
  return p;
}

AdoptedRule adopted(std::string id) {
  return AdoptedRule::make(std::move(id), RuleSpec::TimeStop{3600.0}, std::nullopt, "Time stop",
                           Advice{"Sell after an hour.", "", ""}, 1714564800.0);
}

// Every key read on an empty store, and again with a value of the wrong kind under every
// key: both give the key's default.
TEST_F(SavedStateTest, EveryKeyReadsItsDefaultWhenMissingOrOfAnotherKind) {
  auto expectDefaults = [this](const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(store.nativeIsPosition());
    EXPECT_TRUE(store.menuBar());
    EXPECT_FALSE(store.journalAuto());
    EXPECT_FALSE(store.logDays());
    EXPECT_FALSE(store.examine());
    EXPECT_FALSE(store.askThesis());
    EXPECT_FALSE(store.startHereClosed());
    EXPECT_FALSE(store.openedCostliest());
    EXPECT_FALSE(store.changedARule());
    EXPECT_FALSE(store.cardOnPages());
    EXPECT_FALSE(store.blockSites());
    EXPECT_FALSE(store.gate());
    EXPECT_TRUE(store.hotKeys());
    EXPECT_FALSE(store.askTags());
    EXPECT_FALSE(store.keepLooks());
    EXPECT_FALSE(store.sealOutside());
    EXPECT_TRUE(store.comparePublic());
    EXPECT_FALSE(store.watchClipboard());
    EXPECT_FALSE(store.sessionHUD());
    EXPECT_FALSE(store.notify());
    EXPECT_EQ(store.overrideBudget(), 2);
    EXPECT_EQ(store.accountSize(), std::nullopt);
    EXPECT_EQ(store.stopShortcut(), std::nullopt);
    EXPECT_EQ(store.endShortcut(), std::nullopt);
    EXPECT_EQ(store.localModelURL(), "");
    EXPECT_EQ(store.journalBookmark(), std::nullopt);
    EXPECT_EQ(store.rulesBookmark(), std::nullopt);
    EXPECT_EQ(store.rulesDraft(), std::nullopt);
    EXPECT_EQ(store.weekClosed(), std::nullopt);
    EXPECT_EQ(store.weekReviewed(), std::nullopt);
    EXPECT_EQ(store.focusStopSet(), std::nullopt);
    EXPECT_EQ(store.autopsyPosted(), std::nullopt);
    EXPECT_EQ(store.weekPosted(), std::nullopt);
    EXPECT_TRUE(store.readyNoted().empty());
    EXPECT_EQ(store.tagKeys(), std::nullopt);
    EXPECT_TRUE(store.notMine().empty());
    EXPECT_TRUE(store.leftOut().empty());
    EXPECT_TRUE(store.wallets().empty());
    EXPECT_EQ(store.manualStop(), std::nullopt);
    EXPECT_TRUE(store.plans().empty());
    EXPECT_TRUE(store.dayLogs().empty());
    EXPECT_TRUE(store.bodyDays().empty());
    EXPECT_TRUE(store.unwindFirsts().empty());
    EXPECT_TRUE(store.bumpLog().empty());
    EXPECT_EQ(store.vault(), std::nullopt);
    EXPECT_TRUE(store.vaultLimits().empty());
    EXPECT_EQ(store.budgetRaise(), std::nullopt);
    EXPECT_TRUE(store.gateLog().empty());
    EXPECT_TRUE(store.stopLog().empty());
    EXPECT_TRUE(store.lookMirror().empty());
    EXPECT_TRUE(store.ownRuleSeen().empty());
    EXPECT_TRUE(store.postedAlerts().empty());
    EXPECT_TRUE(store.ruleChoices().empty());
    EXPECT_TRUE(store.reviewMarks().empty());
    EXPECT_TRUE(store.tripNotes().empty());
    EXPECT_TRUE(store.bookDrafts().empty());
    EXPECT_TRUE(store.adoptedRules().empty());
    EXPECT_TRUE(store.unknownRules().empty());
  };
  expectDefaults("empty store");

  const char* keys[] = {"nativeIsPosition", "menuBar", "journalAuto", "logDays", "examine", "askThesis", "startHereClosed",
                        "openedCostliest", "changedARule", "cardOnPages", "blockSites", "gate", "hotKeys", "askTags",
                        "keepLooks", "sealOutside", "comparePublic", "watchClipboard", "sessionHUD", "notify",
                        "accountSize", "stopShortcut", "endShortcut", "localModelURL", "journalBookmark", "rulesBookmark",
                        "rulesDraft", "weekClosed", "weekReviewed", "focusStopSet", "autopsyPosted", "weekPosted",
                        "readyNoted", "tagKeys", "notMine", "leftOut", "wallets", "manualStop", "plans", "dayLogs",
                        "bodyDays", "unwindFirsts", "bumpLog", "vault", "vaultLimits", "budgetRaise", "gateLog", "stopLog",
                        "lookMirror", "ownRuleSeen", "postedAlerts", "ruleChoices", "reviewMarks", "tripNotes",
                        "bookDrafts", "adoptedRules"};
  // A dictionary of numbers is no kind any key uses.
  for (const char* key : keys) defaults.setRaw(key, R"({"map":{"a":1}})");
  defaults.set("overrideBudget", std::string("five"));
  expectDefaults("wrong kinds");

  // JSON keys holding a text that is JSON of the wrong shape, or not JSON at all.
  for (const char* key : {"wallets", "plans", "dayLogs", "bumpLog", "postedAlerts", "ruleChoices", "tripNotes", "adoptedRules"})
    defaults.set(key, std::string("{\"not\":\"a list\"}"));
  for (const char* key : {"manualStop", "vault", "budgetRaise", "bodyDays", "reviewMarks", "lookMirror", "bookDrafts"})
    defaults.set(key, std::string("[not json"));
  expectDefaults("text of the wrong shape");
  EXPECT_GT(problemCount(), 0u) << "unreadable saved values are recorded, not silent";
}

TEST_F(SavedStateTest, SimpleValuesRoundTripAndEmptyValuesRemoveTheirKeys) {
  store.setMenuBar(false);
  store.setNotify(true);
  EXPECT_FALSE(store.menuBar());
  EXPECT_TRUE(store.notify());
  store.setOverrideBudget(0);
  EXPECT_EQ(store.overrideBudget(), 0);

  store.setAccountSize(2500.5);
  EXPECT_EQ(store.accountSize(), 2500.5);
  for (std::optional<double> removes : {std::optional<double>(0.0), std::optional<double>(-5.0), std::optional<double>(NAN), std::optional<double>()}) {
    store.setAccountSize(2500.5);
    store.setAccountSize(removes);
    EXPECT_FALSE(defaults.contains("accountSize"));
    EXPECT_EQ(store.accountSize(), std::nullopt);
  }

  store.setStopShortcut("Stop trading");
  EXPECT_EQ(store.stopShortcut(), "Stop trading");
  store.setStopShortcut(std::nullopt);
  EXPECT_FALSE(defaults.contains("stopShortcut"));

  store.setRulesBookmark(Defaults::Bytes{0, 1, 2, 255});
  EXPECT_EQ(store.rulesBookmark(), (Defaults::Bytes{0, 1, 2, 255}));
  store.setRulesBookmark(std::nullopt);
  EXPECT_FALSE(defaults.contains("rulesBookmark"));

  store.setRulesDraft(RulesDraft{"when buy: no", "old"});
  EXPECT_EQ(store.rulesDraft(), (RulesDraft{"when buy: no", "old"}));
  defaults.remove("rulesDraftBase");
  EXPECT_EQ(store.rulesDraft(), (RulesDraft{"when buy: no", ""}));
  store.setRulesDraft(std::nullopt);
  EXPECT_FALSE(defaults.contains("rulesDraft"));
  EXPECT_FALSE(defaults.contains("rulesDraftBase"));

  store.setTagKeys(std::vector<std::string>{"fomo", "late"});
  EXPECT_EQ(store.tagKeys(), (std::vector<std::string>{"fomo", "late"}));
  store.setTagKeys(std::nullopt);
  EXPECT_FALSE(defaults.contains("tagKeys"));

  store.setWeekClosed(1714564800.25);
  EXPECT_EQ(store.weekClosed(), 1714564800.25);
  store.setWeekClosed(std::nullopt);
  EXPECT_FALSE(defaults.contains("weekClosed"));

  store.setNotMine({"b", "a", "c"});
  EXPECT_EQ(defaults.texts("notMine"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(store.notMine(), (std::set<std::string>{"a", "b", "c"}));

  store.setLeftOut({{"base:0xabc", "PEPE"}});
  EXPECT_EQ(store.leftOut(), (std::map<std::string, std::string>{{"base:0xabc", "PEPE"}}));
  defaults.setRaw("leftOut", R"({"map":{"base:0xabc":"PEPE","base:0xdef":3}})");
  EXPECT_TRUE(store.leftOut().empty());

  store.setManualStop(ManualStop{1714564800.0, 1714600000.0});
  EXPECT_EQ(store.manualStop(), (ManualStop{1714564800.0, 1714600000.0}));
  store.setManualStop(std::nullopt);
  EXPECT_FALSE(defaults.contains("manualStop"));

  store.setBookDrafts({{"Scalps", RulesDraft{"a", "b"}}});
  EXPECT_EQ(store.bookDrafts().at("Scalps"), (RulesDraft{"a", "b"}));
  store.setBookDrafts({});
  EXPECT_FALSE(defaults.contains("bookDrafts"));

  Vault vault{Vault::Kind::safe, "0x1111111111111111111111111111111111111111", Network::base(),
              "0x2222222222222222222222222222222222222222", 500.0, 1714564800.0, Vault::Raise{900.0, 1714600000.0}};
  store.setVault(vault);
  EXPECT_EQ(store.vault(), vault);
  store.setVault(std::nullopt);
  EXPECT_EQ(defaults.text("vault"), "null");
  EXPECT_EQ(store.vault(), std::nullopt);
  // A record that decodes but could not have been entered reads as none, recorded; one typed
  // with capitals reads back normalised.
  const std::size_t before = problemCount();
  Vault paysItself = vault;
  paysItself.trading = " 0x1111111111111111111111111111111111111111";
  store.setVault(paysItself);
  EXPECT_EQ(store.vault(), std::nullopt);
  EXPECT_EQ(problemCount(), before + 1);
  Vault capitals = vault;
  capitals.address = "0xABCD111111111111111111111111111111111111";
  store.setVault(capitals);
  ASSERT_TRUE(store.vault());
  EXPECT_EQ(store.vault()->address, "0xabcd111111111111111111111111111111111111");
  store.setVault(std::nullopt);
  store.setBudgetRaise(BudgetRaise{5, 1715000000.0});
  EXPECT_EQ(store.budgetRaise(), (BudgetRaise{5, 1715000000.0}));
  store.setBudgetRaise(std::nullopt);
  EXPECT_EQ(defaults.text("budgetRaise"), "null");
  EXPECT_EQ(store.budgetRaise(), std::nullopt);
}

TEST_F(SavedStateTest, LogsKeepTheirNewest200AndBodyDaysThe14GreatestKeys) {
  std::vector<TradePlan> plans;
  for (int i = 0; i < 201; ++i) plans.push_back(plan(i));
  store.setPlans(plans);
  auto kept = store.plans();
  ASSERT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.front(), plans[1]);
  EXPECT_EQ(kept.back(), plans[200]);
  plans.pop_back();
  store.setPlans(plans);
  EXPECT_EQ(store.plans(), plans);

  std::vector<BumpEvent> bumps(201, BumpEvent{BumpEvent::Kind::continued, 1.0, "site", true});
  bumps.back().what = "newest";
  store.setBumpLog(bumps);
  EXPECT_EQ(store.bumpLog().size(), 200u);
  EXPECT_EQ(store.bumpLog().back().what, "newest");
  store.setGateLog(std::vector<GateEvent>(201, GateEvent{GateEvent::Kind::held, 1.0, std::nullopt, std::nullopt, "x.io"}));
  EXPECT_EQ(store.gateLog().size(), 200u);
  store.setStopLog(std::vector<StopEvent>(250, StopEvent{StopEvent::Kind::set, 1.0, ManualStop{1.0, 2.0}}));
  EXPECT_EQ(store.stopLog().size(), 200u);

  auto days = [](int count) {
    std::map<std::string, BodyDay> map;
    for (int d = 1; d <= count; ++d) {
      char key[32];
      std::snprintf(key, sizeof key, "2025-03-%02d", d);
      map[key] = BodyDay{{Pulse{1.0 * d, Pulse::Kind::heartRate, 60.0, std::nullopt}}};
    }
    return map;
  };
  store.setBodyDays(days(15));
  auto stored = store.bodyDays();
  ASSERT_EQ(stored.size(), 14u);
  EXPECT_EQ(stored.begin()->first, "2025-03-02");
  EXPECT_EQ(stored.rbegin()->first, "2025-03-15");
  store.setBodyDays(days(13));
  EXPECT_EQ(store.bodyDays(), days(13));
}

// Each stored form writes dates its own way: the settings file counts from 1970 for plain
// times, record texts count from 2001, review marks and adopted rules use ISO 8601.
TEST_F(SavedStateTest, DatesOfEachStoredForm) {
  const Date at = 1714564800.0;  // 2024-05-01T12:00:00Z
  store.setWeekPosted(at);
  auto file = Json::parse(AtomicFile::read(*defaults.file()).value());
  EXPECT_EQ(file["weekPosted"], (Json{{"date", at}}));

  store.setManualStop(ManualStop{at, at + 60});
  EXPECT_EQ(storedJSON("manualStop"), (Json{{"setAt", at - kReferenceDateOffset}, {"until", at + 60 - kReferenceDateOffset}}));
  store.setBumpLog({BumpEvent{BumpEvent::Kind::started, at, "Stop", false}});
  EXPECT_EQ(storedJSON("bumpLog")[0]["at"], at - kReferenceDateOffset);
  store.setBudgetRaise(BudgetRaise{5, dateFromReferenceSeconds(604800)});
  EXPECT_EQ(storedJSON("budgetRaise")["from"], 604800);
  store.setOwnRuleSeen({{"own.scalps", at}});
  EXPECT_EQ(storedJSON("ownRuleSeen"), (Json{{"own.scalps", at - kReferenceDateOffset}}));
  EXPECT_EQ(store.ownRuleSeen().at("own.scalps"), at);

  ReviewMark mark{at + 0.9, at - 3600, 12, -40.5, std::map<std::string, RuleMark>{{"r", RuleMark{Trust::Grade::shaky, "15%", std::nullopt, 20.0}}}, std::nullopt};
  store.setReviewMarks({{"A:base", mark}});
  auto stored = storedJSON("reviewMarks")["A:base"];
  EXPECT_EQ(stored["date"], "2024-05-01T12:00:00Z");
  EXPECT_EQ(stored["lastClosed"], "2024-05-01T11:00:00Z");
  EXPECT_EQ(stored["rules"]["r"]["grade"], 1);
  auto back = store.reviewMarks().at("A:base");
  EXPECT_EQ(back.date, at) << "ISO 8601 keeps whole seconds";
  EXPECT_EQ(back.rules, mark.rules);

  store.setAdoptedRules({adopted("r1")});
  EXPECT_NE(defaults.text("adoptedRules")->find(R"("adoptedAt":"2024-05-01T12:00:00Z")"), std::string::npos);
  EXPECT_EQ(store.adoptedRules(), std::vector<AdoptedRule>{adopted("r1")});
}

// One damaged element must not empty a whole list or table: the next save would erase the
// trader's notes, plans and logs. What decodes is kept and the rest is recorded.
TEST_F(SavedStateTest, DamagedElementsDropAloneAndAreRecorded) {
  auto good = plan(1);
  Json plans = Json::array({Json(good), Json{{"id", "not a uuid"}}, Json(plan(2))});
  defaults.set("plans", plans.dump());
  auto read = store.plans();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], good);
  auto entries = problems.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].area, "settings");
  EXPECT_NE(entries[0].message.find("\"plans\""), std::string::npos);

  defaults.set("tripNotes", std::string(R"({"t1":{"tags":["fomo"],"note":"late"},"t2":{"tags":"fomo"}})"));
  auto notes = store.tripNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes.at("t1").tags, std::vector<std::string>{"fomo"});
  defaults.set("stopLog", std::string(R"([{"kind":"Set","at":1,"stop":{"setAt":1,"until":2}},{"kind":"set","at":1,"stop":{"setAt":1,"until":2}}])"));
  EXPECT_EQ(store.stopLog().size(), 1u);
  defaults.set("lookMirror", std::string(R"({"base:0xabc":[{"id":"l","asset":{"network":"base","address":"0xabc"},"at":0,"sources":["radio"],"ruleSaidNo":[]},{"id":"m","asset":{"network":"base","address":"0xabc"},"at":0,"sources":["phone"],"ruleSaidNo":[]}]})"));
  auto looks = store.lookMirror();
  ASSERT_EQ(looks.at("base:0xabc").size(), 1u);
  EXPECT_EQ(looks.at("base:0xabc")[0].id, "m");
  EXPECT_EQ(problemCount(), 4u);
}

// A plan for a network this version does not know drops that plan alone.
TEST_F(SavedStateTest, APlanOnAnUnknownNetworkDropsOnlyThatPlan) {
  const auto first = plan(1);
  const auto third = plan(3);
  Json unknown = Json(plan(2));
  unknown["asset"]["network"] = "fantom";
  defaults.set("plans", Json::array({Json(first), unknown, Json(third)}).dump());
  EXPECT_EQ(store.plans(), (std::vector<TradePlan>{first, third}));
  EXPECT_EQ(problemCount(), 1u);
}

// What this version cannot read (an entry a newer version wrote, or a damaged one) was
// never shown, so no write of the trader's can have meant to drop it: it stays saved where
// it stood, and a newer version finds it again.
TEST_F(SavedStateTest, UnreadableEntriesStaySavedThroughWrites) {
  auto p = [](int n) {
    auto made = plan(n);
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    made.id = UUID::parse(id).value();
    return made;
  };
  const Json newer = {{"id", "00000000-0000-4000-8000-999999999999"}, {"kind", "fromTheFuture"}};
  const Json damaged = {{"id", 7}};
  defaults.set("plans", Json::array({Json(p(1)), newer, Json(p(2)), damaged, Json(p(3))}).dump());
  auto read = store.plans();
  ASSERT_EQ(read, (std::vector<TradePlan>{p(1), p(2), p(3)}));

  // Changed in place and one added, then one removed: each unread entry keeps its place.
  read[1].symbol = "CHANGED";
  read.push_back(p(4));
  store.setPlans(read);
  EXPECT_EQ(storedJSON("plans"), Json::array({Json(p(1)), newer, Json(read[1]), damaged, Json(p(3)), Json(p(4))}));
  read.erase(read.begin());
  store.setPlans(read);
  EXPECT_EQ(storedJSON("plans"), Json::array({newer, Json(read[0]), damaged, Json(p(3)), Json(p(4))}));
  EXPECT_EQ(store.plans(), read);

  // The newest 200 of everything stored are kept, so the cap still ages entries out.
  std::vector<TradePlan> full;
  for (int n = 10; n < 210; ++n) full.push_back(p(n));
  Json stored = Json::array();
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (i == 100) stored.push_back(newer);
    stored.push_back(Json(full[i]));
  }
  defaults.set("plans", stored.dump());
  full = store.plans();
  full.push_back(p(210));
  store.setPlans(full);
  auto capped = storedJSON("plans");
  ASSERT_EQ(capped.size(), 200u);
  EXPECT_EQ(capped[98], newer);
  EXPECT_EQ(capped.front(), Json(p(12)));
  EXPECT_EQ(capped.back(), Json(p(210)));

  // Tables keep an unread entry under its name unless the trader's new value takes it.
  defaults.set("tripNotes", std::string(R"({"t1":{"tags":["fomo"],"note":"late"},"t2":{"tags":"fomo"},"t3":{"tags":7}})"));
  auto notes = store.tripNotes();
  notes.erase("t1");
  notes["t3"] = TripNote{{"calm"}, "rewritten"};
  store.setTripNotes(notes);
  EXPECT_EQ(storedJSON("tripNotes"), Json::parse(R"({"t2":{"tags":"fomo"},"t3":{"note":"rewritten","tags":["calm"]}})"));
  store.setBookDrafts({});
  defaults.set("bookDrafts", std::string(R"({"old":{"text":1}})"));
  store.setBookDrafts({});
  EXPECT_TRUE(defaults.contains("bookDrafts")) << "an empty table removes the key only when nothing unread is kept";

  // A token's unread looks stay with it, even when the trader cleared the ones that read.
  const Json look = Json::parse(R"({"id":"m","asset":{"network":"base","address":"0xabc"},"at":0,"sources":["phone"],"ruleSaidNo":[]})");
  const Json oddLook = Json::parse(R"({"id":"l","sources":["radio"]})");
  defaults.set("lookMirror", Json{{"base:0xabc", Json::array({oddLook, look})}, {"base:0xdef", "odd"}}.dump());
  store.setLookMirror({});
  EXPECT_EQ(storedJSON("lookMirror"), (Json{{"base:0xabc", Json::array({oddLook})}, {"base:0xdef", "odd"}}));
}

// The bump log alone is read whole: one entry it cannot read (an unknown kind, a missing key)
// makes the log read as empty, the problem log says so, and the next event starts a new log
// that reads again. Merging the unread entry back in would leave the log unreadable for good.
TEST_F(SavedStateTest, ABumpLogWithAnEntryItCannotReadReadsEmptyIsToldAndStartsAgain) {
  const BumpEvent first{BumpEvent::Kind::started, 1714564800.0, "Stop", true};
  const BumpEvent fresh{BumpEvent::Kind::continued, 1714564900.0, "app.example.com", true};
  for (const Json& odd : {Json{{"kind", "paused"}, {"at", 1}, {"what", "x"}, {"ok", true}},
                          Json{{"kind", "held"}, {"at", 1}, {"what", "x"}}}) {
    SCOPED_TRACE(odd.dump());
    defaults.set("bumpLog", Json::array({Json(first), odd}).dump());
    EXPECT_TRUE(store.bumpLog().empty());
    ASSERT_GT(problemCount(), 0u);
    EXPECT_NE(problems.entries().back().message.find("\"bumpLog\" could not be read"), std::string::npos);

    auto log = store.bumpLog();
    log.push_back(fresh);
    store.setBumpLog(log);
    EXPECT_EQ(store.bumpLog(), std::vector<BumpEvent>{fresh});
    EXPECT_EQ(storedJSON("bumpLog"), Json::array({Json(fresh)}));
  }

  // The 201st event keeps the 2nd to the 201st.
  std::vector<BumpEvent> events;
  for (int n = 1; n <= 201; ++n) events.push_back(BumpEvent{BumpEvent::Kind::held, 1714564800.0 + n, std::to_string(n), true});
  store.setBumpLog(events);
  const auto kept = store.bumpLog();
  EXPECT_EQ(kept, std::vector<BumpEvent>(events.begin() + 1, events.end()));
}

// Kept entries are written again, and writing recurses once per level of nesting: an entry
// nested thousands of levels deep is left out instead of overflowing the stack.
TEST_F(SavedStateTest, EntriesNestedTooDeeplyAreNotKept) {
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  defaults.set("postedAlerts", "[\"a\"," + deep + ",\"b\"]");
  EXPECT_EQ(store.postedAlerts(), (std::vector<std::string>{"a", "b"}));
  store.setPostedAlerts({"a", "b", "c"});
  EXPECT_EQ(storedJSON("postedAlerts"), (Json{"a", "b", "c"}));
  defaults.set("ruleChoices", R"({"x":true,"y":)" + deep + "}");
  store.setRuleChoices({{"z", false}});
  EXPECT_EQ(storedJSON("ruleChoices"), (Json{{"z", false}}));
  EXPECT_EQ(SavedState::decodeJSON<std::vector<Json>>("[1," + deep + "]"), std::nullopt);

  // A rule nests rules, and decoding a rule recurses once per level.
  std::string opening, closing;
  for (int i = 0; i < 6000; ++i) {
    opening += R"({"buyAgain":{"rules":[)";
    closing += "]}}";
  }
  const std::string deepRule = R"({"id":"deep","spec":)" + opening + R"({"timeStop":{"seconds":3600}})" + closing +
                               R"(,"name":"n","advice":{"rule":"","why":"","measure":""},"adoptedAt":"2024-05-01T12:00:00Z"})";
  defaults.set("adoptedRules", AdoptedRule::encodeList({adopted("a")}, {deepRule}));
  EXPECT_EQ(store.adoptedRules(), std::vector<AdoptedRule>{adopted("a")});
  EXPECT_TRUE(store.unknownRules().empty());
  EXPECT_GE(problemCount(), 3u);
}

// The helpers the phone sync uses take a coder and a typed value, and store the very text
// the property stores.
TEST_F(SavedStateTest, TypedCodingHelpersFollowTheirCoder) {
  const std::vector<TradePlan> plans{plan(1), plan(2)};
  store.setPlans(plans);
  const auto propertyText = defaults.text("plans");
  store.storeJSON(plans, "synced");
  EXPECT_EQ(defaults.text("synced"), propertyText);
  EXPECT_EQ(SavedState::decodeJSON<std::vector<TradePlan>>(*propertyText), plans);

  const std::map<std::string, ReviewMark> marks{{"w", ReviewMark{1714564800.0}}};
  const JSONCoder iso{DateForm::iso8601};
  store.storeJSON(marks, "reviewMarks", iso);
  EXPECT_EQ(store.reviewMarks(), marks) << "the property reads what an ISO 8601 coder stored";
  EXPECT_NE(defaults.text("reviewMarks")->find("2024-05-01T12:00:00Z"), std::string::npos);
  EXPECT_EQ(SavedState::decodeJSON<decltype(marks)>(*defaults.text("reviewMarks"), iso), marks);
  EXPECT_EQ(SavedState::decodeJSON<decltype(marks)>(*defaults.text("reviewMarks")), std::nullopt)
      << "the default coder wants numbers for dates";

  // A value that cannot be encoded stores nothing; a text decodes as a whole or not at all.
  auto broken = plans;
  broken[0].stop = NAN;
  store.storeJSON(broken, "synced");
  EXPECT_EQ(defaults.text("synced"), propertyText);
  EXPECT_EQ(SavedState::decodeJSON<std::vector<TradePlan>>(R"([{"id":"not a uuid"}])"), std::nullopt);
  EXPECT_EQ(SavedState::decodeJSON<std::vector<TradePlan>>("[not json"), std::nullopt);
}

TEST_F(SavedStateTest, ValueThatCannotBeEncodedIsNotWrittenAndIsRecorded) {
  store.setVaultLimits({{"0xvault", 100.0}});
  store.setVaultLimits({{"0xvault", INFINITY}});
  EXPECT_EQ(store.vaultLimits(), (std::map<std::string, double>{{"0xvault", 100.0}}));
  auto p = plan(1);
  store.setPlans({p});
  auto broken = p;
  broken.stop = NAN;
  store.setPlans({broken});
  EXPECT_EQ(store.plans(), std::vector<TradePlan>{p});
  store.setWeekClosed(NAN);
  EXPECT_FALSE(defaults.contains("weekClosed"));
  store.setAdoptedRules({adopted("kept")});
  auto bad = adopted("bad");
  bad.spec = RuleSpec::PriceStop{NAN};
  store.setAdoptedRules({bad});
  EXPECT_EQ(store.adoptedRules(), std::vector<AdoptedRule>{adopted("kept")});
  EXPECT_EQ(problemCount(), 4u);
}

TEST_F(SavedStateTest, AdoptedRulesKeepUnknownEntriesUntilTheirIdIsAdopted) {
  const std::string future = R"({"id":"fut","spec":{"moonShot":{"x":1}},"name":"n","advice":{"rule":"","why":"","measure":""},"adoptedAt":"2024-05-01T12:00:00Z"})";
  const std::string other = R"({"id":"oth","spec":{"moonShot":{}}})";
  defaults.set("adoptedRules", "[" + future + R"(,{"spec":{"moonShot":{}}},7,)" + AdoptedRule::encodeList({adopted("a")}, {other}).substr(1));
  EXPECT_EQ(store.adoptedRules(), std::vector<AdoptedRule>{adopted("a")});
  EXPECT_EQ(store.unknownRules(), (std::vector<std::string>{future, other})) << "pieces without an id are not kept";

  store.setAdoptedRules({adopted("b")});
  EXPECT_EQ(store.adoptedRules(), std::vector<AdoptedRule>{adopted("b")});
  EXPECT_EQ(store.unknownRules(), (std::vector<std::string>{future, other})) << "kept after the encoded rules";

  store.setAdoptedRules({adopted("b"), adopted("fut")});
  EXPECT_EQ(store.unknownRules(), std::vector<std::string>{other}) << "an entry whose rule is now readable is dropped";

  store.setUnknownRules({future});
  EXPECT_EQ(store.adoptedRules(), (std::vector<AdoptedRule>{adopted("b"), adopted("fut")}));
  EXPECT_EQ(store.unknownRules(), std::vector<std::string>{future});

  defaults.set("adoptedRules", std::string(R"({"not":"a list"})"));
  EXPECT_TRUE(store.adoptedRules().empty());
  store.setAdoptedRules({adopted("c")});
  EXPECT_EQ(store.adoptedRules(), std::vector<AdoptedRule>{adopted("c")}) << "a text that is not a list is replaced";
}

// Entries from the phone are bytes from outside: one that is not exactly one rule object
// with an id, or is oversized, must never make the stored list unreadable.
TEST_F(SavedStateTest, MalformedPeerEntriesCannotCorruptTheList) {
  store.setAdoptedRules({adopted("a"), adopted("b")});
  const std::string peer = R"({"id":"p","spec":{"moonShot":{}}})";
  const std::string huge = R"({"id":"h","pad":")" + std::string(AdoptedRule::peerEntryLimit, 'x') + R"("})";
  store.setUnknownRules({R"({"id":"x"]}, {"id":"y")", "]", R"({"id":"z"} {"id":"w"})", "\"text\"", R"({"id":1})", peer,
                         "{\"id\":\"bad\xff\"}", huge});
  EXPECT_EQ(store.adoptedRules(), (std::vector<AdoptedRule>{adopted("a"), adopted("b")}));
  EXPECT_EQ(store.unknownRules(), std::vector<std::string>{peer});
  EXPECT_NO_THROW(AdoptedRule::decodeList(*defaults.text("adoptedRules")));
}

TEST_F(SavedStateTest, RulesOffMovesIntoRuleChoicesOnce) {
  store.setRuleChoices({{"a", true}, {"c", true}});
  defaults.set("rulesOff", std::vector<std::string>{"a", "b"});
  store.moveRulesOff();
  const std::map<std::string, bool> moved{{"a", false}, {"b", false}, {"c", true}};
  EXPECT_EQ(store.ruleChoices(), moved);
  EXPECT_FALSE(defaults.contains("rulesOff"));
  store.setRuleChoices({{"a", true}});
  store.moveRulesOff();
  EXPECT_EQ(store.ruleChoices(), (std::map<std::string, bool>{{"a", true}})) << "a second call changes nothing";

  defaults.set("rulesOff", std::string("a"));
  store.moveRulesOff();
  EXPECT_TRUE(defaults.contains("rulesOff")) << "a value that is no list of texts is left alone";
}

TEST_F(SavedStateTest, SettingsSurviveAReopenAndHoldNoCredentials) {
  store.setLocalModelURL("http://user:s3cret@127.0.0.1:8080/v1");
  EXPECT_EQ(store.localModelURL(), "http://127.0.0.1:8080/v1");
  EXPECT_EQ(AtomicFile::read(*defaults.file())->find("s3cret"), std::string::npos);
  EXPECT_EQ(problemCount(), 1u);
  store.setLocalModelURL("http://127.0.0.1:8080/v1?x=a@b");
  EXPECT_EQ(store.localModelURL(), "http://127.0.0.1:8080/v1?x=a@b");

  store.setPlans({plan(7)});
  store.setWallets({*Wallet::create("0x1111111111111111111111111111111111111111", "main", {Network::base()})});
  Defaults reopened(dir / "config");
  SavedState again(reopened);
  EXPECT_EQ(again.plans(), store.plans());
  EXPECT_EQ(again.wallets(), store.wallets());
  EXPECT_EQ(SavedState::decodeWallets(*reopened.text("wallets")), store.wallets()) << "the phone sync reads the same text";
  EXPECT_EQ(SavedState::decodeWallets(R"([{"id":"x"}])"), std::nullopt);
  EXPECT_EQ(again.localModelURL(), "http://127.0.0.1:8080/v1?x=a@b");
}

// Two copies of the program, each holding the notes it read at start and writing its whole
// table with each change, as the model does: every note of both is kept, and a note one
// copy removes is gone.
TEST_F(SavedStateTest, TwoCopiesWritingTheirNotesKeepEachOthers) {
  store.setTripNotes({{"earlier", TripNote::make({}, "kept")}, {"dropped", TripNote::make({}, "old")}});
  Defaults firstDomain{dir / "config"};
  Defaults secondDomain{dir / "config"};
  SavedState first{firstDomain, &problems, &clock};
  SavedState second{secondDomain, &problems, &clock};
  auto firstNotes = first.tripNotes();
  auto secondNotes = second.tripNotes();
  for (int i = 0; i < 30; ++i) {
    firstNotes["a" + std::to_string(i)] = TripNote::make({"fomo"}, "a");
    first.setTripNotes(firstNotes);
    secondNotes["b" + std::to_string(i)] = TripNote::make({}, "b");
    if (i == 10) secondNotes.erase("dropped");
    second.setTripNotes(secondNotes);
  }
  Defaults reread{dir / "config"};
  const auto kept = SavedState(reread).tripNotes();
  EXPECT_EQ(kept.size(), 61u);
  EXPECT_TRUE(kept.contains("earlier"));
  EXPECT_FALSE(kept.contains("dropped"));
  EXPECT_EQ(kept.at("a29").note, "a");
  EXPECT_EQ(kept.at("b0").note, "b");
  EXPECT_EQ(problemCount(), 0u);
}

}  // namespace
}  // namespace qx
