#pragma once

#include <functional>
#include <memory>

#include "Foundation/Date.h"

namespace qx::app {

/// Waits on the continuous clock, time asleep included: a wait whose end passed while the
/// computer slept ends as soon as it wakes. One wait at a time; `fire` runs on the GUI
/// thread.
class LoopTimer {
 public:
  virtual ~LoopTimer() = default;
  /// Calls `fire` once `seconds` have passed; replaces a pending wait.
  virtual void start(double seconds, std::function<void()> fire) = 0;
  /// Drops the pending wait; its `fire` never runs.
  virtual void stop() = 0;
  /// The program's timer: a timerfd on CLOCK_BOOTTIME watched by the GUI thread's event loop
  /// (a plain Qt timer where the kernel offers none, which then misses the time asleep).
  static std::unique_ptr<LoopTimer> boot();
};

/// The refresh loop's beat and its three deadlines, on the continuous clock. It decides;
/// the model does what a pass asks (a refetching quiet run, a check for new trades, a quiet
/// run for rules that watch live data) and has its clock beat on every pass.
class RefreshLoop {
 public:
  static constexpr double tick = 30;
  static constexpr double lowPowerTick = 60;
  static constexpr double lookInterval = 60;
  static constexpr double lowPowerLookInterval = 180;
  static constexpr double longInterval = 300;
  static constexpr double lowPowerLongInterval = 600;

  /// What decides whether the loop runs.
  struct Inputs {
    bool menuBar{};
    bool notify{};
    bool adopted{};
    /// The trader's stop holds at the system time.
    bool stopHolds{};
    bool wallets{};
    bool sample{};
  };
  /// Something shows the model's state (the menu-bar item or notifications), something is
  /// watched (an adopted rule or a stop in force), and the wallets are the trader's own.
  static bool wanted(const Inputs& inputs);

  /// The review as a pass finds it.
  struct Review {
    bool present{};
    /// A review run is under way.
    bool running{};
    /// The last run or check failed (an error is shown).
    bool failed{};
  };
  /// What a pass starts.
  struct Due {
    /// A quiet run that reads afresh, while there is no review.
    bool refetch{};
    /// A check for new trades.
    bool look{};
    /// A quiet run, when the adopted rules watch live prices or rooms.
    bool live{};
    bool operator==(const Due&) const = default;
  };

  /// A loop started at `start`: every deadline at its first value, whatever the power mode.
  /// The first wait of a tick begins at once; each ended wait calls `pass`.
  RefreshLoop(Date start, bool lowPower, std::unique_ptr<LoopTimer> timer, std::function<void()> pass);
  ~RefreshLoop();
  RefreshLoop(const RefreshLoop&) = delete;
  RefreshLoop& operator=(const RefreshLoop&) = delete;

  /// Ends the loop: the pending wait is dropped and no pass follows. The timer lives on
  /// until the loop is destroyed, which a pass in progress leaves to a later turn.
  void cancel();
  bool cancelled() const { return cancelled_; }

  /// The work due at `now`, with the deadlines it reaches re-armed from `now` at the power
  /// mode's intervals.
  Due due(Date now, bool lowPower, const Review& review);
  /// Waits one tick of the power mode; the pass follows.
  void wait(bool lowPower);

  Date lookAt() const { return lookAt_; }
  Date liveAt() const { return liveAt_; }
  Date retryAt() const { return retryAt_; }

 private:
  Date lookAt_;
  Date liveAt_;
  Date retryAt_;
  std::unique_ptr<LoopTimer> timer_;
  std::function<void()> pass_;
  bool cancelled_{};
};

}  // namespace qx::app
