#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qx {

/// The threads this process may run on (its CPU affinity, so a program pinned to one core
/// counts one), at least one.
inline std::size_t availableThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

/// The number of workers a parallel loop over `count` items uses when the caller leaves it
/// open: the threads the process may run on (a loop pinned to two cores gets two workers, not
/// one per core of the machine), never more than the items, at least one.
inline std::size_t defaultWorkers(std::size_t count) { return std::max<std::size_t>(1, std::min(availableThreads(), count)); }

/// Calls `body(i)` once for every i from 0 to count − 1, on up to `workers` threads (the
/// calling thread is one of them), and returns when all calls have ended. Items are handed
/// out one at a time, so the order of the calls is not fixed: a body writes only what item
/// i owns. The first exception a body throws is thrown again here once every worker has
/// stopped; items not yet started are then skipped.
template <typename Body>
void parallelFor(std::size_t count, std::size_t workers, Body&& body) {
  workers = std::min(workers, count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first;
  std::mutex firstMutex;
  const auto work = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        body(i);
      } catch (...) {
        const std::lock_guard lock(firstMutex);
        if (!first) first = std::current_exception();
        failed = true;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(work);
    work();
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace qx
