// The day state of the central model: the pulse watch's minute loop, the measured trader
// state with its drift alerts and state file, the pulses a review run is given, day logs,
// the standing at a moment and the trader's Shortcuts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Model/AppModelMaker.h"
#include "Model/Day/DayModel.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Records/Alert.h"
#include "Records/FactReadings.h"
#include "Standings/TripFixtures.h"

namespace qx::app {
namespace {
namespace day_state_tests {

constexpr double kDay = 86'400;

AdoptedRule driftCap(double above, double scale = 0.25, std::string id = "cap") {
  return AdoptedRule::make(std::move(id), RuleSpec{RuleSpec::DriftCap{above, scale}}, std::nullopt, "Drift cap", {},
                           kNow - 20 * kDay);
}

AdoptedRule priceStop(std::string id = "stop") {
  return AdoptedRule::make(std::move(id), RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Price stop", {},
                           kNow - 20 * kDay);
}

/// A log's readings of one kind, in time order.
std::vector<Pulse> pulsesOf(const Seismograph::Log& log, Pulse::Kind kind) {
  const auto readings = log.ofKind(kind);
  return {readings.begin(), readings.end()};
}

TraderState withDrift(std::optional<double> drift) {
  TraderState state;
  state.values[TraderState::Feature::switchRate] = 3;
  state.drift = drift;
  return state;
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// ---- The pulse watch's minute loop --------------------------------------------------------------

class PulseWatchTest : public ::testing::Test {
 protected:
  /// Runs GUI-thread work (the watch's timer among it) for `ms` milliseconds.
  static void spin(int ms) {
    MainQueue::runUntil([] { return false; }, ms / 1000.0);
  }
  PulseWatch watch{std::make_shared<PulseBook>(std::nullopt), std::chrono::milliseconds(5)};
  int passes = 0;
  std::function<void()> done{};
  PulseWatch::Minute minute = [this](std::function<void()> finished) {
    ++passes;
    done = std::move(finished);
  };
};

TEST_F(PulseWatchTest, ThePassRunsAtOnceAndTheNextOnlyAfterTheLastReportedDone) {
  watch.start(minute);
  EXPECT_TRUE(watch.running());
  // The first pass measures once its heartbeat is written.
  ASSERT_TRUE(MainQueue::runUntil([&] { return passes == 1; }, 5));
  // A measurement that has not ended holds the loop back, however long it takes.
  spin(60);
  EXPECT_EQ(passes, 1);
  std::exchange(done, nullptr)();
  ASSERT_TRUE(MainQueue::runUntil([&] { return passes == 2; }, 5));
  spin(30);
  EXPECT_EQ(passes, 2);
}

TEST_F(PulseWatchTest, StartingTwiceKeepsOneLoopAndStoppingEndsIt) {
  int others = 0;
  watch.start(minute);
  watch.start([&](std::function<void()> finished) {
    ++others;
    finished();
  });
  ASSERT_TRUE(MainQueue::runUntil([&] { return passes == 1; }, 5));
  EXPECT_EQ(others, 0);

  // A pass that ends after the watch stopped sets no next pass.
  watch.stop();
  EXPECT_FALSE(watch.running());
  std::exchange(done, nullptr)();
  spin(60);
  EXPECT_EQ(passes, 1);

  // Started again, the old run's late report does not add a second loop.
  watch.start(minute);
  ASSERT_TRUE(MainQueue::runUntil([&] { return passes == 2; }, 5));
  auto second = std::exchange(done, nullptr);
  second();
  ASSERT_TRUE(MainQueue::runUntil([&] { return passes == 3; }, 5));
  // A pass that reports twice sets one next pass: the third is still measuring.
  second();
  spin(60);
  EXPECT_EQ(passes, 3);
  watch.stop();
}

// ---- The trader state and drift ---------------------------------------------------------------

class DayStateHarness : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    Fmt::setCurrentLocale("en_US");
  }
  std::filesystem::path group() const { return folders_ / "group"; }
  AppModel& buildWithGroup() {
    AppSetup made = setup();
    made.groupFolder = group();
    build(std::move(made));
    return *model;
  }
  static std::vector<std::string> titles() {
    std::vector<std::string> list;
    for (const auto& posted : Notifier::shared().posted()) list.push_back(posted.alert.title);
    return list;
  }
};

TEST(DriftAlerts, FireOnTheUpwardCrossingOfEachCapOnly) {
  Fmt::setCurrentLocale("en_US");
  struct Case {
    std::optional<double> previous;
    double drift;
    double above;
    bool posts;
  };
  const std::vector<Case> cases = {
      {1.2, 1.6, 1.5, true},            // crosses
      {1.6, 1.8, 1.5, false},           // already above
      {1.5, 1.6, 1.5, true},            // from exactly the threshold
      {1.2, 1.5, 1.5, false},           // reaching the threshold is not above it
      {std::nullopt, 0.1, -0.5, false}, // no drift before counts as 0, above −0.5
      {std::nullopt, 0.1, 0, true},
  };
  for (const auto& c : cases) {
    const auto alerts = DayModel::driftAlerts({driftCap(c.above)}, c.previous, withDrift(c.drift), kNow);
    EXPECT_EQ(alerts.size(), c.posts ? 1U : 0U) << c.drift << " over " << c.above;
  }

  // Only drift caps alert, each with its own id within the quarter hour.
  const auto alerts = DayModel::driftAlerts({priceStop(), driftCap(1.5, 0.25, "a"), driftCap(1, 0.5, "b")}, 0.9,
                                            withDrift(1.6), 1'780'000'123);
  ASSERT_EQ(alerts.size(), 2U);
  EXPECT_EQ(alerts[0].id, "drift|a|1977777");
  EXPECT_EQ(alerts[1].id, "drift|b|1977777");
  EXPECT_EQ(alerts[0].kind, Alert::Kind::drift);
  EXPECT_EQ(alerts[0].title, "Your drift is 1.6");
  EXPECT_EQ(alerts[0].body, "Your rule: cap buys at 25% of your usual size until drift drops.");
  EXPECT_FALSE(alerts[0].tripID.has_value());
  EXPECT_TRUE(DayModel::driftAlerts({driftCap(0)}, std::nullopt, withDrift(std::nullopt), kNow).empty());
}

TEST_F(DayStateHarness, MeasurementsPostADriftAlertOnEachRiseAboveTheCap) {
  AppModel& m = build();
  settingsOf(m).notify = true;
  rulesOf(m).adopted = std::vector<AdoptedRule>{driftCap(1.5)};

  // A quarter hour apart: within one the id repeats, and the desktop shows the later post
  // in place of the earlier.
  Date at = kNow;
  for (const double drift : {1.2, 1.6, 1.8, 1.4, 1.7}) dayOf(m).measured(withDrift(drift), at += 900);
  const auto posted = Notifier::shared().posted();
  ASSERT_EQ(posted.size(), 2U);
  EXPECT_EQ(posted[0].alert.title, "Your drift is 1.6");
  EXPECT_EQ(posted[1].alert.title, "Your drift is 1.7");
  EXPECT_TRUE(posted[0].tags.empty());
  // Drift alerts are not remembered in the posted list.
  EXPECT_TRUE(postedAlertsOf(m)->empty());
  ASSERT_TRUE(dayOf(m).stateNow->has_value());
  EXPECT_EQ((*dayOf(m).stateNow)->state.drift, 1.7);
}

TEST_F(DayStateHarness, StateFileIsWrittenPrivatelyWithNotificationsOffAndRemovedWithTheState) {
  AppModel& m = buildWithGroup();
  settingsOf(m).notify = false;
  rulesOf(m).adopted = std::vector<AdoptedRule>{driftCap(1.5)};
  dayOf(m).measured(withDrift(1.2), kNow);
  dayOf(m).measured(withDrift(1.6), kNow + 60);

  EXPECT_TRUE(Notifier::shared().posted().empty());
  const auto file = group() / "state.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(modeOf(file), 0600);
  EXPECT_EQ(modeOf(group()), 0700);
  const auto written = Seismograph::readState(group());
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, withDrift(1.6).readings(kNow + 60));

  // A measurement without a state clears it and removes the file.
  dayOf(m).measured(std::nullopt, kNow + 120);
  EXPECT_FALSE(dayOf(m).stateNow->has_value());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(DayStateHarness, MeasuringNeedsExamineAndAReviewAndClearsAStateTheLogCannotGive) {
  storeWallets({wallet(kAddress)});
  AppModel& m = buildWithGroup();
  dayOf(m).measured(withDrift(1.2), kNow);
  const auto measureNow = [&] {
    bool ended = false;
    dayOf(m).measureState([&] { ended = true; });
    until([&] { return ended; });
  };

  // Examine off, then no review: the tick changes nothing.
  measureNow();
  EXPECT_TRUE(dayOf(m).stateNow->has_value());
  dayOf(m).examine = true;
  dayOf(m).measured(withDrift(1.2), kNow);
  measureNow();
  EXPECT_TRUE(dayOf(m).stateNow->has_value());

  // With a review and no pulses there is nothing to measure: the state and its file go.
  publishedOf(m).review = std::make_shared<const Review>(complete());
  measureNow();
  EXPECT_FALSE(dayOf(m).stateNow->has_value());
  EXPECT_FALSE(std::filesystem::exists(group() / "state.json"));
}

TEST_F(DayStateHarness, TheExamineSettingStartsAndStopsTheWatch) {
  storeWallets({wallet(kAddress)});
  AppModel& m = buildWithGroup();
  EXPECT_FALSE(dayOf(m).pulseWatch->running());
  dayOf(m).examine = true;
  EXPECT_TRUE(dayOf(m).pulseWatch->running());
  dayOf(m).measured(withDrift(1.2), kNow);
  ASSERT_TRUE(std::filesystem::exists(group() / "state.json"));
  dayOf(m).examine = false;
  EXPECT_FALSE(dayOf(m).pulseWatch->running());
  EXPECT_FALSE(dayOf(m).stateNow->has_value());
  EXPECT_FALSE(std::filesystem::exists(group() / "state.json"));
}

TEST_F(DayStateHarness, SwitchingMeasuringOffDropsTheMeasurementUnderWay) {
  storeWallets({wallet(kAddress)});
  AppModel& m = buildWithGroup();
  publishedOf(m).review = std::make_shared<const Review>(complete());
  // A chart interval looked at a minute ago: enough for a state.
  dayOf(m).pulseWatch->book()->record({Pulse{kNow - 60, Pulse::Kind::timeframe, 60, std::nullopt}}, kNow);
  // Switched on, the first pass measures at once and finds a state.
  dayOf(m).examine = true;
  until([&] { return dayOf(m).stateNow->has_value(); });
  dayOf(m).examine = false;
  ASSERT_FALSE(dayOf(m).stateNow->has_value());

  // Switched on and off again before that pass ends: its state must not come back.
  dayOf(m).examine = true;
  dayOf(m).examine = false;
  settle();
  EXPECT_FALSE(dayOf(m).stateNow->has_value());
  EXPECT_FALSE(std::filesystem::exists(group() / "state.json"));

  // Nor does a measurement under way bring back the state of pulses just deleted.
  dayOf(m).examine = true;
  until([&] { return dayOf(m).stateNow->has_value(); });
  dayOf(m).measureState();
  bool deleted = false;
  dayOf(m).deletePulses([&] { deleted = true; });
  until([&] { return deleted; });
  settle();
  EXPECT_FALSE(dayOf(m).stateNow->has_value());
}

TEST_F(DayStateHarness, DeletingPulsesEmptiesTheBookAndClearsTheState) {
  AppModel& m = buildWithGroup();
  dayOf(m).pulseWatch->book()->record({Pulse{kNow - 600, Pulse::Kind::appSwitch, 1, std::nullopt}}, kNow);
  dayOf(m).measured(withDrift(1.2), kNow);
  bool ended = false;
  dayOf(m).deletePulses([&] { ended = true; });
  until([&] { return ended; });
  EXPECT_TRUE(dayOf(m).pulseWatch->book()->since(0).empty());
  EXPECT_FALSE(dayOf(m).stateNow->has_value());
  EXPECT_FALSE(std::filesystem::exists(group() / "state.json"));
}

TEST_F(DayStateHarness, LiveReadingsAreTheStatesWithoutReviewReadings) {
  AppModel& m = build();
  EXPECT_FALSE(liveReadingsOf(m).has_value());
  dayOf(m).measured(withDrift(1.2), kNow);
  EXPECT_EQ(liveReadingsOf(m), withDrift(1.2).readings(kNow));
  publishedOf(m).review = std::make_shared<const Review>(complete());
  EXPECT_EQ(liveReadingsOf(m), withDrift(1.2).readings(kNow));
}

TEST_F(DayStateHarness, AReviewRunIsGivenTheLoggedPulsesAndTheNightsSlept) {
  storeWallets({wallet(kAddress)});
  SavedState(*defaults).setExamine(true);
  const Pulse body{kNow - 200 * kDay, Pulse::Kind::heartRate, 60, std::nullopt};
  SavedState(*defaults).setBodyDays({{"2025-11-01", BodyDay{{body}}}});
  AppModel& m = build();
  // Measuring is on: the pulse watch's first pass writes its heartbeat.
  const Pulse heartbeat{kNow, Pulse::Kind::alive, 1, std::nullopt};
  until([&] { return dayOf(m).pulseWatch->book()->since(0) == std::vector<Pulse>{heartbeat}; });
  const Pulse logged{kNow - 600, Pulse::Kind::appSwitch, 1, std::nullopt};
  dayOf(m).pulseWatch->book()->record({logged}, kNow);
  dayOf(m).dayLogs = std::map<std::string, DayLog>{{"2026-05-27", DayLog{7.5, std::nullopt}}, {"2026-05-28", DayLog{std::nullopt, 4}}};

  reviewOf(m).runReview(false, false);
  settle();
  ASSERT_FALSE(reviewer->requests().empty());
  const auto request = reviewer->requests().back();
  // The book's pulses first, then every saved body day's, of any age; a day without sleep
  // gives no night.
  EXPECT_EQ(request.pulses, (std::vector<Pulse>{logged, heartbeat, body}));
  EXPECT_EQ(request.nights, (std::map<std::string, double>{{"2026-05-27", 7.5}}));

  // The same log is what a measurement reads.
  std::optional<Seismograph::Log> log;
  dayOf(m).pulseLog([&](Seismograph::Log made) { log = std::move(made); });
  until([&] { return log.has_value(); });
  ASSERT_TRUE(log->first().has_value());
  EXPECT_EQ(*log->first(), body.at);
  EXPECT_EQ(pulsesOf(*log, Pulse::Kind::heartRate), std::vector<Pulse>{body});
  EXPECT_EQ(pulsesOf(*log, Pulse::Kind::appSwitch), std::vector<Pulse>{logged});
  EXPECT_EQ(pulsesOf(*log, Pulse::Kind::alive), std::vector<Pulse>{heartbeat});
  EXPECT_EQ(log->nights, request.nights);

  // With measuring off the review is given none of them.
  dayOf(m).examine = false;
  reviewOf(m).runReview(false, false);
  settle();
  const auto off = reviewer->requests().back();
  EXPECT_TRUE(off.pulses.empty());
  EXPECT_TRUE(off.nights.empty());
}

TEST_F(DayStateHarness, ThePulseLogReachesNinetyDaysBackInTheBook) {
  const Pulse body{kNow - 200 * kDay, Pulse::Kind::heartRate, 60, std::nullopt};
  SavedState(*defaults).setBodyDays({{"2025-11-01", BodyDay{{body}}}});
  AppModel& m = build();
  const Pulse aging{kNow - 89 * kDay, Pulse::Kind::appSwitch, 1, std::nullopt};
  const Pulse recent{kNow - 10 * kDay, Pulse::Kind::appSwitch, 0, std::nullopt};
  dayOf(m).pulseWatch->book()->record({aging, recent}, kNow);
  // Two days on, the first is 91 days old: the book still holds it (nothing was recorded
  // since to drop it), the log leaves it out.
  clock.set(kNow + 2 * kDay);
  ASSERT_EQ(dayOf(m).pulseWatch->book()->since(0).size(), 2U);
  std::optional<Seismograph::Log> log;
  dayOf(m).pulseLog([&](Seismograph::Log made) { log = std::move(made); });
  until([&] { return log.has_value(); });
  EXPECT_EQ(pulsesOf(*log, Pulse::Kind::heartRate), std::vector<Pulse>{body});
  EXPECT_EQ(pulsesOf(*log, Pulse::Kind::appSwitch), std::vector<Pulse>{recent}) << "the 91-day-old one is left out";
}

TEST_F(DayStateHarness, TheSampleTradersReviewGetsNoPulses) {
  storeWallets(Sample::wallets());
  SavedState(*defaults).setExamine(true);
  AppModel& m = build();
  dayOf(m).pulseWatch->book()->record({Pulse{kNow - 600, Pulse::Kind::appSwitch, 1, std::nullopt}}, kNow);
  reviewOf(m).runReview(false, false);
  settle();
  ASSERT_FALSE(sampleReviewer->requests().empty());
  EXPECT_TRUE(sampleReviewer->requests().back().pulses.empty());
  EXPECT_FALSE(dayOf(m).pulseWatch->running());
}

// ---- Day logs ------------------------------------------------------------------------------------

TEST_F(DayStateHarness, LoggingSleepThenMoodKeepsOneLogOfTheDay) {
  AppModel& m = build();
  dayOf(m).logDays = true;
  dayOf(m).dayLogs = std::map<std::string, DayLog>{{DayLog::key(kNow - kDay, Calendar::utc()), DayLog{6, 3}}};
  EXPECT_TRUE(dayOf(m).asksForToday());

  dayOf(m).logToday(7, std::nullopt);
  dayOf(m).logToday(std::nullopt, 4);
  const auto today = DayLog::key(kNow, Calendar::utc());
  EXPECT_EQ(dayOf(m).dayLog(kNow), (DayLog{7, 4}));
  EXPECT_EQ(SavedState(*defaults).dayLogs().at(today), (DayLog{7, 4}));
  EXPECT_EQ(dayOf(m).dayLogs->size(), 2U);
  EXPECT_FALSE(dayOf(m).asksForToday());
  EXPECT_FALSE(dayOf(m).dayLog(kNow + 2 * kDay).has_value());

  // The row asks again once the clock passes midnight, and never with the setting off.
  tickClock(m, kNow + kDay);
  EXPECT_TRUE(dayOf(m).asksForToday());
  dayOf(m).logDays = false;
  EXPECT_FALSE(dayOf(m).asksForToday());
}

TEST_F(DayStateHarness, LoggingNothingStillAnswersTodaysQuestion) {
  AppModel& m = build();
  dayOf(m).logDays = true;
  dayOf(m).logToday(std::nullopt, std::nullopt);
  EXPECT_EQ(dayOf(m).dayLog(kNow), DayLog{});
  EXPECT_FALSE(dayOf(m).asksForToday());
}

TEST_F(DayStateHarness, ExtraNotesSetTheReviewsDaysAgainstTheDayLogs) {
  AppModel& m = build();
  std::vector<RoundTrip> trips;
  std::map<std::string, DayLog> logs;
  for (int day = 1; day <= 5; ++day) {
    RoundTrip trip = openTrip("0x00000000000000000000000000000000000000b" + std::to_string(day));
    trip.openedAt = kNow - day * kDay;
    trip.closedAt = trip.openedAt + 600;
    trip.held = 0;
    trip.costOfSold = 100;
    trip.proceeds = 100 + day;
    trips.push_back(trip);
    logs[DayLog::key(trip.openedAt, Calendar::utc())] = DayLog{7.5, std::nullopt};
  }
  dayOf(m).dayLogs = logs;
  EXPECT_TRUE(dayOf(m).extraNotes().empty());  // no review
  Review review = complete();
  review.trips = trips;
  publishedOf(m).review = std::make_shared<const Review>(review);
  const auto notes = dayOf(m).extraNotes();
  ASSERT_EQ(notes.size(), 1U);
  EXPECT_EQ(notes[0].title, "Your days by sleep and mood");
  // Four logged days are too few for a group.
  logs.erase(logs.begin());
  dayOf(m).dayLogs = logs;
  EXPECT_TRUE(dayOf(m).extraNotes().empty());
}

TEST_F(DayStateHarness, TheSampleTraderLogsNothingAndHasNoExtraNotes) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  dayOf(m).logDays = true;
  dayOf(m).logToday(7, 4);
  EXPECT_FALSE(dayOf(m).dayLog(kNow).has_value());
  EXPECT_FALSE(dayOf(m).asksForToday());
  publishedOf(m).review = std::make_shared<const Review>(complete());
  EXPECT_TRUE(dayOf(m).extraNotes().empty());
}

TEST_F(DayStateHarness, StopDaysAreTheDaysStopsStartedOn) {
  SavedState(*defaults).setStopLog({
      StopEvent{StopEvent::Kind::set, kNow - kDay, ManualStop{kNow - kDay, kNow - kDay + 3600}},
      StopEvent{StopEvent::Kind::ended, kNow - kDay + 3600, ManualStop{kNow - kDay, kNow - kDay + 3600}},
      StopEvent{StopEvent::Kind::set, kNow, ManualStop{kNow, kNow + 3600}},
  });
  AppModel& m = build();
  const auto utc = Calendar::utc();
  EXPECT_EQ(dayOf(m).stopDays(), (std::set<Date>{utc.startOfDay(kNow - kDay), utc.startOfDay(kNow)}));
}

// ---- The standing at a moment ---------------------------------------------------------------

TEST_F(DayStateHarness, AManualStopStandsFromItsStartUpToItsEnd) {
  AppModel& m = build();
  const ManualStop stop{kNow - 100, kNow + 3600};
  dayOf(m).manualStop = stop;
  // Before the first review the stop stands alone while it holds, and nothing stands after it.
  const auto before = dayOf(m).standing(kNow);
  ASSERT_TRUE(before.has_value());
  EXPECT_TRUE(std::holds_alternative<StandingSummary::Stop>(before->overall));
  EXPECT_TRUE(before->each.empty());
  EXPECT_FALSE(dayOf(m).standing(stop.until).has_value());

  publishedOf(m).review = std::make_shared<const Review>(complete());
  const auto atStart = dayOf(m).standing(stop.setAt);
  ASSERT_TRUE(atStart.has_value());
  EXPECT_EQ(atStart->manual, stop);
  EXPECT_FALSE(dayOf(m).standing(stop.setAt - 1).has_value());
  EXPECT_TRUE(dayOf(m).standing(stop.until - 1).has_value());
  EXPECT_FALSE(dayOf(m).standing(stop.until).has_value());
}

TEST_F(DayStateHarness, AnUnreadWalletLeavesOnlyTheManualStopToStand) {
  AppModel& m = build();
  rulesOf(m).adopted = std::vector<AdoptedRule>{priceStop()};
  publishedOf(m).review = std::make_shared<const Review>(complete());
  const auto read = dayOf(m).standing(kNow);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->each.size(), 1U);

  publishedOf(m).review = std::make_shared<const Review>(withUnread("Main", "offline"));
  EXPECT_FALSE(dayOf(m).standing(kNow).has_value());
  dayOf(m).manualStop = ManualStop{kNow - 100, kNow + 3600};
  const auto stopped = dayOf(m).standing(kNow);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_TRUE(stopped->each.empty());
  EXPECT_TRUE(stopped->manual.has_value());
}

TEST_F(DayStateHarness, TheStandingIsAsOfTheLaterOfTheReadAndTheLastCheck) {
  AppModel& m = build();
  rulesOf(m).adopted = std::vector<AdoptedRule>{priceStop()};
  Review review = complete();
  review.readAt = kNow - 300;
  publishedOf(m).review = std::make_shared<const Review>(review);
  EXPECT_EQ(dayOf(m).standing(kNow)->asOf, kNow - 300);
  reviewOf(m).checkedAt = kNow - 60;
  EXPECT_EQ(dayOf(m).standing(kNow)->asOf, kNow - 60);
  reviewOf(m).checkedAt = kNow - 900;
  EXPECT_EQ(dayOf(m).standing(kNow)->asOf, kNow - 300);
}

// ---- The trader's Shortcuts -----------------------------------------------------------------------

class ShortcutHarness : public DayStateHarness {
 protected:
  AppModel& buildWithRunner(bool succeeds = true) {
    AppSetup made = setup();
    made.runShortcut = [this, succeeds](const std::string& name) {
      std::lock_guard lock(ranLock);
      ran.push_back(name);
      return succeeds;
    };
    build(std::move(made));
    return *model;
  }
  std::vector<std::string> runs() {
    std::lock_guard lock(ranLock);
    return ran;
  }
  std::mutex ranLock;
  std::vector<std::string> ran;
};

TEST_F(ShortcutHarness, ANameThatIsNotPlainLaunchesNothingAndIsLoggedAsFailed) {
  AppModel& m = buildWithRunner();
  const std::vector<std::string> refused = {
      "..", "../../bin/sh", "a/b", "/usr/bin/x", std::string("a\0b", 3), "line\nbreak", "tab\there",
      "bell\x7f", "next\xc2\x85line", ".hidden", "a..b",
  };
  for (const auto& name : refused) dayOf(m).runShortcut(name, BumpEvent::Kind::started, kNow);
  settle();
  EXPECT_TRUE(runs().empty());
  const auto log = SavedState(*defaults).bumpLog();
  ASSERT_EQ(log.size(), refused.size());
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(log[i], (BumpEvent{BumpEvent::Kind::started, kNow, refused[i], false})) << i;
  }
  const auto entries = groundOf(m).problems.entries();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.area == "shortcuts"; }),
            static_cast<long>(refused.size()));
}

TEST_F(ShortcutHarness, APlainNameReachesTheRunnerOnceAndLogsItsResult) {
  AppModel& m = buildWithRunner();
  for (const std::string name : {"Focus Off", "Stop trading – lock", "Café"}) {
    EXPECT_TRUE(DayModel::shortcutNameAllowed(name)) << name;
  }
  dayOf(m).runShortcut("Focus Off", BumpEvent::Kind::ended, kNow - 5);
  settle();
  EXPECT_EQ(runs(), std::vector<std::string>{"Focus Off"});
  EXPECT_EQ(SavedState(*defaults).bumpLog(), (std::vector<BumpEvent>{{BumpEvent::Kind::ended, kNow - 5, "Focus Off", true}}));
  EXPECT_TRUE(groundOf(m).problems.entries().empty());

  // An empty name is no Shortcut set: nothing runs and nothing is logged.
  EXPECT_FALSE(DayModel::shortcutNameAllowed(""));
  dayOf(m).runShortcut("", BumpEvent::Kind::started, kNow);
  settle();
  EXPECT_EQ(runs().size(), 1U);
  EXPECT_EQ(SavedState(*defaults).bumpLog().size(), 1U);
}

TEST_F(ShortcutHarness, AFailingOrMissingRunnerIsLoggedAsFailed) {
  dayOf(buildWithRunner(false)).runShortcut("Focus Off", BumpEvent::Kind::started, kNow);
  settle();
  EXPECT_EQ(runs().size(), 1U);
  model.reset();
  AppModel& bare = build();
  dayOf(bare).runShortcut("Focus Off", BumpEvent::Kind::reload, kNow);
  settle();
  const auto log = SavedState(*defaults).bumpLog();
  ASSERT_EQ(log.size(), 2U);
  EXPECT_FALSE(log[0].ok);
  EXPECT_EQ(log[1], (BumpEvent{BumpEvent::Kind::reload, kNow, "Focus Off", false}));
}

TEST_F(ShortcutHarness, TheSampleTraderRunsNoShortcut) {
  storeWallets(Sample::wallets());
  AppModel& m = buildWithRunner();
  dayOf(m).runShortcut("Focus Off", BumpEvent::Kind::started, kNow);
  settle();
  EXPECT_TRUE(runs().empty());
  EXPECT_TRUE(SavedState(*defaults).bumpLog().empty());
}

// ---- Announcing alerts ---------------------------------------------------------------------------

Alert broke(std::string trip, std::string rule = "r") {
  return Alert("broke|" + rule + "|" + trip, Alert::Kind::broke, trip + ": stop not followed", "Your rule.", trip);
}

Alert reload(std::string tx) {
  return Alert("reload|w|" + tx, Alert::Kind::reload, "You deposited $50.00 during your reload wait", "Wait.");
}

std::vector<Alert> brokeOnTrips(int count) {
  std::vector<Alert> alerts;
  for (int i = 1; i <= count; ++i) alerts.push_back(broke("t" + std::to_string(i)));
  return alerts;
}

TEST_F(ShortcutHarness, AnnouncingFoldsManyTradeAlertsIntoOneDigestAndRemembersEveryId) {
  storeWallets({wallet(kAddress)});
  AppModel& m = buildWithRunner();
  settingsOf(m).notify = true;
  notesOf(m).setNote(TripNote::make({"fomo", "late"}, ""), "t0");
  ASSERT_FALSE(notesOf(m).topTags().empty());
  announce(m, brokeOnTrips(5));

  const auto& posted = Notifier::shared().posted();
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(posted[0].alert.kind, Alert::Kind::digest);
  EXPECT_EQ(posted[0].alert.title, "Trades that broke a rule: 5");
  EXPECT_EQ(posted[0].tags, notesOf(m).topTags());
  EXPECT_EQ(*postedAlertsOf(m), (std::vector<std::string>{"broke|r|t1", "broke|r|t2", "broke|r|t3", "broke|r|t4", "broke|r|t5"}));
  EXPECT_EQ(SavedState(*defaults).postedAlerts(), *postedAlertsOf(m));

  // The same batch again posts nothing; a new trade among posted ones posts only itself.
  announce(m, brokeOnTrips(5));
  EXPECT_EQ(Notifier::shared().posted().size(), 1U);
  announce(m, brokeOnTrips(6));
  ASSERT_EQ(Notifier::shared().posted().size(), 2U);
  EXPECT_EQ(Notifier::shared().posted()[1].alert.id, "broke|r|t6");
  EXPECT_EQ(postedAlertsOf(m)->size(), 6U);
  EXPECT_TRUE(runs().empty());
}

TEST_F(ShortcutHarness, NothingIsPostedWithNotificationsOffOrForTheSample) {
  storeWallets({wallet(kAddress)});
  AppModel& m = buildWithRunner();
  settingsOf(m).notify = false;
  announce(m, brokeOnTrips(2));
  EXPECT_TRUE(Notifier::shared().posted().empty());
  EXPECT_TRUE(postedAlertsOf(m)->empty());

  model.reset();
  storeWallets(Sample::wallets());
  AppModel& sample = buildWithRunner();
  settingsOf(sample).notify = true;
  dayOf(sample).stopShortcut = std::string("Reload Off");
  announce(sample, {broke("t1"), reload("x")});
  settle();
  EXPECT_TRUE(Notifier::shared().posted().empty());
  EXPECT_TRUE(postedAlertsOf(sample)->empty());
  EXPECT_TRUE(runs().empty());
}

TEST_F(ShortcutHarness, AReloadAlertRunsTheStopShortcutOnceEvenWithNotificationsOff) {
  storeWallets({wallet(kAddress)});
  AppModel& m = buildWithRunner();
  settingsOf(m).notify = false;
  announce(m, {reload("x")});  // no Shortcut set
  dayOf(m).stopShortcut = std::string("");
  announce(m, {reload("x")});
  settle();
  EXPECT_TRUE(runs().empty());

  dayOf(m).stopShortcut = std::string("Reload Off");
  // Stamped with the wall clock, not the model's ticking clock.
  clock.set(kNow + 30);
  tickClock(m, kNow + 5);
  announce(m, {broke("t1"), reload("x"), reload("y")});
  settle();
  EXPECT_EQ(runs(), std::vector<std::string>{"Reload Off"});
  EXPECT_EQ(SavedState(*defaults).bumpLog(),
            (std::vector<BumpEvent>{{BumpEvent::Kind::reload, kNow + 30, "Reload Off", true}}));
  EXPECT_TRUE(Notifier::shared().posted().empty());
}

// ---- The standing watch in the model ---------------------------------------------------------

/// A closed WIF trade of `pnl` USD opened at `openedAt`, held `held` seconds.
RoundTrip closedTrade(std::string address, Date openedAt, double pnl, double held = 60) {
  RoundTrip trip = ::qx::test::closedTrip(openedAt, pnl, held, std::move(address));
  trip.symbol = "WIF";
  return trip;
}

AdoptedRule cooldown() {
  return AdoptedRule::make("cool", RuleSpec{RuleSpec::Cooldown{600}}, std::nullopt, "Cooldown", {}, kNow - 20 * kDay);
}

class WatchHarness : public DayStateHarness {
 protected:
  AppModel& reviewed(const std::vector<RoundTrip>& trips) {
    AppModel& m = model ? *model : build();
    Review review = complete();
    review.trips = trips;
    reviewer->then(review);
    reviewOf(m).runReview(false, false);
    settle();
    return m;
  }
  const RoundTrip loss = closedTrade("0x00000000000000000000000000000000000000a1", kNow - 3 * 3600, -50);
  // Opened two minutes after the loss closed, inside the ten minutes' cooldown.
  const RoundTrip chased = closedTrade("0x00000000000000000000000000000000000000a2", loss.closedAt.value() + 120, 20, 600);
};

TEST_F(WatchHarness, ASecondReviewWithANewTradeThatBrokeAFollowedRulePostsItsAlert) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  settingsOf(m).notify = true;
  rulesOf(m).adopted = std::vector<AdoptedRule>{cooldown()};
  // The first review after the start only remembers.
  reviewed({loss});
  EXPECT_TRUE(Notifier::shared().posted().empty());

  reviewed({loss, chased});
  const auto& posted = Notifier::shared().posted();
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(posted[0].alert.id, "broke|cool|" + chased.id());
  EXPECT_EQ(posted[0].alert.title, "WIF: cooldown not followed");
  EXPECT_EQ(*postedAlertsOf(m), std::vector<std::string>{"broke|cool|" + chased.id()});

  // The same trades read again announce nothing new.
  reviewed({loss, chased});
  EXPECT_EQ(Notifier::shared().posted().size(), 1U);
}

TEST_F(WatchHarness, TheClockTellsAWaitThatBeganWithTimeOnce) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  settingsOf(m).notify = true;
  rulesOf(m).adopted = std::vector<AdoptedRule>{cooldown()};
  // A loss that closes a minute after the review's look: the cooldown starts only then.
  const RoundTrip later = closedTrade("0x00000000000000000000000000000000000000a3", kNow, -50, 60);
  reviewed({later});
  ASSERT_TRUE(Notifier::shared().posted().empty());

  // The first tick also tells the week that is due (a rule is adopted); only the day's
  // alerts count here.
  const auto dayAlerts = [] {
    std::vector<Alert> out;
    for (const auto& posted : Notifier::shared().posted())
      if (posted.alert.kind != Alert::Kind::week) out.push_back(posted.alert);
    return out;
  };
  tickClock(m, kNow + 120);
  ASSERT_EQ(dayAlerts().size(), 1U);
  EXPECT_EQ(dayAlerts()[0].kind, Alert::Kind::wait);
  tickClock(m, kNow + 180);
  EXPECT_EQ(dayAlerts().size(), 1U);
}

}  // namespace day_state_tests
}  // namespace
}  // namespace qx::app
