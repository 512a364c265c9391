#include "Model/ConnectionWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "App/FakePathMonitors.h"
#include "Model/PathMonitor.h"
#include "support/NetworkPath.h"

namespace qx::app {
namespace {

using Status = PathMonitor::Status;
using test::FakeMonitors;

/// Runs the queued updates, then the deletions monitors left for the event loop.
void deliver() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ConnectionWatchTest : public ::testing::Test {
 protected:
  FakeMonitors monitors;
  int runs = 0;
  std::function<void()> action = [this] { ++runs; };
};

TEST_F(ConnectionWatchTest, ActsOnceWhenThePathComesBackAfterBeingSeenDown) {
  ConnectionWatch watch(monitors.factory());
  watch.wait(action);
  ASSERT_EQ(monitors.count(), 1U);
  EXPECT_EQ(monitors.at(0).starts, 1);
  EXPECT_TRUE(watch.waiting());

  // The first report says the path is up (the run failed while the network was fine).
  monitors.send(0, Status::satisfied);
  deliver();
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(watch.down());
  EXPECT_TRUE(watch.waiting());

  monitors.send(0, Status::unsatisfied);
  deliver();
  EXPECT_TRUE(watch.down());
  EXPECT_EQ(runs, 0);

  monitors.send(0, Status::satisfied);
  monitors.send(0, Status::satisfied);  // already in flight when the first one ends the wait
  deliver();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(watch.waiting());
  EXPECT_TRUE(monitors.at(0).cancelled);
  EXPECT_TRUE(monitors.at(0).destroyed);
  EXPECT_TRUE(watch.down()) << "cleared only when a new wait starts";
}

TEST_F(ConnectionWatchTest, ASecondWaitWhileWaitingKeepsTheFirstAction) {
  ConnectionWatch watch(monitors.factory());
  int secondRuns = 0;
  watch.wait(action);
  watch.wait([&] { ++secondRuns; });
  EXPECT_EQ(monitors.count(), 1U);

  monitors.send(0, Status::unsatisfied);
  monitors.send(0, Status::satisfied);
  deliver();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(secondRuns, 0);
}

TEST_F(ConnectionWatchTest, StopDropsTheWaitAndANewWaitStartsAfresh) {
  ConnectionWatch watch(monitors.factory());
  watch.wait(action);
  monitors.send(0, Status::unsatisfied);
  deliver();
  ASSERT_TRUE(watch.down());

  // Updates in flight when the wait is dropped do nothing.
  monitors.send(0, Status::satisfied);
  watch.stop();
  EXPECT_FALSE(watch.waiting());
  EXPECT_TRUE(monitors.at(0).cancelled);
  deliver();
  EXPECT_EQ(runs, 0);
  watch.stop();  // nothing to stop

  watch.wait(action);
  ASSERT_EQ(monitors.count(), 2U);
  EXPECT_FALSE(watch.down()) << "a new wait has not seen the path down yet";
  monitors.send(1, Status::satisfied);
  deliver();
  EXPECT_EQ(runs, 0);
}

TEST_F(ConnectionWatchTest, UpdatesOfAReplacedMonitorAreIgnored) {
  ConnectionWatch watch(monitors.factory());
  int firstRuns = 0;
  watch.wait([&] { ++firstRuns; });
  // The old monitor's reports are still on their way when its wait is replaced.
  monitors.send(0, Status::unsatisfied);
  monitors.send(0, Status::satisfied);
  watch.stop();
  watch.wait(action);
  deliver();
  EXPECT_EQ(firstRuns, 0);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(watch.down());
  EXPECT_TRUE(watch.waiting());
  EXPECT_FALSE(monitors.at(1).cancelled);

  monitors.send(1, Status::unsatisfied);
  monitors.send(1, Status::satisfied);
  deliver();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(firstRuns, 0);
}

TEST_F(ConnectionWatchTest, AnUpdateAfterTheWatchIsGoneIsHarmless) {
  {
    ConnectionWatch watch(monitors.factory());
    watch.wait(action);
    monitors.send(0, Status::unsatisfied);
    deliver();
    monitors.send(0, Status::satisfied);
  }
  EXPECT_TRUE(monitors.at(0).cancelled);
  EXPECT_TRUE(monitors.at(0).destroyed);
  deliver();
  EXPECT_EQ(runs, 0);
}

TEST_F(ConnectionWatchTest, TheActionMayStartTheNextWaitOrEndTheWatch) {
  auto watch = std::make_unique<ConnectionWatch>(monitors.factory());
  // Offline again at once: the action waits anew.
  watch->wait([&] {
    ++runs;
    watch->wait(action);
  });
  monitors.send(0, Status::unsatisfied);
  monitors.send(0, Status::satisfied);
  deliver();
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(monitors.count(), 2U);
  EXPECT_TRUE(watch->waiting());
  EXPECT_FALSE(watch->down());

  // The model that owns the watch goes away in its own action.
  watch->stop();
  watch->wait([&] { watch.reset(); });
  monitors.send(2, Status::unsatisfied);
  monitors.send(2, Status::satisfied);
  deliver();
  EXPECT_EQ(watch, nullptr);
  EXPECT_TRUE(monitors.at(2).destroyed);
}

TEST(PathMonitorTests, ReachabilityMapsOntoThePath) {
  using Reachability = QNetworkInformation::Reachability;
  EXPECT_EQ(pathStatus(Reachability::Online), Status::satisfied);
  EXPECT_EQ(pathStatus(Reachability::Disconnected), Status::unsatisfied);
  EXPECT_EQ(pathStatus(Reachability::Local), Status::unsatisfied);
  EXPECT_EQ(pathStatus(Reachability::Site), Status::unsatisfied);
  EXPECT_EQ(pathStatus(Reachability::Unknown), std::nullopt);
}

TEST(PathMonitorTests, TheSystemMonitorReportsLaterAndNotAfterItIsCancelled) {
  auto monitor = systemPathMonitors()();
  ASSERT_NE(monitor, nullptr);
  int reports = 0;
  monitor->start([&](Status) { ++reports; });
  EXPECT_EQ(reports, 0) << "the first report arrives on the event loop, not inside start";
  monitor->cancel();
  deliver();
  EXPECT_EQ(reports, 0);

  // Started again, it reports the current state once: the routes', or the network manager's
  // unless it does not know it.
  int again = 0;
  monitor->start([&](Status) { ++again; });
  deliver();
  const bool known = !networkManagerAnswers() ||
                     QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Unknown;
  EXPECT_EQ(again, known ? 1 : 0);
  monitor.reset();
  deliver();
}

// A desktop without a network manager: the kernel's routes tell the path, as the readers see it.
TEST(PathMonitorTests, WithoutANetworkManagerTheRoutesTellThePath) {
  if (networkManagerAnswers()) GTEST_SKIP() << "this desktop's network manager answers for the path";
  for (const bool present : {false, true}) {
    const ::qx::test::NetworkPath path(present);
    auto monitor = systemPathMonitors()();
    std::optional<Status> told;
    monitor->start([&](Status status) { told = status; });
    deliver();
    EXPECT_EQ(told, present ? Status::satisfied : Status::unsatisfied);
  }
}

}  // namespace
}  // namespace qx::app
