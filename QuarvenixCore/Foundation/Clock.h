#pragma once

#include <stop_token>

#include "Foundation/Date.h"

namespace qx {

/// The source of "now" for everything that dates or schedules. Tests pass a fake.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date now() const = 0;
  /// The clock of the system.
  static const Clock& system();
  /// Seconds on a clock that only moves forward and keeps counting while the computer
  /// sleeps: the clock of read budgets, which must run out across a sleep. Its zero has no
  /// meaning; only differences count.
  static const Clock& continuous();
};

/// Waits between requests and retries. Tests pass a fake that records the waits and
/// returns at once, so retry schedules are checked without waiting.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  /// Waits `seconds`; returns false when `stop` was requested before the time was up.
  virtual bool sleep(double seconds, std::stop_token stop = {}) const = 0;
  /// The real sleeper, which wakes early on a stop request.
  static const Sleeper& system();
};

}  // namespace qx
