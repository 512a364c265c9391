/*
 * Supplies the real clocks and the real sleeper behind the abstract interfaces, each as one shared
 * object built on first use. They hold no state, so threads can share them.
 */
#include "Foundation/Clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <time.h>

namespace qx {
namespace {

class SystemClock final : public Clock {
 public:
  Date now() const override { return nowDate(); }
};

class ContinuousClock final : public Clock {
 public:
  Date now() const override {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }
};

class SystemSleeper final : public Sleeper {
 public:
  bool sleep(double seconds, std::stop_token stop) const override {
    // A zero or negative wait does not block, yet still reports a stop already requested.
    if (seconds <= 0) return !stop.stop_requested();
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The steady clock keeps the wait's length unaffected when the wall clock is set.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // wait_until with a stop token returns early (with false) when a stop is requested.
    wake.wait_until(lock, stop, until, [] { return false; });
    // A stop that arrives just as the time runs out also gives false.
    return !stop.stop_requested();
  }
};

}  // namespace

const Clock& Clock::system() {
  static const SystemClock clock;
  return clock;
}

const Clock& Clock::continuous() {
  static const ContinuousClock clock;
  return clock;
}

const Sleeper& Sleeper::system() {
  static const SystemSleeper sleeper;
  return sleeper;
}

}  // namespace qx
