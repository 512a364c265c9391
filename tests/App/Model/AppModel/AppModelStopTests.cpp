// The trader's stop for today in the central model, and the Shortcuts run when the day's
// standing enters or leaves a stop.
#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "App/ModelHarness.h"
#include "AppGroup/Snapshot.h"
#include "Market/KnownSellers.h"
#include "Model/Day/DayModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Records/StopEvent.h"
#include "support/Inotify.h"

namespace qx::app {
namespace {
namespace stop_tests {

constexpr double kDay = 86'400;
// kNow is 2026-05-28 20:26:40 UTC; the next midnight there.
constexpr Date kMidnight = 1'780'012'800;

/// A rule that stops trading from 20:00 to midnight (the sixth block of four hours).
AdoptedRule lateHours() {
  return AdoptedRule::make("late", RuleSpec{RuleSpec::TradingHours{5}}, std::nullopt, "Late hours", {}, kNow - 20 * kDay);
}

class StopHarness : public ModelHarness {
 protected:
  /// The model over the trader's wallet (or the sample's), with a runner that records every
  /// Shortcut it is asked to run, and a first review so the day has a standing.
  AppModel& buildStopping(bool sample = false, std::optional<Calendar> calendar = std::nullopt) {
    storeWallets(sample ? Sample::wallets() : std::vector<Wallet>{wallet(kAddress)});
    AppSetup made = setup();
    if (calendar) made.calendar = *calendar;
    made.groupFolder = group;
    made.runShortcut = [this](const std::string& name) {
      std::lock_guard lock(ranLock);
      ran.push_back(name);
      return true;
    };
    build(std::move(made));
    publishedOf(*model).review = std::make_shared<const Review>(complete());
    return *model;
  }
  std::vector<std::string> runs() {
    std::lock_guard lock(ranLock);
    return ran;
  }
  std::vector<StopEvent> stopLog() const { return SavedState(*defaults).stopLog(); }
  std::vector<BumpEvent> bumpLog() const { return SavedState(*defaults).bumpLog(); }

  std::mutex ranLock;
  std::vector<std::string> ran;
  /// The folder shared with the satellites; none writes no snapshot.
  std::optional<std::filesystem::path> group;
};

/// How many times a file named `name` was put in place in the watched folder since the last look.
long replaced(::qx::test::Inotify& folder, std::string_view name) {
  const auto events = folder.events();
  return std::count_if(events.begin(), events.end(), [&](const ::qx::test::Inotify::Event& event) {
    return (event.mask & IN_MOVED_TO) != 0 && event.name == name;
  });
}

TEST_F(StopHarness, OneClickSavesTheStopOnceAndWritesTheSnapshotOnce) {
  // The refresh loop either runs already (a followed rule keeps it going) or starts with the
  // stop itself, which moves the model's clock at once: one snapshot all the same.
  struct Case {
    const char* what;
    bool followsARule;
  };
  for (const Case& c : {Case{"the refresh loop runs", true}, Case{"the stop starts the refresh loop", false}}) {
    SCOPED_TRACE(c.what);
    model.reset();
    // The settings and the snapshot in folders of their own, whose files can be watched.
    const auto settings = folders_ / c.what / "settings";
    group = folders_ / c.what / "group";
    std::filesystem::create_directories(settings);
    std::filesystem::create_directories(*group);
    std::filesystem::permissions(*group, std::filesystem::perms::owner_all);
    defaults = std::make_shared<Defaults>(settings);
    AppModel& m = buildStopping();
    // Known sellers go into every snapshot under a fresh salt, so each snapshot written is a new
    // file, even when nothing else in it changed.
    Review reviewed = complete();
    reviewed.knownSellers = KnownSellers{};
    publishedOf(m).review = std::make_shared<const Review>(reviewed);
    // Early in the day: a rule of the small hours, which does not hold now.
    if (c.followsARule) {
      rulesOf(m).adopted = std::vector<AdoptedRule>{
          AdoptedRule::make("early", RuleSpec{RuleSpec::TradingHours{1}}, std::nullopt, "Early hours", {}, kNow - 20 * kDay)};
    }
    EXPECT_EQ(static_cast<bool>(*reviewOf(m).refreshLoop), c.followsARule);
    // A first tick with the review, which also marks the week's notice as posted.
    tickClock(m, kNow);
    settle();
    // Each write makes a temporary file of its own before it is renamed in place: watching the
    // creations too keeps two renames in a row from merging into one event.
    ::qx::test::Inotify settingsFile(settings, IN_MOVED_TO | IN_CREATE);
    ::qx::test::Inotify snapshotFile(*group, IN_MOVED_TO | IN_CREATE);

    struct Click {
      const char* what;
      Date at;
      void (DayModel::*click)();
      StopEvent::Kind logged;
    };
    for (const Click& click : {Click{"the stop", kNow + 60, &DayModel::stopForToday, StopEvent::Kind::set},
                               Click{"its end", kNow + 120, &DayModel::endStop, StopEvent::Kind::ended},
                               Click{"a stop again", kNow + 180, &DayModel::stopForToday, StopEvent::Kind::set}}) {
      SCOPED_TRACE(click.what);
      clock.set(click.at);
      (dayOf(m).*click.click)();
      // The settings file takes two writes, the event in the stop log and the stop itself; the
      // satellites see one new snapshot, which knows the change.
      EXPECT_EQ(replaced(settingsFile, Defaults::kFileName), 2);
      EXPECT_EQ(replaced(snapshotFile, Snapshot::fileName), 1);
      EXPECT_EQ(stopLog().back().kind, click.logged);
      EXPECT_EQ(stopLog().back().at, click.at);
      EXPECT_EQ(SavedState(*defaults).manualStop(), *dayOf(m).manualStop);
      EXPECT_EQ(*publishedOf(m).clock, click.at) << "the window reads the stop at its moment";
      const auto shared = Snapshot::read(*group);
      ASSERT_TRUE(shared);
      EXPECT_EQ(shared->manualStop, *dayOf(m).manualStop);
      settle();
      settingsFile.events();
      snapshotFile.events();
    }
  }
}

TEST_F(StopHarness, AStopForTodayRunsToTheNextStartOfDayEvenOnADayOfTwentyFiveHours) {
  AppModel& m = buildStopping();
  clock.set(kMidnight - 60);
  dayOf(m).stopForToday();
  const ManualStop late{kMidnight - 60, kMidnight};
  EXPECT_EQ(*dayOf(m).manualStop, late);
  EXPECT_EQ(SavedState(*defaults).manualStop(), late);
  EXPECT_EQ(stopLog(), (std::vector<StopEvent>{{StopEvent::Kind::set, kMidnight - 60, late}}));
  EXPECT_EQ(*publishedOf(m).clock, kMidnight - 60) << "setting a stop moves the model's clock";
  EXPECT_TRUE(dayOf(m).stopHolds());
  tickClock(m, kMidnight);
  EXPECT_FALSE(dayOf(m).stopHolds());
  model.reset();

  // Berlin on 25 October 2026 turns its clocks back, so the day has 25 hours: a stop set at
  // noon ends at the next midnight, 12 hours on, not at the day's start plus 24 hours (23:00).
  const Date noon = 1'792'926'000;  // 2026-10-25 12:00 CET
  const Date nextMidnight = 1'792'969'200;
  defaults = std::make_shared<Defaults>();
  AppModel& berlin = buildStopping(false, Calendar("Europe/Berlin"));
  clock.set(noon);
  dayOf(berlin).stopForToday();
  EXPECT_EQ(*dayOf(berlin).manualStop, (ManualStop{noon, nextMidnight}));
}

TEST_F(StopHarness, EachStopAndEachEndIsLoggedAndAnEndedStopStaysOnRecord) {
  AppModel& m = buildStopping();
  dayOf(m).stopForToday();
  clock.set(kNow + 600);
  dayOf(m).stopForToday();
  const ManualStop second{kNow + 600, kMidnight};
  EXPECT_EQ(*dayOf(m).manualStop, second) << "the second stop replaces the first";

  clock.set(kNow + 900);
  dayOf(m).endStop();
  EXPECT_EQ(*dayOf(m).manualStop, (ManualStop{kNow + 600, kNow + 900}));
  EXPECT_FALSE(dayOf(m).stopHolds());
  EXPECT_EQ(*publishedOf(m).clock, kNow + 900);

  clock.set(kNow + 1200);
  dayOf(m).stopForToday();
  EXPECT_EQ(*dayOf(m).manualStop, (ManualStop{kNow + 1200, kMidnight}));
  EXPECT_EQ(stopLog(), (std::vector<StopEvent>{{StopEvent::Kind::set, kNow, ManualStop{kNow, kMidnight}},
                                               {StopEvent::Kind::set, kNow + 600, second},
                                               {StopEvent::Kind::ended, kNow + 900, second},
                                               {StopEvent::Kind::set, kNow + 1200, ManualStop{kNow + 1200, kMidnight}}}));

  // Ending a stop that already ran out is logged and keeps its end.
  clock.set(kMidnight + 60);
  dayOf(m).endStop();
  EXPECT_EQ(*dayOf(m).manualStop, (ManualStop{kNow + 1200, kMidnight}));
  EXPECT_EQ(stopLog().back().kind, StopEvent::Kind::ended);
}

TEST_F(StopHarness, TheSampleTraderCannotStop) {
  AppModel& m = buildStopping(true);
  dayOf(m).stopForToday();
  EXPECT_FALSE(dayOf(m).manualStop->has_value());
  EXPECT_FALSE(dayOf(m).stopHolds());
  EXPECT_TRUE(stopLog().empty());
  // Ending without a stop does nothing either.
  dayOf(m).endStop();
  EXPECT_TRUE(stopLog().empty());
}

TEST_F(StopHarness, AStopInForceAtLaunchRunsNothingUntilItRunsOut) {
  SavedState(*defaults).setManualStop(ManualStop{kNow - 100, kMidnight});
  AppModel& m = buildStopping();
  dayOf(m).stopShortcut = std::string("Stop");
  dayOf(m).endShortcut = std::string("End");
  ASSERT_TRUE(dayOf(m).stopHolds());
  tickClock(m, kNow + 30);
  tickClock(m, kNow + 60);
  settle();
  EXPECT_TRUE(runs().empty());

  tickClock(m, kMidnight);
  settle();
  EXPECT_EQ(runs(), std::vector<std::string>{"End"});
  EXPECT_EQ(bumpLog(), (std::vector<BumpEvent>{{BumpEvent::Kind::ended, kMidnight, "End", true}}));
}

TEST_F(StopHarness, TheTradersOwnStopAndARulesStopRunTheStopShortcut) {
  AppModel& m = buildStopping();
  dayOf(m).stopShortcut = std::string("Stop");
  dayOf(m).endShortcut = std::string("End");
  tickClock(m, kNow);
  clock.set(kNow + 60);
  dayOf(m).stopForToday();
  settle();
  clock.set(kNow + 120);
  dayOf(m).endStop();
  settle();
  EXPECT_EQ(runs(), (std::vector<std::string>{"Stop", "End"}));

  // A followed rule's stop, entered at a tick of the clock and left after midnight. Adopting
  // it starts the refresh loop, which sets the clock to the system time at once.
  clock.set(kNow - 3600);
  rulesOf(m).adopted = std::vector<AdoptedRule>{lateHours()};
  tickClock(m, kNow - 3600);  // 19:26, before the late hours
  tickClock(m, kNow + 300);
  settle();
  tickClock(m, kMidnight + 60);
  settle();
  EXPECT_EQ(runs(), (std::vector<std::string>{"Stop", "End", "Stop", "End"}));
  EXPECT_EQ(bumpLog(), (std::vector<BumpEvent>{{BumpEvent::Kind::started, kNow + 60, "Stop", true},
                                               {BumpEvent::Kind::ended, kNow + 120, "End", true},
                                               {BumpEvent::Kind::started, kNow + 300, "Stop", true},
                                               {BumpEvent::Kind::ended, kMidnight + 60, "End", true}}));
}

TEST_F(StopHarness, AnEmptyShortcutNameRunsAndLogsNothing) {
  AppModel& m = buildStopping();
  dayOf(m).stopShortcut = std::string("");
  rulesOf(m).adopted = std::vector<AdoptedRule>{lateHours()};
  tickClock(m, kNow - 3600);
  tickClock(m, kNow);
  tickClock(m, kMidnight + 60);
  settle();
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(bumpLog().empty());
}

}  // namespace stop_tests
}  // namespace
}  // namespace qx::app
