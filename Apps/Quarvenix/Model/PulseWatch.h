#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "Standings/PulseBook.h"

class QTimer;

namespace qx::app {

/// The minute loop that measures the trader's state while the examine setting is on. The
/// model owns one for the life of the process, on the GUI thread, made over the pulse log
/// that its readings go to. A pass calls the minute callback and waits until it reports that
/// it is done; only then is the next pass set, one interval later, so two measurements never
/// overlap.
///
/// The readings the watch records itself (application switches and the heartbeat), the
/// readings waiting to be written (`pending`, `flush`) and the longer interval while the
/// machine saves power are not part of it yet: they join in `pass()`, before the callback.
class PulseWatch {
 public:
  /// Called once per pass on the GUI thread; it calls `done` on the GUI thread when the
  /// pass's work has ended (at once or later).
  using Minute = std::function<void(std::function<void()> done)>;

  static constexpr std::chrono::milliseconds standardInterval{60'000};

  explicit PulseWatch(std::shared_ptr<PulseBook> book, std::chrono::milliseconds interval = standardInterval);
  ~PulseWatch();
  PulseWatch(const PulseWatch&) = delete;
  PulseWatch& operator=(const PulseWatch&) = delete;

  /// The pulse log the watch was made with.
  const std::shared_ptr<PulseBook>& book() const { return book_; }

  /// Starts the loop with its first pass at once; does nothing while running.
  void start(Minute minute);
  /// Ends the loop; a pass under way finishes its callback but sets no next pass.
  void stop();
  bool running() const { return static_cast<bool>(run_); }
  /// Readings taken elsewhere (the browser's), kept with the watch's own until the next
  /// write; dropped while the watch is stopped.
  void add(std::vector<Pulse> pulses);
  /// The readings recorded since the last write, in the order they came.
  const std::vector<Pulse>& pending() const { return pending_; }

 private:
  /// One pass of the run `token`, unless that run was stopped meanwhile.
  void pass(const std::weak_ptr<const int>& token);

  std::shared_ptr<PulseBook> book_;
  std::chrono::milliseconds interval_;
  Minute minute_{};
  /// Present exactly while running; every pass and its callback hold it weakly, so the
  /// callback of a stopped run (or of a watch that is gone) sets nothing.
  std::shared_ptr<const int> run_{};
  std::unique_ptr<QTimer> timer_;
  std::vector<Pulse> pending_{};
};

}  // namespace qx::app
