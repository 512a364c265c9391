#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Model/ActiveWindowWatch.h"
#include "Model/Async.h"
#include "Standings/PulseBook.h"

class QTimer;

namespace qx::app {

/// The behaviour readings the application takes itself while the examine setting is on: every
/// switch to another application (1.0 when it is a trading application, else 0.0) and a
/// heartbeat every five minutes, kept in memory and written to the pulse log once a minute,
/// on the same minute loop that has the central model measure the trader's state.
///
/// The model owns one for the life of the process, on the GUI thread, made over the pulse log
/// that its readings go to. A pass writes what is pending (the book's write runs on a worker
/// and the pass waits for it), then calls the minute callback and waits until it reports that
/// it is done; only then is the next pass set, one interval later (three intervals while the
/// machine saves power, asked afresh each pass), so two passes never overlap. The heartbeat is
/// timed on the continuous clock, which counts time asleep; the wait between passes is a
/// toolkit timer, which does not, so after a wake the next pass comes within one interval.
/// The pulses of the `PulseBook::keep` window before `now` in the book, followed by `extra`:
/// what a measurement and a review read of the log. Reads the book's file; runs off the GUI
/// thread.
std::vector<Pulse> loggedPulses(PulseBook& book, Date now, std::vector<Pulse> extra);

class PulseWatch {
 public:
  /// Called once per pass on the GUI thread; it calls `done` on the GUI thread when the
  /// pass's work has ended (at once or later).
  using Minute = std::function<void(std::function<void()> done)>;

  static constexpr std::chrono::milliseconds standardInterval{60'000};
  /// The interval while the machine saves power: three standard ones.
  static constexpr int lowPowerFactor = 3;
  /// Seconds on the continuous clock from one heartbeat to the next, at the least.
  static constexpr double heartbeatSeconds = 300;
  /// The longest the application's end waits for the last write.
  static constexpr std::chrono::milliseconds quitWait{500};

  /// The window classes (the class half of WM_CLASS, compared without regard to case) of the
  /// trading applications: the browsers a trader trades in, TradingView, Telegram Desktop
  /// and Discord.
  static const std::vector<std::string>& tradingApps();
  /// The reading of a switch to a window of class `windowClass`: 1.0 for a trading
  /// application, 0.0 for any other and for a window without a class.
  static double switchValue(const std::optional<std::string>& windowClass);

  /// `interval` is the standard time between passes; `activations` the desktop's app
  /// switches (the system's when none is given); `continuous` times the heartbeat across
  /// sleep; `clock` stamps the readings and dates the writes.
  explicit PulseWatch(std::shared_ptr<PulseBook> book, std::chrono::milliseconds interval = standardInterval,
                      std::unique_ptr<ActiveWindowWatch> activations = nullptr,
                      const Clock& continuous = Clock::continuous(), const Clock& clock = Clock::system());
  ~PulseWatch();
  PulseWatch(const PulseWatch&) = delete;
  PulseWatch& operator=(const PulseWatch&) = delete;

  /// The pulse log the watch was made with.
  const std::shared_ptr<PulseBook>& book() const { return book_; }
  /// Where the app switches come from.
  ActiveWindowWatch& activations() { return *activations_; }

  /// Observes the app switches and starts the loop, whose first pass (with a heartbeat)
  /// comes at once; does nothing while running.
  void start(Minute minute);
  /// Ends the loop and the observation and drops the readings not yet written; a pass under
  /// way finishes its callback but sets no next pass.
  void stop();
  bool running() const { return static_cast<bool>(run_); }
  /// Readings taken elsewhere (the browser's), kept with the watch's own until the next
  /// write; dropped while the watch is stopped.
  void add(std::vector<Pulse> pulses);
  /// The readings recorded since the last write, in the order they came.
  const std::vector<Pulse>& pending() const { return pending_; }

  /// Writes the pending readings now; `done` runs on the GUI thread once they are written
  /// (at once when nothing is pending).
  void flush(std::function<void()> done = nullptr);
  /// For the application's end, whose event loop has stopped: flushes and runs the GUI
  /// thread's queue until the write ends or `limit` has passed, whichever comes first. True
  /// when nothing is left unwritten; a write still going after the limit goes on by itself.
  bool flushWithin(std::chrono::milliseconds limit = quitWait);

  /// The wait set before the next pass; none while no pass is set (stopped, or a pass under
  /// way).
  std::optional<std::chrono::milliseconds> nextPassIn() const;

 private:
  /// One pass of the run `token`, unless that run was stopped meanwhile.
  void pass(const std::weak_ptr<const int>& token);
  /// Hands `pulses` to the book on a worker; `written` runs on the GUI thread afterwards.
  void write(std::vector<Pulse> pulses, std::function<void()> written);

  std::shared_ptr<PulseBook> book_;
  std::chrono::milliseconds interval_;
  std::unique_ptr<ActiveWindowWatch> activations_;
  const Clock* continuous_;
  const Clock* clock_;
  Minute minute_{};
  /// The observation of app switches; it holds nothing while stopped.
  Subscription observer_{};
  /// Present exactly while running; every pass and its callback hold it weakly, so the
  /// callback of a stopped run (or of a watch that is gone) sets nothing.
  std::shared_ptr<const int> run_{};
  std::unique_ptr<QTimer> timer_;
  /// The next heartbeat is due when the continuous clock reaches this.
  double heartbeatDue_{};
  std::vector<Pulse> pending_{};
};

}  // namespace qx::app
