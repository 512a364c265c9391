#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>

#include "Foundation/WorkerPool.h"

namespace qx {

/// The number of workers a parallel loop over `count` items uses when the caller leaves it
/// open: the pool's (a loop pinned to two cores gets two workers, not one per core of the
/// machine), never more than the items, at least one.
inline std::size_t defaultWorkers(std::size_t count) {
  return std::max<std::size_t>(1, std::min(WorkerPool::shared().workers(), count));
}

/// Calls `body(i)` once for every i from 0 to count − 1, on up to `workers` threads of the
/// pool (the calling thread is one of them), and returns when all calls have ended. Items
/// are handed out one at a time, so the order of the calls is not fixed: a body writes only
/// what item i owns. The first exception a body throws is thrown again here once every
/// worker has stopped; items not yet started are then skipped.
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
  WorkerPool::shared().alongside(workers - 1, [&](std::size_t) { work(); }, [&] { work(); });
  if (first) std::rethrow_exception(first);
}

}  // namespace qx
