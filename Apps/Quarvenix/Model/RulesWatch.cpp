#include "Model/RulesWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include <QSocketNotifier>

namespace qx::app {

namespace {

// The events the platform's file sources are asked for (write, delete, rename, extend), as
// inotify names them for a folder and for a file.
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

RulesWatch::RulesWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
}

RulesWatch::~RulesWatch() {
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool RulesWatch::add(const std::filesystem::path& path, bool folder) {
  if (fd_ < 0) return false;
  if (::inotify_add_watch(fd_, path.c_str(), folder ? kFolderEvents : kFileEvents) < 0) return false;
  ++sources_;
  return true;
}

void RulesWatch::drain() {
  // Every event of a burst counts as one change: the model's reload waits for quiet anyway.
  alignas(inotify_event) char buffer[4096];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  // Called last: the handler may replace (and so destroy) this watch.
  if (any && changed_) {
    auto changed = changed_;
    changed();
  }
}

}  // namespace qx::app
