#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Model/PathMonitor.h"

namespace qx::app {

/// Waits, without polling, for the network path to come back after a read failed for lack
/// of a connection, then runs one action. Used on the GUI thread only.
///
/// A wait counts the path as back only once it has been seen unusable: the monitor's first
/// report, usually at once and often "satisfied", does not end it.
class ConnectionWatch {
 public:
  explicit ConnectionWatch(PathMonitorFactory monitors = systemPathMonitors());
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  /// Runs `action` once, when the path is usable again after being seen unusable. Does
  /// nothing while a wait is under way: the first action stays the one that runs.
  void wait(std::function<void()> action);
  /// Drops the wait under way, if any; its action never runs.
  void stop();

  /// A wait is under way (a monitor is running).
  bool waiting() const { return monitor_ != nullptr; }
  /// The path has been seen unusable during the current (or last) wait.
  bool down() const { return down_; }

 private:
  void update(std::uint64_t wait, PathMonitor::Status status, const std::function<void()>& action);

  PathMonitorFactory monitors_;
  std::unique_ptr<PathMonitor> monitor_;
  /// Which wait the monitor serves: updates of an earlier monitor are told apart by it.
  std::uint64_t wait_ = 0;
  bool down_ = false;
  /// Held weakly by the monitor's handler, so an update after the watch is gone is dropped.
  std::shared_ptr<ConnectionWatch*> alive_;
};

}  // namespace qx::app
