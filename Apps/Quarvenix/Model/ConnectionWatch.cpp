#include "Model/ConnectionWatch.h"

#include <utility>

namespace qx::app {

ConnectionWatch::ConnectionWatch(PathMonitorFactory monitors)
    : monitors_(std::move(monitors)), alive_(std::make_shared<ConnectionWatch*>(this)) {}

ConnectionWatch::~ConnectionWatch() {
  alive_.reset();
  stop();
}

void ConnectionWatch::wait(std::function<void()> action) {
  // 1. One wait at a time.
  if (monitor_) return;
  if (!monitors_) return;
  // 2. A new monitor, and the path not yet seen down.
  monitor_ = monitors_();
  if (!monitor_) return;
  down_ = false;
  const std::uint64_t wait = ++wait_;
  // 3. Each update, on the GUI thread, as long as the watch and this wait last.
  std::weak_ptr<ConnectionWatch*> watch = alive_;
  monitor_->start([watch, wait, action = std::move(action)](PathMonitor::Status status) {
    if (auto self = watch.lock()) (*self)->update(wait, status, action);
  });
}

void ConnectionWatch::update(std::uint64_t wait, PathMonitor::Status status, const std::function<void()>& action) {
  if (!monitor_ || wait != wait_) return;
  if (status != PathMonitor::Status::satisfied) {
    down_ = true;
    return;
  }
  if (!down_) return;
  // The action lives in the monitor's handler: keep a copy before the monitor goes, and
  // touch nothing of the watch afterwards (the action may end it).
  auto run = action;
  auto finished = std::move(monitor_);
  finished->cancel();
  finished.reset();
  if (run) run();
}

void ConnectionWatch::stop() {
  if (!monitor_) return;
  auto finished = std::move(monitor_);
  finished->cancel();
}

}  // namespace qx::app
