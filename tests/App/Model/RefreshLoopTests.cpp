// The refresh loop: when it runs, its beat and deadlines on the continuous clock (a fake
// one here: a pass comes when the test ends the pending wait), the checks for new trades and
// the real boot-time timer.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Day/DayModel.h"
#include "Model/PowerMode.h"
#include "Model/Published.h"
#include "Model/RefreshLoop.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"

namespace qx::app {
namespace {
namespace refresh_loop_tests {

// ---- The decisions alone --------------------------------------------------------------------

TEST(RefreshLoop, RunsOnlyWhenShownWatchedAndTheTradersOwn) {
  struct Case {
    const char* name;
    RefreshLoop::Inputs inputs;
    bool wanted;
  };
  // menuBar, notify, adopted, stopHolds, wallets, sample
  const Case cases[] = {
      {"menu bar and a rule", {true, false, true, false, true, false}, true},
      {"notifications and a rule", {false, true, true, false, true, false}, true},
      {"a stop alone", {true, false, false, true, true, false}, true},
      {"nothing shows it", {false, false, true, true, true, false}, false},
      {"nothing watched", {true, true, false, false, true, false}, false},
      {"no wallet", {true, true, true, true, false, false}, false},
      {"the sample", {true, true, true, true, true, true}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(RefreshLoop::wanted(c.inputs), c.wanted) << c.name;
}

class LoopDecisions : public ::testing::Test {
 protected:
  static constexpr Date kStart = 5'000;
  FakeLoopTimers timers;
};

TEST_F(LoopDecisions, FirstDeadlinesIgnoreThePowerModeAndTheWaitFollowsIt) {
  for (const bool lowPower : {false, true}) {
    RefreshLoop made(kStart, lowPower, timers.factory()(), [] {});
    EXPECT_EQ(made.lookAt(), kStart + 60);
    EXPECT_EQ(made.liveAt(), kStart + 300);
    EXPECT_EQ(made.retryAt(), kStart + 300);
    EXPECT_EQ(timers.waiting(), lowPower ? 60 : 30);
  }
}

TEST_F(LoopDecisions, WithoutAReviewRetriesAFailureOncePerLongInterval) {
  RefreshLoop made(kStart, false, timers.factory()(), [] {});
  const RefreshLoop::Review failed{false, false, true};
  // Counted from the loop's start: nothing before 300 s, then one retry per 300 s.
  std::vector<double> retries;
  for (double at = 30; at <= 1200; at += 30) {
    if (made.due(kStart + at, false, failed).refetch) retries.push_back(at);
  }
  EXPECT_EQ(retries, (std::vector<double>{300, 600, 900, 1200}));
  // In Low Power Mode the next retry is armed 600 s ahead.
  EXPECT_TRUE(made.due(kStart + 1500, true, failed).refetch);
  EXPECT_FALSE(made.due(kStart + 2070, false, failed).refetch);
  EXPECT_TRUE(made.due(kStart + 2100, false, failed).refetch);
  // A run under way is never doubled, however late.
  EXPECT_FALSE(made.due(kStart + 9000, false, {false, true, true}).refetch);
}

TEST_F(LoopDecisions, AReviewBringsChecksAndLiveRunsWhenTheirDeadlinesPass) {
  RefreshLoop made(kStart, false, timers.factory()(), [] {});
  const RefreshLoop::Review present{true, false, false};
  using Due = RefreshLoop::Due;
  EXPECT_EQ(made.due(kStart + 30, false, present), Due{});
  EXPECT_EQ(made.due(kStart + 60, false, present), (Due{false, true, false}));
  // Re-armed from the pass: 180 s in Low Power Mode.
  EXPECT_EQ(made.due(kStart + 90, false, present), Due{});
  EXPECT_EQ(made.due(kStart + 120, true, present), (Due{false, true, false}));
  EXPECT_EQ(made.due(kStart + 270, false, present), Due{});
  EXPECT_EQ(made.due(kStart + 300, false, present), (Due{false, true, true}));
  // A failure does not hold checks back while there is a review.
  EXPECT_EQ(made.due(kStart + 360, false, {true, true, true}), (Due{false, true, false}));
}

// ---- The loop in the model ------------------------------------------------------------------

AdoptedRule priceStop() {
  return AdoptedRule::make("stop", RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Price stop", {},
                           kNow - 20 * 86'400);
}

class RefreshModel : public ModelHarness {
 protected:
  void TearDown() override {
    PowerMode::setOverride(std::nullopt);
    ModelHarness::TearDown();
  }
  /// A model watching one wallet with one adopted rule: its loop runs from `kNow`.
  AppModel& watching() {
    storeWallets({wallet(kAddress)});
    SavedState(*defaults).setAdoptedRules({priceStop()});
    return build();
  }
  /// Gives the model a review (of its current wallets) without moving the clock.
  void reviewed(Review review = complete()) {
    reviewer->then(std::move(review));
    reviewOf(*model).runReview(false, false);
    settle();
    ASSERT_TRUE(*publishedOf(*model).review);
  }
  /// Moves the clock to `kNow + at` and lets the loop's pending wait end; then runs what the
  /// pass started.
  void passAt(double at) {
    clock.set(kNow + at);
    ASSERT_TRUE(loopTimers.fire());
    settle();
  }
  int runs() const { return static_cast<int>(reviewer->requests().size()); }
};

TEST_F(RefreshModel, RunsWhileShownAndWatchedAndStopsWhenBothDisplaysGoOff) {
  AppModel& m = watching();
  ASSERT_TRUE(*reviewOf(m).refreshLoop);
  EXPECT_EQ(loopTimers.waiting(), 30);

  settingsOf(m).notify = false;
  settingsOf(m).menuBar = false;
  EXPECT_FALSE(*reviewOf(m).refreshLoop);
  EXPECT_FALSE(loopTimers.waiting());
  clock.advance(120);
  settle();
  EXPECT_EQ(*publishedOf(m).clock, kNow);  // nothing moves the clock without the loop

  // Either display starts it again, and starting moves the clock at once.
  settingsOf(m).notify = true;
  EXPECT_TRUE(*reviewOf(m).refreshLoop);
  EXPECT_EQ(*publishedOf(m).clock, kNow + 120);
  EXPECT_EQ(loopTimers.made(), 2);

  // Nothing adopted: the loop goes; a stop that holds brings it back.
  rulesOf(m).adopted = std::vector<AdoptedRule>{};
  EXPECT_FALSE(*reviewOf(m).refreshLoop);
  dayOf(m).manualStop = ManualStop{kNow, kNow + 3'600};
  EXPECT_TRUE(*reviewOf(m).refreshLoop);
  // A stop that ran out does not count (system time, not the model's clock).
  dayOf(m).manualStop = ManualStop{kNow - 7'200, kNow - 3'600};
  EXPECT_FALSE(*reviewOf(m).refreshLoop);
}

TEST_F(RefreshModel, TheSampleAndAnEmptyWalletListRunNoLoop) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  ASSERT_FALSE(rulesOf(m).adopted->empty());  // the sample follows rules, so only its being the sample counts
  EXPECT_FALSE(*reviewOf(m).refreshLoop);
  publishedOf(m).wallets = std::vector<Wallet>{};
  rulesOf(m).adopted = std::vector<AdoptedRule>{priceStop()};
  EXPECT_FALSE(*reviewOf(m).refreshLoop);
  EXPECT_EQ(loopTimers.made(), 0);
}

TEST_F(RefreshModel, ARunningLoopKeepsItsDeadlinesWhenScheduledAgain) {
  AppModel& m = watching();
  reviewed();
  const auto loop = *reviewOf(m).refreshLoop;
  clock.advance(40);
  settingsOf(m).notify = true;  // every write schedules again
  rulesOf(m).adopted = std::vector<AdoptedRule>{priceStop()};
  EXPECT_EQ(*reviewOf(m).refreshLoop, loop);
  EXPECT_EQ(loopTimers.made(), 1);
  // The check comes 60 s after the first start, not after the later calls.
  passAt(60);
  EXPECT_EQ(reviewer->checked(), 1);
}

TEST_F(RefreshModel, WithoutAReviewTheFirstTickStartsAQuietRefetchingRun) {
  PowerMode::setOverride(true);
  AppModel& m = watching();
  EXPECT_EQ(loopTimers.waiting(), 60);
  EXPECT_EQ(runs(), 0);
  passAt(60);
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(reviewer->forgets.load(), 1);  // the run reads afresh
  EXPECT_EQ(*publishedOf(m).clock, kNow + 60);
  EXPECT_FALSE(reviewOf(m).error->has_value());      // quiet: a visible error never shows
  EXPECT_TRUE(*publishedOf(m).review);
}

TEST_F(RefreshModel, AFailingFirstReviewIsRetriedNoMoreThanOncePer300Seconds) {
  AppModel& m = watching();
  for (int i = 0; i < 10; ++i) {
    reviewer->then([](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token) -> Review {
      throw SourceError::unreachable(Network::base(), "no answer");
    });
  }
  std::vector<double> started;
  for (double at = 30; at <= 900; at += 30) {
    const int before = runs();
    passAt(at);
    if (runs() > before) started.push_back(at);
  }
  // The first run at the first tick; each failure holds the next back for the long interval.
  EXPECT_EQ(started, (std::vector<double>{30, 330, 630}));
  EXPECT_TRUE(reviewOf(m).refreshError->has_value());
  EXPECT_FALSE(*publishedOf(m).review);
}

TEST_F(RefreshModel, ACheckStillRunningIsNotAskedTwice) {
  AppModel& m = watching();
  reviewed();
  Gate gate;
  reviewer->thenCheck([&](const std::vector<Wallet>&, Date) {
    gate.pass({});
    return Reviewer::Update{};
  });
  clock.set(kNow + 60);
  ASSERT_TRUE(loopTimers.fire());
  until([&] { return reviewer->checked() == 1; });
  EXPECT_TRUE(*reviewOf(m).looking);
  // The next look deadline passes while the first check still waits.
  clock.set(kNow + 120);
  ASSERT_TRUE(loopTimers.fire());
  until([] { return MainQueue::pending() == 0; });
  EXPECT_EQ(reviewer->checked(), 1);
  gate.open();
  settle();
  EXPECT_FALSE(*reviewOf(m).looking);
  passAt(180);
  EXPECT_EQ(reviewer->checked(), 2);
}

TEST_F(RefreshModel, AfterAnHourAsleepEveryPassedDeadlineFiresInThatPass) {
  AppModel& m = watching();
  Review open = complete();
  open.trips = {openTrip("0x3333333333333333333333333333333333333333")};
  reviewer->then(open);  // the follow-up pass over the open position's pools keeps it open
  reviewed(open);
  ASSERT_EQ((*publishedOf(m).review)->trips.size(), 1U);
  const int before = runs();
  // The wait started before the sleep ends on wake, once, with every deadline passed.
  passAt(3'600);
  EXPECT_EQ(reviewer->checked(), 1);
  EXPECT_EQ(runs(), before + 1);  // the price stop watches the open position: a quiet live run
  EXPECT_EQ(*publishedOf(m).clock, kNow + 3'600);
  EXPECT_EQ((*reviewOf(m).refreshLoop)->lookAt(), kNow + 3'660);
  EXPECT_EQ((*reviewOf(m).refreshLoop)->liveAt(), kNow + 3'900);
  EXPECT_EQ(loopTimers.waiting(), 30);
}

TEST_F(RefreshModel, LiveRunsOnlyForRulesThatWatchLiveData) {
  watching();
  reviewed();  // no open position: the price stop watches nothing
  const int before = runs();
  passAt(300);
  EXPECT_EQ(reviewer->checked(), 1);
  EXPECT_EQ(runs(), before);
}

TEST_F(RefreshModel, ACheckTellsWhatIsNewAndHowFarTheReviewIsCurrent) {
  AppModel& m = watching();
  reviewed();
  // Nothing new for the reviewed wallets: the review is current up to the check's time.
  reviewer->thenCheck(Reviewer::Update{false, std::nullopt, kNow - 5});
  passAt(60);
  EXPECT_EQ(*reviewOf(m).checkedAt, kNow - 5);
  EXPECT_EQ(*reviewOf(m).updatesRead, 0);

  // Something new while the review covers other wallets than those watched now.
  publishedOf(m).wallets = std::vector<Wallet>{wallet(kAddress), wallet(kOther)};
  ASSERT_TRUE(*reviewOf(m).refreshLoop);
  reviewer->thenCheck(Reviewer::Update{true, std::nullopt, kNow + 100});
  const int before = runs();
  passAt(120);
  EXPECT_EQ(*reviewOf(m).updatesRead, 1);
  EXPECT_EQ(runs(), before + 1);  // a quiet run takes the change in
  EXPECT_EQ(*reviewOf(m).updatesReviewed, 1);
  EXPECT_NE(*reviewOf(m).checkedAt, kNow + 100);
}

TEST_F(RefreshModel, AFailedCheckShowsItsTextUntilACheckSucceedsButLeavesARunsMessage) {
  AppModel& m = watching();
  reviewed();
  reviewer->thenCheck(Reviewer::Update{false, std::string("The node did not answer."), std::nullopt});
  passAt(60);
  EXPECT_EQ(*reviewOf(m).refreshError, "The node did not answer.");
  EXPECT_TRUE(*reviewOf(m).lookFailed);
  passAt(120);
  EXPECT_FALSE(reviewOf(m).refreshError->has_value());
  EXPECT_FALSE(*reviewOf(m).lookFailed);

  // A message of a review run is not the check's to clear.
  reviewOf(m).refreshError = std::string("The last read failed.");
  passAt(180);
  EXPECT_EQ(*reviewOf(m).refreshError, "The last read failed.");
}

// ---- The program's timer --------------------------------------------------------------------

TEST(LoopTimer, TheBootTimerFiresOnceAfterItsWaitAndNotAfterStop) {
  auto timer = LoopTimer::boot();
  int fired = 0;
  timer->start(0.02, [&] { ++fired; });
  ASSERT_TRUE(MainQueue::runUntil([&] { return fired == 1; }, 5));
  MainQueue::runUntil([] { return false; }, 0.1);
  EXPECT_EQ(fired, 1);

  // A new wait replaces the pending one; a stopped one never fires.
  timer->start(30, [&] { fired += 100; });
  timer->start(0.02, [&] { ++fired; });
  ASSERT_TRUE(MainQueue::runUntil([&] { return fired == 2; }, 5));
  timer->start(0.02, [&] { ++fired; });
  timer->stop();
  MainQueue::runUntil([] { return false; }, 0.15);
  EXPECT_EQ(fired, 2);
}

}  // namespace refresh_loop_tests
}  // namespace
}  // namespace qx::app
