// The core's one worker pool: every item once whatever the number of workers, loops inside
// loops, no thread made per call, a failure handed back once all have stopped, and helpers
// that never run above the thread that handed them the work.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/ParallelFor.h"
#include "Foundation/WorkerPool.h"

namespace qx {
namespace {
namespace worker_pool_tests {

std::size_t threadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

int niceness() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(WorkerPool, EveryItemOnceAtAnyNumberOfWorkersAndLoopsInsideLoops) {
  for (const std::size_t workers : {1U, 2U, 4U, 8U}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const WorkerPool::Sized sized(workers);
    EXPECT_EQ(defaultWorkers(1'000), workers);
    EXPECT_EQ(defaultWorkers(1), 1U);
    std::vector<std::vector<int>> calls(200, std::vector<int>(30, 0));
    std::mutex seenMutex;
    std::set<std::thread::id> seen;
    parallelFor(calls.size(), defaultWorkers(calls.size()), [&](std::size_t i) {
      {
        const std::lock_guard lock(seenMutex);
        seen.insert(std::this_thread::get_id());
      }
      // Every outer item runs a loop of its own on the same pool.
      parallelFor(calls[i].size(), defaultWorkers(calls[i].size()), [&](std::size_t j) { ++calls[i][j]; });
    });
    for (const auto& row : calls)
      for (const int count : row) ASSERT_EQ(count, 1);
    EXPECT_LE(seen.size(), workers);
  }
}

TEST(WorkerPool, ALoopStartsNoThread) {
  const WorkerPool::Sized sized(4);
  parallelFor(8, 4, [](std::size_t) {});
  const std::size_t before = threadCount();
  std::atomic<std::size_t> done{0};
  for (int call = 0; call < 200; ++call) parallelFor(16, 4, [&](std::size_t) { ++done; });
  EXPECT_EQ(done.load(), 200U * 16U);
  EXPECT_EQ(threadCount(), before);
}

TEST(WorkerPool, AFailureComesBackOnceEveryWorkerHasStopped) {
  const WorkerPool::Sized sized(4);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  EXPECT_THROW(parallelFor(500, 4,
                           [&](std::size_t i) {
                             const int now = ++running;
                             for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                             }
                             std::this_thread::sleep_for(std::chrono::microseconds(200));
                             --running;
                             if (i == 37) throw std::runtime_error("item failed");
                           }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 0) << "a worker still ran when the failure came back";
  EXPECT_GE(most.load(), 1);
}

TEST(WorkerPool, HelpersRunNoHigherThanTheThreadThatHandsOutTheWork) {
  const WorkerPool::Sized sized(4);
  std::vector<int> nice(64, -100);
  int caller = 0;
  std::thread([&] {
    // A thread lowered as the window's model lowers its workers.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(niceness() + 5, 19));
    caller = niceness();
    parallelFor(nice.size(), 4, [&](std::size_t i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      nice[i] = niceness();
    });
  }).join();
  for (const int each : nice) EXPECT_GE(each, caller);
}

}  // namespace worker_pool_tests
}  // namespace
}  // namespace qx
