#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace qx::app {

/// The watch over the rules folder and the live rules file: one inotify instance whose
/// events wake `changed` on the GUI thread. A folder is watched for entries appearing,
/// disappearing and being renamed, and for its own deletion or move; a file for writes
/// (which also extend it), attribute changes (its last link going) and its own deletion or
/// move. inotify watches what a path names when it is added, so a file replaced by rename
/// keeps being reported only through its folder until the watch is built again: the model
/// builds a new watch after every reload. Destroying the watch ends it; events not yet read
/// are dropped. GUI thread only.
class RulesWatch {
 public:
  explicit RulesWatch(std::function<void()> changed);
  ~RulesWatch();
  RulesWatch(const RulesWatch&) = delete;
  RulesWatch& operator=(const RulesWatch&) = delete;

  /// Watches `path` as a folder or as a file; false (and nothing watched) when it cannot be
  /// watched, such as a file that does not exist yet.
  bool add(const std::filesystem::path& path, bool folder);
  /// The paths watched now.
  std::size_t sources() const { return sources_; }

 private:
  void drain();
  int fd_ = -1;
  std::size_t sources_ = 0;
  std::function<void()> changed_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qx::app
