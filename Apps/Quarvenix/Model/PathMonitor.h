#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QNetworkInformation>

namespace qx::app {

/// Watches whether the machine's network path is usable. `start` takes the handler of every
/// update, delivered later on the GUI thread (never from inside `start`): the current
/// state first, as soon as it is known, then each change. `cancel` ends the updates; an
/// update already on its way may still arrive, so a handler checks that its monitor is
/// still the one it waits on.
///
/// A handler may cancel and destroy its own monitor: implementations call a copy of it and
/// touch nothing of theirs after it returns.
class PathMonitor {
 public:
  enum class Status { satisfied, unsatisfied };

  virtual ~PathMonitor() = default;
  virtual void start(std::function<void(Status)> update) = 0;
  virtual void cancel() = 0;
};

/// Makes a fresh, unstarted monitor for each wait.
using PathMonitorFactory = std::function<std::unique_ptr<PathMonitor>()>;

/// Whether the desktop's network manager answers for the network (through Qt's network
/// information): it knows more than the routes (a link with no way out, a captive portal) and
/// says when that changes.
bool networkManagerAnswers();

/// Monitors over the desktop's network manager where one answers (Qt's network information),
/// else over the kernel's routes: the path is usable while this machine has a route out.
PathMonitorFactory systemPathMonitors();

/// What a reachability report means for the path: online is usable; disconnected, local
/// and site-only are not; unknown says nothing and is not reported.
std::optional<PathMonitor::Status> pathStatus(QNetworkInformation::Reachability reachability);

}  // namespace qx::app
