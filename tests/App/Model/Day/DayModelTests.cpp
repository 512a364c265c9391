// The trading day made alone: over a ground of its own, the fields it reads of the others, and a
// peer that brings the ground's clock to the present when the day tells of a change of the stop
// (as the model does) and counts what else the day asks of the others.
#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "App/CapabilityGround.h"
#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Defaults.h"
#include "Model/Async.h"
#include "Model/Day/DayModel.h"
#include "Records/BumpEvent.h"
#include "Records/DayLog.h"
#include "Records/ManualStop.h"
#include "Records/StopEvent.h"
#include "SavedState/SavedState.h"
#include "support/Inotify.h"

namespace qx::app {
namespace {
namespace day_alone_tests {

/// What the day reads of the others, empty and off unless a test sets them.
struct Fields {
  Observed<std::vector<AdoptedRule>> adopted;
  Observed<TripNotes> notes;
  Observed<bool> notify;
  Observed<bool> menuBar;
  Observed<bool> askTags;
  Observed<std::optional<Date>> checkedAt;
  Observed<std::vector<Wallet>> reviewed;
  DayReads reads() { return {adopted, notes, notify, menuBar, askTags, checkedAt, reviewed}; }
};

class StopPeer final : public DayPeer {
 public:
  StopPeer(Observed<Date>& clock, const Clock& now) : clock_(clock), now_(now) {}
  void dayAnnounce(const std::vector<Alert>&) override {}
  void daySyncFirewall() override { ++firewallSyncs; }
  void dayStopChanged() override {
    ++stopChanges;
    clock_ = now_.now();
  }
  void daySnapshot() override { ++snapshots; }
  int firewallSyncs = 0;
  int stopChanges = 0;
  int snapshots = 0;

 private:
  Observed<Date>& clock_;
  const Clock& now_;
};

// 2026-05-28 20:26:40 UTC, and the next midnight there.
constexpr Date kAt = 1'780'000'000;
constexpr Date kMidnight = 1'780'012'800;

bool settled() {
  return MainQueue::runUntil([] { return Workers::running() == 0 && MainQueue::pending() == 0; });
}

/// How many times the settings file was put in place in its watched folder since the last look.
long settingsWrites(::qx::test::Inotify& folder) {
  const auto events = folder.events();
  return std::count_if(events.begin(), events.end(), [](const ::qx::test::Inotify::Event& event) {
    return (event.mask & IN_MOVED_TO) != 0 && event.name == Defaults::kFileName;
  });
}

TEST(DayModelAlone, TheStopForTodayIsSavedOnceLoggedHoldsEndsEarlyAndStaysOnRecord) {
  CapabilityGround ground(kAt);
  // A settings store in a file of its own, whose writes can be counted.
  const auto folder = ground.folder / "settings";
  std::filesystem::create_directories(folder);
  Defaults defaults(folder);
  SavedState store(defaults, &ground.problems, &ground.fakeClock);
  Fields fields;
  StopPeer peer(ground.clock, ground.fakeClock);
  DayModel day(store, ground.wallets, ground.review, ground.clock, ground.problems, ground.setup(), fields.reads(), peer);
  // Each write makes a temporary file before it is renamed in place: watching the creations too
  // keeps two renames in a row from merging into one event.
  ::qx::test::Inotify writes(folder, IN_MOVED_TO | IN_CREATE);

  ground.fakeClock.advance(60);
  day.stopForToday();
  const ManualStop set{kAt + 60, kMidnight};
  EXPECT_EQ(settingsWrites(writes), 2) << "the event in the stop log, then the stop itself";
  EXPECT_EQ(*day.manualStop, set);
  EXPECT_EQ(store.manualStop(), set);
  EXPECT_EQ(store.stopLog(), (std::vector<StopEvent>{{StopEvent::Kind::set, kAt + 60, set}}));
  EXPECT_EQ(peer.stopChanges, 1) << "the others are told of the change once";
  EXPECT_EQ(peer.snapshots, 0) << "the snapshot follows the change the others were told of";
  EXPECT_TRUE(day.stopHolds());
  EXPECT_EQ(peer.firewallSyncs, 0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(peer.firewallSyncs, 1) << "the vaults follow the stop at a later turn";

  ground.fakeClock.advance(60);
  day.endStop();
  EXPECT_EQ(settingsWrites(writes), 2);
  EXPECT_EQ(*day.manualStop, (ManualStop{kAt + 60, kAt + 120})) << "the ended stop stays on record for the day";
  EXPECT_EQ(store.manualStop(), *day.manualStop);
  EXPECT_EQ(store.stopLog().back(), (StopEvent{StopEvent::Kind::ended, kAt + 120, set}));
  EXPECT_EQ(peer.stopChanges, 2);
  EXPECT_EQ(peer.snapshots, 0);
  EXPECT_FALSE(day.stopHolds());
  EXPECT_EQ(day.stopStarts(), std::vector<Date>{kAt + 60}) << "an end starts no stop";
  EXPECT_EQ(day.stopDays(), std::set<Date>{Calendar::utc().startOfDay(kAt)});
  ASSERT_TRUE(settled());
  EXPECT_EQ(peer.firewallSyncs, 1);

  // A write from elsewhere (the phone's merge, the harness) is saved and told the same way.
  day.manualStop = std::nullopt;
  EXPECT_EQ(settingsWrites(writes), 1);
  EXPECT_FALSE(store.manualStop());
  EXPECT_EQ(peer.stopChanges, 3);
  EXPECT_EQ(peer.snapshots, 0);
}

TEST(DayModelAlone, AShortcutNameThatCouldReachOutsideRunsNothingAndIsLoggedAsFailed) {
  CapabilityGround ground(kAt);
  std::mutex ranLock;
  std::vector<std::string> ran;
  AppSetup setup = ground.madeSetup();
  setup.runShortcut = [&](const std::string& name) {
    std::lock_guard lock(ranLock);
    ran.push_back(name);
    return true;
  };
  Fields fields;
  StopPeer peer(ground.clock, ground.fakeClock);
  DayModel day(ground.store(), ground.wallets, ground.review, ground.clock, ground.problems, setup, fields.reads(), peer);

  const std::vector<std::string> refused = {"../../bin/sh", "a/b", ".hidden", std::string("nul\0x", 5), "bell\x07"};
  for (const auto& name : refused) day.runShortcut(name, BumpEvent::Kind::started, kAt);
  day.runShortcut("", BumpEvent::Kind::started, kAt);
  day.runShortcut("Focus Off", BumpEvent::Kind::ended, kAt + 1);
  ASSERT_TRUE(settled());

  {
    std::lock_guard lock(ranLock);
    EXPECT_EQ(ran, std::vector<std::string>{"Focus Off"}) << "only the plain name reaches the runner";
  }
  std::vector<BumpEvent> logged;
  for (const auto& name : refused) logged.push_back(BumpEvent{BumpEvent::Kind::started, kAt, name, false});
  logged.push_back(BumpEvent{BumpEvent::Kind::ended, kAt + 1, "Focus Off", true});
  EXPECT_EQ(ground.store().bumpLog(), logged) << "no name set logs nothing";
  const auto problems = ground.problems.entries();
  ASSERT_EQ(problems.size(), refused.size());
  for (const auto& problem : problems) EXPECT_EQ(problem.area, "shortcuts");
  EXPECT_NE(problems[3].message.find("nul?x"), std::string::npos) << "a control character is shown replaced";
  EXPECT_EQ(problems[4].message.find('\x07'), std::string::npos);
}

TEST(DayModelAlone, TheSettingsItHoldsAreReadFromTheStoreAndEachWriteIsSaved) {
  CapabilityGround ground(kAt);
  SavedState& store = ground.store();
  const auto yesterday = DayLog::key(kAt - 86'400, Calendar::utc());
  const auto today = DayLog::key(kAt, Calendar::utc());
  const ManualStop stored{kAt - 600, kMidnight};
  store.setLogDays(true);
  store.setDayLogs({{yesterday, DayLog{7.5, 4}}});
  store.setStopShortcut("Stop trading");
  store.setEndShortcut("Back to work");
  store.setExamine(true);
  store.setManualStop(stored);
  Fields fields;
  StopPeer peer(ground.clock, ground.fakeClock);
  DayModel day(store, ground.wallets, ground.review, ground.clock, ground.problems, ground.setup(), fields.reads(), peer);

  EXPECT_TRUE(*day.logDays);
  EXPECT_EQ(day.dayLog(kAt - 86'400), (DayLog{7.5, 4}));
  EXPECT_EQ(*day.stopShortcut, "Stop trading");
  EXPECT_EQ(*day.endShortcut, "Back to work");
  EXPECT_TRUE(*day.examine);
  EXPECT_EQ(*day.manualStop, stored);
  EXPECT_TRUE(day.stopHolds());
  EXPECT_TRUE(day.asksForToday()) << "today has no log yet";
  EXPECT_EQ(peer.snapshots + peer.stopChanges, 0) << "reading tells nobody";

  day.logToday(6, std::nullopt);
  EXPECT_EQ(store.dayLogs(), (std::map<std::string, DayLog>{{yesterday, DayLog{7.5, 4}}, {today, DayLog{6, std::nullopt}}}));
  EXPECT_FALSE(day.asksForToday());
  day.endShortcut = std::nullopt;
  EXPECT_FALSE(store.endShortcut());
  day.examine = false;
  EXPECT_FALSE(store.examine());
  EXPECT_EQ(peer.snapshots, 1) << "the satellites see examine switched";

  // The phone's merge changed the store: the day takes its stop and its logs back.
  store.setManualStop(std::nullopt);
  store.setDayLogs({});
  day.readBack();
  EXPECT_FALSE(*day.manualStop);
  EXPECT_TRUE(day.dayLogs->empty());
  EXPECT_EQ(peer.stopChanges, 1);
  EXPECT_EQ(peer.snapshots, 1) << "the stop's change is told, not a snapshot of its own";
}

}  // namespace day_alone_tests
}  // namespace
}  // namespace qx::app
