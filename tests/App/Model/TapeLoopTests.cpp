// The tape loop: one sample, then a wait of the mode's length, until cancelled.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "App/ModelHarness.h"
#include "Model/TapeLoop.h"

namespace qx::app {
namespace {
namespace tape_loop_tests {

struct Samples {
  std::mutex lock;
  std::vector<std::pair<std::vector<AssetID>, Date>> taken;
  std::size_t count() {
    std::scoped_lock held(lock);
    return taken.size();
  }
};

const AssetID kToken{Network::base(), "0x2222222222222222222222222222222222222222"};

TapeLoop::Setup setupOf(const std::shared_ptr<Samples>& samples, FakeLoopTimers& timers, Date* now, bool* low,
                        bool throws = false) {
  TapeLoop::Setup made;
  made.record = [samples, throws](const std::vector<AssetID>& assets, Date at) {
    {
      std::scoped_lock held(samples->lock);
      samples->taken.emplace_back(assets, at);
    }
    if (throws) throw std::runtime_error("the tape's node went away");
  };
  made.now = [now] { return *now; };
  made.lowPower = [low] { return *low; };
  made.timer = timers.factory()();
  return made;
}

bool settled() { return Workers::running() == 0 && MainQueue::pending() == 0; }

TEST(TapeLoop, SamplesAtOnceThenWaitsTheModesIntervalBetweenSamples) {
  auto samples = std::make_shared<Samples>();
  FakeLoopTimers timers;
  Date now = 1'000;
  bool low = false;
  TapeLoop loop(setupOf(samples, timers, &now, &low), {kToken});
  ASSERT_TRUE(MainQueue::runUntil([&] { return timers.waiting().has_value() && settled(); }));
  EXPECT_EQ(samples->count(), 1U);
  EXPECT_EQ(samples->taken[0], (std::pair{std::vector{kToken}, Date{1'000}}));
  EXPECT_EQ(timers.waiting(), TapeLoop::interval);

  // The mode is read before each sample and sets the wait after it.
  low = true;
  now = 1'015;
  ASSERT_TRUE(timers.fire());
  ASSERT_TRUE(MainQueue::runUntil([&] { return timers.waiting().has_value() && settled(); }));
  EXPECT_EQ(samples->count(), 2U);
  EXPECT_EQ(samples->taken[1].second, 1'015);
  EXPECT_EQ(timers.waiting(), TapeLoop::lowPowerInterval);
}

TEST(TapeLoop, ASampleThatFailsDoesNotStopTheLoop) {
  auto samples = std::make_shared<Samples>();
  FakeLoopTimers timers;
  Date now = 1'000;
  bool low = false;
  TapeLoop loop(setupOf(samples, timers, &now, &low, true), {kToken});
  ASSERT_TRUE(MainQueue::runUntil([&] { return timers.waiting().has_value() && settled(); }));
  ASSERT_TRUE(timers.fire());
  ASSERT_TRUE(MainQueue::runUntil([&] { return timers.waiting().has_value() && settled(); }));
  EXPECT_EQ(samples->count(), 2U);
}

TEST(TapeLoop, CancellingDuringTheWaitOrTheSampleEndsItWithoutAnotherSample) {
  auto samples = std::make_shared<Samples>();
  FakeLoopTimers timers;
  Date now = 1'000;
  bool low = false;
  {
    TapeLoop loop(setupOf(samples, timers, &now, &low), {kToken});
    ASSERT_TRUE(MainQueue::runUntil([&] { return timers.waiting().has_value() && settled(); }));
    loop.cancel();
    EXPECT_TRUE(loop.cancelled());
    EXPECT_FALSE(timers.waiting()) << "the wait is dropped";
  }
  // Dropped while its first sample runs: the sample ends, nothing follows.
  {
    TapeLoop loop(setupOf(samples, timers, &now, &low), {kToken});
  }
  ASSERT_TRUE(MainQueue::runUntil(settled));
  EXPECT_EQ(samples->count(), 2U);
  EXPECT_FALSE(timers.waiting());
}

}  // namespace tape_loop_tests
}  // namespace
}  // namespace qx::app
