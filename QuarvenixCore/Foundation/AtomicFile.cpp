#include "Foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <system_error>

namespace qx::AtomicFile {
namespace {

std::string reason(const char* what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

/// Closes the descriptor and removes the temporary file unless the write went through.
struct TempGuard {
  int fd = -1;
  std::string path;
  bool keep = false;
  ~TempGuard() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

/// Closes a descriptor on every way out.
struct FdGuard {
  int fd = -1;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
};

void syncFolder(const std::filesystem::path& folder) {
  // The rename is only durable once the folder entry is on disk; a failure here does not
  // undo the write, so it is not an error.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
  auto folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

/// The file that `path` finally names: a trader who keeps a store's file elsewhere and
/// links to it keeps the link, since the rename lands on the file the link leads to.
std::filesystem::path finalTarget(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::error_code ec;
    auto next = std::filesystem::read_symlink(current, ec);
    if (ec) throw FileError(path, "Cannot follow the link " + current.string() + ": " + ec.message());
    current = next.is_absolute() ? next : folderOf(current) / next;
  }
  throw FileError(path, reason("Cannot follow the links of", path, ELOOP));
}

/// The name mkostemp gives a temporary file of `name`: "." + name + "." + six letters or
/// digits.
bool isTempName(const std::string& candidate, const std::string& name) {
  const std::string prefix = "." + name + ".";
  if (candidate.size() != prefix.size() + 6 || candidate.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < candidate.size(); ++i) {
    char c = candidate[i];
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

/// Removes the temporary files of `target` that a crashed write left behind. A writer
/// holds a lock on its temporary file from its first moment to its rename, and the lock
/// dies with the process, so a file nobody locks is an orphan; the age check covers the
/// instant between a writer creating its file and locking it.
void removeOrphans(const std::filesystem::path& target) {
  constexpr std::time_t kSettled = 60;
  const std::string name = target.filename().string();
  std::error_code ec;
  std::filesystem::directory_iterator entries(folderOf(target), ec);
  if (ec) return;
  const std::time_t now = std::time(nullptr);
  for (const auto& entry : entries) {
    const auto path = entry.path();
    if (!isTempName(path.filename().string(), name)) continue;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtime < kSettled) continue;
    FdGuard file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) continue;
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
    ::unlink(path.c_str());
  }
}

/// The first free set-aside name of `target`.
std::filesystem::path asideName(const std::filesystem::path& target, std::string_view suffix = ".unreadable") {
  const std::string base = target.filename().string() + std::string(suffix);
  for (int n = 1; n <= 9; ++n) {
    auto candidate = folderOf(target) / (n == 1 ? base : base + "-" + std::to_string(n));
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0 && errno == ENOENT) return candidate;
  }
  throw FileError(target, "Cannot set " + target.string() + " aside: every name for it is taken.");
}

}  // namespace

void write(const std::filesystem::path& path, std::string_view contents, unsigned mode, Links links) {
  // Renaming onto a link replaces the link, not the file it leads to.
  const std::filesystem::path target = links == Links::follow ? finalTarget(path) : path;
  const std::filesystem::path folder = folderOf(target);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw FileError(path, "Cannot create folder " + folder.string() + ": " + ec.message());

  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  TempGuard temp;
  temp.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (temp.fd < 0) throw FileError(path, reason("Cannot create a temporary file for", path, errno));
  temp.path = pattern;
  // Held until the rename, so that no other writer takes this file for a crash's orphan.
  // A file system without locks still gets its write; the age check then guards it.
  ::flock(temp.fd, LOCK_EX | LOCK_NB);
  if (::fchmod(temp.fd, static_cast<mode_t>(mode)) != 0)
    throw FileError(path, reason("Cannot set the mode of", path, errno));

  const char* data = contents.data();
  size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(temp.fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(path, reason("Cannot write", path, errno));
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(temp.fd) != 0) throw FileError(path, reason("Cannot flush", path, errno));
  if (::rename(temp.path.c_str(), target.c_str()) != 0) throw FileError(path, reason("Cannot replace", path, errno));
  temp.keep = true;
  // The contents are on disk since the fsync; closing now only lets go of the lock.
  ::close(temp.fd);
  temp.fd = -1;
  syncFolder(folder);
  removeOrphans(target);
}

std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit, Links links) {
  // Non-blocking, so that a pipe in the file's place is refused instead of waited on.
  const int noFollow = links == Links::replace ? O_NOFOLLOW : 0;
  FdGuard file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow)};
  if (file.fd < 0) {
    // A file under a path whose folder is a plain file is not there either.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    if (errno == ELOOP && noFollow) throw FileError(path, "Cannot read " + path.string() + ": it is a link.");
    throw FileError(path, reason("Cannot open", path, errno));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) throw FileError(path, reason("Cannot read", path, errno));
  if (!S_ISREG(info.st_mode)) throw FileError(path, "Cannot read " + path.string() + ": it is not a regular file.");
  const std::string tooLarge = "Cannot read " + path.string() + ": it is larger than " + std::to_string(limit) + " bytes.";
  if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit) throw FileError(path, tooLarge);

  std::string out;
  out.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(path, reason("Cannot read", path, errno));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (static_cast<size_t>(n) > limit - out.size()) throw FileError(path, tooLarge);
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

std::filesystem::path setAside(const std::filesystem::path& path, std::string_view suffix, Links links) {
  const std::filesystem::path target = links == Links::follow ? finalTarget(path) : path;
  const std::filesystem::path aside = asideName(target, suffix);
  if (::rename(target.c_str(), aside.c_str()) != 0) throw FileError(path, reason("Cannot set aside", path, errno));
  syncFolder(folderOf(target));
  return aside;
}

std::filesystem::path keepCopy(const std::filesystem::path& path, std::string_view contents) {
  const std::filesystem::path aside = asideName(finalTarget(path));
  write(aside, contents);
  return aside;
}

std::optional<unsigned> existingMode(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<unsigned>(info.st_mode) & 07777u;
}

}  // namespace qx::AtomicFile
