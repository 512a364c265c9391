#pragma once

#include <filesystem>

namespace qx {

/// An exclusive flock(2) on a lock file, held from construction to destruction, so that
/// processes (and threads) that read, change and rewrite one file never lose one another's
/// changes. The lock file is made when missing and left in place. Where it cannot be
/// opened or locked (a folder that cannot hold it) the holder goes on without the lock:
/// `held()` says which.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace qx
