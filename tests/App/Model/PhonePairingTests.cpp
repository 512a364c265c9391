// The phone-pairing controller over a real link on 127.0.0.1: a phone paired earlier syncs,
// unpairs and is forgotten; the log keeps its keys in the keyring and never in its file; and
// the model takes what the phone changed.

#include "Model/PhonePairing.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "App/ModelHarness.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Sync/SyncModel.h"
#include "Model/Vault/VaultModel.h"
#include "Platform/ServiceAdvertiserMemory.h"
#include "Shell/MainWindow.h"
#include "Shell/PhoneAskBanner.h"
#include "Sync/PeerLink.h"

namespace qx::app {
namespace {
namespace phone_pairing_tests {

using namespace std::chrono_literals;
using Json = nlohmann::json;

Pairing::Peer phoneRecord() {
  Pairing::Peer peer{"PHONE-1", "Ana's phone", {}};
  peer.key.fill(0x42);
  return peer;
}

void storePeer(const Keychain& keychain, const Pairing::Peer& peer = phoneRecord()) {
  ASSERT_TRUE(keychain.store(PhonePairing::peerAccount, Json(peer).dump()));
}

/// The phone's side of one link, on its own thread while the GUI thread answers.
template <typename Exchange>
auto asPhone(std::uint16_t port, Exchange exchange) {
  auto done = std::async(std::launch::async, [port, exchange] {
    PeerLink link("127.0.0.1", port, phoneRecord().key);
    link.start(3s);
    auto result = exchange(link);
    link.cancel();
    return result;
  });
  EXPECT_TRUE(MainQueue::runUntil([&] { return done.wait_for(0ms) == std::future_status::ready; }, 20));
  return done.get();
}

std::vector<SyncItem> syncFromPhone(std::uint16_t port, std::vector<SyncItem> items, std::optional<HLC> since = std::nullopt) {
  return asPhone(port, [items, since](PeerLink& link) { return Pairing::syncAsPhone(link, items, since); });
}

/// The application's values of a test, as the model's hook gives them.
std::function<SyncState::Values()> offering(std::map<std::string, SyncItem::Bytes> items) {
  return [items] { return SyncState::Values{items, {}}; };
}

std::optional<SyncItem> itemOf(const std::vector<SyncItem>& items, const std::string& key) {
  for (const auto& item : items)
    if (item.key == key) return item;
  return std::nullopt;
}

class PhonePairingTest : public ::testing::Test {
 protected:
  ::qx::test::TempDir dir;
  SecretStoreMemory secrets;
  Keychain keychain{secrets, "app.quarvenix.test"};
  std::shared_ptr<Defaults> defaults = std::make_shared<Defaults>();
  ::qx::test::FakeClock clock{kNow};
  SystemLogMemory systemLog;
  std::shared_ptr<ProblemLog> problems = std::make_shared<ProblemLog>(dir / "problems.json", systemLog);
  ServiceAdvertiserMemory advertiser;
  std::filesystem::path logFile = dir / "Quarvenix" / "sync-log.json";

  std::unique_ptr<PhonePairing> make() {
    PhonePairing::Setup setup;
    setup.keychain = &keychain;
    setup.defaults = defaults;
    setup.clock = &clock;
    setup.problems = problems;
    setup.log = &systemLog;
    setup.logFile = logFile;
    setup.advertiser = &advertiser;
    setup.host = "127.0.0.1";
    setup.computerName = [] { return std::string("  Desk\n"); };
    return std::make_unique<PhonePairing>(std::move(setup));
  }
  std::optional<std::string> keyringItem(std::string_view account) const {
    auto found = secrets.item({"app.quarvenix.test", std::string(account), std::nullopt});
    return found ? std::optional(found->bytes) : std::nullopt;
  }
};

TEST_F(PhonePairingTest, WithoutAPhoneRecordNothingListens) {
  auto pairing = make();
  pairing->listen();
  EXPECT_FALSE(pairing->port());
  EXPECT_TRUE(advertiser.active().empty());
  EXPECT_EQ(*pairing->state, PhonePairing::State{});

  // A record that does not read is no phone either.
  ASSERT_TRUE(keychain.store(PhonePairing::peerAccount, std::string("{\"device\":1}")));
  auto again = make();
  again->listen();
  EXPECT_FALSE(again->port());
  EXPECT_EQ(again->device(), pairing->device()) << "one device identifier, kept in the settings";
  EXPECT_EQ(UUID::parse(pairing->device())->text(), pairing->device());
}

TEST_F(PhonePairingTest, KeysLeftInTheFileMoveToTheKeyringAtStart) {
  SyncLog old("MAC");
  old.set("key/etherscan", std::string("SECRET-KEY"), kNow - 10);
  old.set("note/t1", std::string("{}"), kNow - 10);
  ::qx::test::writeFileText(logFile, Json(old).dump());

  auto pairing = make();
  EXPECT_EQ(::qx::test::fileText(logFile).find("SECRET-KEY"), std::string::npos);
  ASSERT_TRUE(keyringItem(SyncLogFile::secretsAccount));
  EXPECT_NE(keyringItem(SyncLogFile::secretsAccount)->find("key/etherscan"), std::string::npos);
  EXPECT_EQ(pairing->log(), old) << "the log in memory keeps every item and the file's node";
}

TEST_F(PhonePairingTest, ASyncRecordsMergesSavesAndAnswersEverythingWithoutAClock) {
  storePeer(keychain);
  auto pairing = make();
  EXPECT_EQ(*pairing->state, (PhonePairing::State{PhonePairing::State::Kind::paired, "Ana's phone", std::nullopt}));
  int applied = 0;
  pairing->applied = [&] { ++applied; };
  pairing->current = offering({{"note/mine", "\"mac note\""}, {"key/etherscan", "MAC-KEY"}});
  pairing->listen();
  ASSERT_TRUE(pairing->port());
  ASSERT_EQ(advertiser.active().size(), 1u);
  EXPECT_EQ(advertiser.active()[0].name, "Vornacle on Desk");
  EXPECT_EQ(advertiser.active()[0].type, "_quarvenix._tcp");

  const SyncItem phoneNote{"note/phone", std::string("\"phone note\""), HLC{static_cast<std::int64_t>(kNow * 1000), 0, "PHONE"}};
  const auto answer = syncFromPhone(*pairing->port(), {phoneNote});
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(*pairing->lastSync, std::optional<Date>(kNow));
  ASSERT_TRUE(itemOf(answer, "key/etherscan")) << "the reply holds the secret items, inside the link";
  EXPECT_EQ(itemOf(answer, "key/etherscan")->value, std::optional<std::string>("MAC-KEY"));
  EXPECT_TRUE(itemOf(answer, "note/mine"));
  EXPECT_TRUE(itemOf(answer, "note/phone"));
  EXPECT_EQ(pairing->log().value("note/phone"), std::optional<std::string>("\"phone note\""));

  const std::string onDisk = ::qx::test::fileText(logFile);
  EXPECT_EQ(onDisk.find("MAC-KEY"), std::string::npos);
  EXPECT_NE(onDisk.find("note/phone"), std::string::npos);
  EXPECT_TRUE(keyringItem(SyncLogFile::secretsAccount));

  // The same items again change nothing: no apply, but saved and stamped all the same; a
  // clock gives only what came after it.
  clock.advance(5);
  const HLC seen = pairing->log().clock.value();
  const auto later = syncFromPhone(*pairing->port(), {phoneNote}, seen);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(*pairing->lastSync, std::optional<Date>(kNow + 5));
  EXPECT_TRUE(later.empty());
}

TEST_F(PhonePairingTest, ARefusedKeyringWritesNoFileAndIsRecorded) {
  storePeer(keychain);
  auto pairing = make();
  pairing->current = offering({{"key/solana-rpc", "https://node.example/secret"}});
  pairing->listen();
  secrets.refuseWrites(true);
  syncFromPhone(*pairing->port(), {});
  EXPECT_FALSE(std::filesystem::exists(logFile)) << "the file never lacks keys the keyring does not hold";
  bool recorded = false;
  for (const auto& entry : problems->entries()) recorded = recorded || entry.area == "sync";
  EXPECT_TRUE(recorded);
}

TEST_F(PhonePairingTest, AnUnpairForgetsThePhoneAndTheSyncedKeysButKeepsTheLog) {
  storePeer(keychain);
  auto pairing = make();
  pairing->current = offering({{"key/etherscan", "MAC-KEY"}, {"note/a", "1"}});
  pairing->listen();
  syncFromPhone(*pairing->port(), {});
  ASSERT_TRUE(keyringItem(SyncLogFile::secretsAccount));

  // Listening again replaces the listener; the old one's end is no unpair.
  const auto firstPort = *pairing->port();
  pairing->listen();
  ASSERT_TRUE(pairing->port());
  EXPECT_EQ(pairing->state->kind, PhonePairing::State::Kind::paired);
  EXPECT_EQ(advertiser.active().size(), 1u) << "one announcement, of the new listener";
  EXPECT_THROW(PeerLink("127.0.0.1", firstPort, phoneRecord().key).start(3s), PeerLinkError);

  asPhone(*pairing->port(), [](PeerLink& link) {
    link.send(Pairing::Unpair{});
    return 0;
  });
  ASSERT_TRUE(MainQueue::runUntil([&] {
    return pairing->state->kind == PhonePairing::State::Kind::unpaired && Workers::running() == 0;
  }));
  EXPECT_FALSE(keyringItem(PhonePairing::peerAccount));
  EXPECT_FALSE(keyringItem(SyncLogFile::secretsAccount));
  EXPECT_FALSE(pairing->port());
  EXPECT_TRUE(advertiser.active().empty());
  EXPECT_TRUE(std::filesystem::exists(logFile));
}

TEST_F(PhonePairingTest, TheAnnouncedNameFallsBackForABlankComputerName) {
  EXPECT_EQ(PhonePairing::macName(" \t\n"), "Vornacle on this computer");
  EXPECT_EQ(PhonePairing::macName("Desk"), "Vornacle on Desk");
}

/// The model over a phone paired earlier, listening on 127.0.0.1.
class ModelSyncTest : public ModelHarness {
 protected:
  ServiceAdvertiserMemory advertiser;

  AppModel& buildPaired() {
    storePeer(keychain);
    storeWallets({wallet(kAddress)});
    auto made = setup();
    made.phoneAdvertiser = &advertiser;
    made.phoneHost = "127.0.0.1";
    build(std::move(made));
    settle();
    EXPECT_TRUE(syncOf(*model).pairing);
    return *model;
  }

  /// The phone's items for what `fill` puts into a settings store of the phone's, stamped
  /// `ahead` seconds after the model's clock (so they win).
  std::vector<SyncItem> phoneItems(const std::function<void(SavedState&)>& fill, std::map<std::string, std::string> keys = {},
                                   double ahead = 10) {
    auto phoneDefaults = std::make_shared<Defaults>();
    SavedState phoneSaved(*phoneDefaults);
    phoneSaved.setWallets({wallet(kAddress)});
    fill(phoneSaved);
    SyncLog phoneLog("PHONE");
    SyncState::record(SyncState::current(phoneSaved, keys), phoneLog, clock.now() + ahead);
    return phoneLog.since(std::nullopt);
  }

  void sync(const std::vector<SyncItem>& items) {
    syncFromPhone(*syncOf(*model).pairing->port(), items);
    settle();
  }
};

TEST_F(ModelSyncTest, WhatThePhoneChangedReachesTheModelOnce) {
  auto& m = buildPaired();
  ASSERT_TRUE(syncOf(m).pairing->port()) << "a paired phone is listened for at start";
  const auto readsBefore = reviewer->requests().size();
  int connectionChanges = 0;
  auto counting = settingsOf(m).connections.subscribe([&] { ++connectionChanges; });

  // A note alone: the notes change, no review runs, the connections stay.
  TripNote note;
  note.note = "sold too early";
  sync(phoneItems([&](SavedState& s) { s.setTripNotes({{"trip-1", note}}); }));
  EXPECT_EQ(notesOf(m).notes->at("trip-1").note, "sold too early");
  EXPECT_EQ(reviewer->requests().size(), readsBefore);
  EXPECT_EQ(connectionChanges, 0);

  // A wallet added on the phone: the list grows and one review runs.
  sync(phoneItems([&](SavedState& s) { s.setWallets({wallet(kAddress), wallet(kOther)}); }, {}, 20));
  ASSERT_EQ(publishedOf(m).wallets->size(), 2u);
  EXPECT_EQ(reviewer->requests().size(), readsBefore + 1);

  // A new explorer key is applied once; the same sync again applies nothing.
  const auto withKey = phoneItems([](SavedState&) {}, {{"etherscan", "PHONE-KEY"}}, 30);
  sync(withKey);
  EXPECT_EQ(settingsOf(m).connections->etherscanKey, "PHONE-KEY");
  EXPECT_EQ(connectionChanges, 1);
  sync(withKey);
  EXPECT_EQ(connectionChanges, 1);
  EXPECT_TRUE(MainQueue::runUntil([&] { return keychain.read("etherscan") == std::optional<std::string>("PHONE-KEY"); }));
}

Vault phoneVault() {
  Vault v;
  v.kind = Vault::Kind::safe;
  v.address = "0x2222222222222222222222222222222222222222";
  v.network = Network::base();
  v.trading = kAddress;
  return v;
}

/// The trader's own Solana node, with its key in the path, saved.
void readFromMyNode(AppModel& m) {
  Connections mine = *settingsOf(m).connections;
  mine.solanaRPC = "https://mine.example/v2/MINEKEY";
  settingsOf(m).apply(mine);
  ASSERT_TRUE(MainQueue::runUntil([&] { return settingsOf(m).connections->solanaRPC == mine.solanaRPC; }));
}

// The node this computer reads and the vault whose trades it signs are not the phone's to
// change alone: its change waits, applied to nothing, also across a restart.
TEST_F(ModelSyncTest, ThePhonesNewSolanaNodeAndVaultAreNotAppliedBeforeTheTraderAnswers) {
  auto& m = buildPaired();
  readFromMyNode(m);

  sync(phoneItems([](SavedState& s) { s.setVault(phoneVault()); }, {{"solana-rpc", "https://evil.example/v2/EVILKEY"}}));
  EXPECT_EQ(settingsOf(m).connections->solanaRPC, "https://mine.example/v2/MINEKEY");
  EXPECT_EQ(*vaultOf(m).vault, std::nullopt);
  EXPECT_EQ(SavedState(*defaults).vault(), std::nullopt);
  EXPECT_NE(syncOf(m).pairing->log().value("key/solana-rpc"), std::optional<std::string>("https://evil.example/v2/EVILKEY"));

  // Started again, the change is still not applied.
  model.reset();
  auto& again = buildPaired();
  EXPECT_EQ(settingsOf(again).connections->solanaRPC, "https://mine.example/v2/MINEKEY");
  EXPECT_EQ(*vaultOf(again).vault, std::nullopt);
}

// The window asks about each held change; Don't Allow keeps this computer's value and tells
// the phone so at its next sync, Allow applies the phone's; an answered change is not asked
// again, and one that waits survives a restart.
TEST_F(ModelSyncTest, TheWindowAsksAboutAHeldChangeAndTheTradersAnswerIsKeptBothWays) {
  auto& m = buildPaired();
  readFromMyNode(m);
  auto window = std::make_unique<MainWindow>(m);
  window->show();
  EXPECT_FALSE(window->phoneAskBanner()->isVisibleTo(window.get()));

  const auto evil = phoneItems([](SavedState&) {}, {{"solana-rpc", "https://evil.example/v2/EVILKEY"}});
  const HLC phoneSeen = evil.back().stamp;
  sync(evil);
  PhoneAskBanner* banner = window->phoneAskBanner();
  ASSERT_TRUE(banner->isVisibleTo(window.get()));
  EXPECT_EQ(banner->text().toStdString(),
            "Your phone asks Vornacle to read Solana from https://evil.example/\u2026 instead of "
            "https://mine.example/\u2026. Allow it only if you made this change on your phone.");
  EXPECT_FALSE(banner->text().contains("KEY")) << "a node's path may carry its key";
  ASSERT_TRUE(keychain.data(PhonePairing::heldAccount));

  // A restart asks again.
  window.reset();
  model.reset();
  auto& after = buildPaired();
  window = std::make_unique<MainWindow>(after);
  window->show();
  banner = window->phoneAskBanner();
  ASSERT_TRUE(banner->isVisibleTo(window.get()));

  QTest::mouseClick(banner->refuseButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(banner->isVisibleTo(window.get()));
  EXPECT_EQ(settingsOf(after).connections->solanaRPC, "https://mine.example/v2/MINEKEY");
  EXPECT_FALSE(keychain.data(PhonePairing::heldAccount));
  // The phone hears the refusal as this computer's newer value.
  const auto told = syncFromPhone(*syncOf(after).pairing->port(), {}, phoneSeen);
  ASSERT_TRUE(itemOf(told, "key/solana-rpc"));
  EXPECT_EQ(itemOf(told, "key/solana-rpc")->value, std::optional<std::string>("https://mine.example/v2/MINEKEY"));
  sync(evil);
  EXPECT_FALSE(banner->isVisibleTo(window.get())) << "the refused change sent again is not asked again";

  // A newer change, allowed: applied and stored.
  sync(phoneItems([](SavedState&) {}, {{"solana-rpc", "https://new.example"}}, 60));
  ASSERT_TRUE(banner->isVisibleTo(window.get()));
  QTest::mouseClick(banner->allowButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(banner->isVisibleTo(window.get()));
  EXPECT_TRUE(MainQueue::runUntil([&] { return settingsOf(after).connections->solanaRPC == "https://new.example"; }));
  EXPECT_TRUE(MainQueue::runUntil([&] { return keychain.read("solana-rpc") == std::optional<std::string>("https://new.example"); }));
  window.reset();
}

}  // namespace phone_pairing_tests
}  // namespace
}  // namespace qx::app
