#pragma once

#include <filesystem>

namespace qx {

/// An exclusive flock(2) on a lock file, held from construction to destruction, so that
/// processes (and threads) that read, change and rewrite one file never lose one another's
/// changes. The lock file is made when missing and left in place, and never opened through
/// a symbolic link (a link in its place is a lock file that cannot be opened). Where it cannot be
/// opened or locked (a folder that cannot hold it, or another holder when told not to wait)
/// the holder goes on without the lock: `held()` says which.
class FileLock {
 public:
  /// Whether to wait for a holder in another process to let go, or give up at once.
  enum class Wait { yes, no };

  explicit FileLock(const std::filesystem::path& file, Wait wait = Wait::yes);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }
  /// Not held because another holder has it (only when told not to wait).
  bool heldElsewhere() const { return elsewhere_; }

 private:
  int fd_ = -1;
  bool elsewhere_ = false;
};

}  // namespace qx
