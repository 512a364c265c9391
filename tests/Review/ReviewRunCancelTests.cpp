// A cancelled review run ends at its next step with the cancellation: never with a review,
// with no thread of its own left (the core's worker pool stays, as it does for the process's
// life) and no cache file written after the stop.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/WorkerPool.h"
#include "Review/RunFixtures.h"
#include "Review/StopPoints.h"

namespace qx {
namespace {

using test::Engine;
using test::history;
using test::Listing;
using test::movement;
using test::Stopper;
using test::wallet;

const std::string kA = "0x00000000000000000000000000000000000000aa";
const std::string kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
constexpr Date kDay = 86'400;

/// A full run on Base over stores that keep their caches in `folder`: a closed trade of an
/// unnamed token, so the run fills fees, prices, names the token and reads its price path.
struct FileRun {
  explicit FileRun(const std::filesystem::path& folder) : folder(folder), engine(true, {}, folder) {
    const Date now = engine.clock.now();
    const auto swap = [&](const std::string& tx, Date at, double native, double tokens) {
      Movement made = movement(Network::base(), kA, tx, at, {{"native", native}, {kToken, tokens}});
      made.fee = 0.0001;
      return made;
    };
    engine.scripted->answers[Network::base().id() + "|" + kA].result =
        history({swap("0x01", now - 3 * kDay, -1, 1000), swap("0x02", now - 2 * kDay, 2, -1000)});
    engine.coins->past["coingecko:ethereum"] = 2000;
    // One answered request, so the fixture server's workers all run before threads are
    // counted.
    HttpRequest warmUp;
    warmUp.url = engine.server.baseURL() + "/warm-up";
    warmUp.timeoutSeconds = 5;
    try {
      (void)engine.http->send(warmUp);
    } catch (const std::exception&) {
      // Any answer will do.
    }
    // The worker pool starts its threads once, at its first use.
    (void)WorkerPool::shared();
  }

  std::filesystem::path folder;
  Engine engine;
};

TEST(ReviewRunCancel, AnUnstoppedRunOfTheFixtureWritesItsCaches) {
  // Without this the file checks below could not fail: the run writes caches in the folder.
  test::TempDir folder;
  FileRun run(folder.path());
  const Review review = run.engine.reviewer->review({wallet(kA, {Network::base()})}, run.engine.request(90));
  EXPECT_EQ(review.trips.size(), 1u);
  const Listing files = test::listing(folder.path());
  // The token book has nothing new to keep for this wallet, and a store writes only what changed.
  for (const char* name : {"prices.json", "paths.json"}) {
    EXPECT_TRUE(files.contains(name)) << name << " in " << ::testing::PrintToString(files.size());
  }
  EXPECT_FALSE(files.contains("tokens.json"));
}

TEST(ReviewRunCancel, AStopAtAnyStepEndsTheRunThereWithTheCancellation) {
  struct Point {
    const char* name;
    int order;  // the step's place in the run; 0: stopped before the call
    int nth;
  };
  const std::vector<Point> points{
      {"before the call", 0, 0}, {"reading", 1, 1},   {"matching", 2, 1},   {"fees", 3, 1},
      {"pricing", 4, 1},         {"naming", 5, 1},    {"context", 6, 1},    {"token ages", 7, 1},
      {"paths", 8, 1},           {"paths read", 8, 2}, {"market", 9, 1},    {"checking", 10, 1},
      {"testing", 12, 1},
  };
  for (const auto& point : points) {
    SCOPED_TRACE(point.name);
    test::TempDir folder;
    FileRun run(folder.path());
    Stopper stopper(point.order, point.nth, [&] { return test::listing(folder.path()); });
    if (point.order == 0) stopper.stopNow();
    const auto threads = test::threadCount();

    const bool cancelled = test::endsCancelled([&] {
      run.engine.reviewer->review({wallet(kA, {Network::base()})}, run.engine.request(90), stopper.handler(),
                                  stopper.token());
    });

    ASSERT_TRUE(stopper.stoppedAt()) << "the run never reached the point";
    EXPECT_TRUE(cancelled) << "a stopped run returned a review";
    EXPECT_LE(stopper.laterStepsAfter(), 1u) << "the run went on past the next step";
    EXPECT_EQ(test::threadCountSettled(threads), threads) << "a worker outlived the run";
    EXPECT_EQ(test::listing(folder.path()), stopper.filesAtStop()) << "a cache was written after the stop";
  }
}

TEST(ReviewRunCancel, AReadStopSetBeforeTheCallStillGivesAReview) {
  // The read stop is no cancellation: the long reads end early and the run finishes.
  test::TempDir folder;
  FileRun run(folder.path());
  auto request = run.engine.request(90);
  request.stop = ReadStop::make();
  request.stop->stop();
  const Review review = run.engine.reviewer->review({wallet(kA, {Network::base()})}, request);
  EXPECT_EQ(review.trips.size(), 1u);
}

}  // namespace
}  // namespace qx
