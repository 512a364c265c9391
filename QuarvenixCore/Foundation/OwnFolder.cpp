/*
 * Holds a folder open by descriptor and reaches its entries relative to that descriptor, so
 * renaming or replacing the folder's path later does not redirect the work. Opening happens once,
 * in openAt, and leaves the object open, missing or refused with a sentence for the user. The
 * other methods start from that state instead of trying the path again. Subfolders are opened
 * through the parent's descriptor, and entries are opened without following links.
 */
#include "Foundation/OwnFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Foundation/AtomicFile.h"
#include "Foundation/Folders.h"

namespace qx {

namespace {

std::string linkSentence(const std::string& what, const std::filesystem::path& path) {
  return "The " + what + " " + path.string() + " is a link to somewhere else.";
}

}  // namespace

// Any making is finished before openAt runs, hence Make::no there. AT_FDCWD resolves a relative
// path against the current directory.
OwnFolder::OwnFolder(std::filesystem::path path, Make make) : path_(std::move(path)) {
  // A folder that cannot be made is told by the open that follows.
  if (make == Make::yes) Folders::makePrivate(path_);
  openAt(AT_FDCWD, path_.native(), Make::no);
}

// The parent's state comes first: a refused parent passes its own sentence down, and below a
// missing parent the result is missing too, with nothing made even for Make::yes.
OwnFolder OwnFolder::inside(std::string_view name, Make make) const {
  OwnFolder folder;
  folder.path_ = path_ / std::string(name);
  if (refused_) {
    folder.refused_ = refused_;
  } else if (fd_ < 0) {
    folder.missing_ = true;
  } else if (!entryName(name)) {
    folder.refused_ = "The folder " + folder.path_.string() + " is not one folder's name.";
  } else {
    folder.openAt(fd_, name, make);
  }
  return folder;
}

void OwnFolder::openAt(int parent, std::string_view name, Make make) {
  // The system calls need a terminating NUL, which a string_view does not promise.
  const std::string entry(name);
  // The umask can only take bits away from 0700, never add any.
  if (make == Make::yes && ::mkdirat(parent, entry.c_str(), 0700) != 0 && errno != EEXIST) {
    // Told by the open below.
  }
  // Fails for a link or a non-folder at this name, and the descriptor is not inherited by programs
  // started later.
  const int fd = ::openat(parent, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved because the fstatat below can overwrite errno.
    const int error = errno;
    struct stat info {};
    const bool there = ::fstatat(parent, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (error == ENOENT && !there) {
      // Missing only if the open said so and nothing is there. For a link, the open's error code
      // differs between systems, so the entry's type picks the sentence.
      missing_ = true;
    } else if (there && S_ISLNK(info.st_mode)) {
      refused_ = linkSentence("folder", path_);
    } else if (there && !S_ISDIR(info.st_mode)) {
      refused_ = "The folder " + path_.string() + " is not a folder.";
    } else {
      refused_ = "The folder " + path_.string() + " could not be opened: " + std::strerror(error) + ".";
    }
    return;
  }
  // Asks about the opened descriptor, so the answer concerns the very folder that will be used.
  if (auto why = Folders::sharedWithOthers(fd, path_)) {
    ::close(fd);
    refused_ = std::move(why);
    return;
  }
  // Set only after every check has passed; elsewhere `fd_ >= 0` can stand for a usable folder.
  fd_ = fd;
}

// The exchange leaves -1 behind, so exactly one object closes the descriptor.
OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      missing_(other.missing_),
      refused_(std::move(other.refused_)) {}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
  // Moving onto itself would otherwise close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    missing_ = other.missing_;
    refused_ = std::move(other.refused_);
  }
  return *this;
}

OwnFolder::~OwnFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// A slash or ".." would lead out of the folder. After a NUL, c_str() would be cut short, and
// "a\0b" would reach the entry "a".
bool OwnFolder::entryName(std::string_view name) noexcept {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// No sentence does not prove that the file exists: an entry that cannot be examined gives none
// either.
std::optional<std::string> OwnFolder::notOwn(std::string_view name) const {
  if (refused_) return refused_;
  if (fd_ < 0 || !entryName(name)) return std::nullopt;
  const std::string entry(name);
  struct stat info {};
  if (::fstatat(fd_, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  const auto file = path_ / entry;
  if (S_ISLNK(info.st_mode)) return linkSentence("file", file);
  if (info.st_uid != ::geteuid()) return "The file " + file.string() + " belongs to another user.";
  return std::nullopt;
}

// Two empty fields mean there is no such file, a sentence means it was refused, and other failures
// throw FileError.
OwnFolder::Read OwnFolder::read(std::string_view name, std::size_t limit) const {
  if (refused_) return {std::nullopt, refused_};
  if (fd_ < 0) return {};
  const auto file = path_ / std::string(name);
  if (!entryName(name)) throw FileError(file, "Cannot read " + file.string() + ": it is not one file's name.");
  const int fd = open(name, O_RDONLY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return {};
    if (error == ELOOP) return {std::nullopt, linkSentence("file", file)};
    throw FileError(file, "Cannot open " + file.string() + ": " + std::strerror(error));
  }
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw FileError(file, "Cannot read " + file.string() + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw FileError(file, "Cannot read " + file.string() + ": it is not a regular file.");
  if (auto why = Folders::notOwnFile(fd, file)) return {std::nullopt, std::move(why)};
  const std::string tooLarge = "Cannot read " + file.string() + ": it is larger than " + std::to_string(limit) + " bytes.";
  if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit) throw FileError(file, tooLarge);
  std::string out;
  // Reserved after the size check, so the reservation stays within `limit`.
  out.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(file, "Cannot read " + file.string() + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (static_cast<std::size_t>(n) > limit - out.size()) throw FileError(file, tooLarge);
    // The text never exceeds `limit`, so the subtraction above cannot wrap. With a limit of 100
    // and 90 bytes held, 10 more fit and 11 throw.
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return {std::move(out), std::nullopt};
}

// The caller owns the descriptor returned. Failure is -1 with errno set, also for a folder that is
// not open.
int OwnFolder::open(std::string_view name, int flags, unsigned mode) const noexcept {
  if (fd_ < 0) {
    errno = EACCES;
    return -1;
  }
  if (!entryName(name)) {
    errno = EINVAL;
    return -1;
  }
  try {
    const std::string entry(name);
    // O_NONBLOCK keeps the open of a pipe for reading from waiting for a writer; read() then turns
    // it away as not a regular file.
    return ::openat(fd_, entry.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
  } catch (...) {
    errno = ENOMEM;
    return -1;
  }
}

// Nothing means the listing could not be started, while an empty folder gives an empty list. The
// names come in the order the system delivers them, unsorted.
std::optional<std::vector<std::string>> OwnFolder::names() const {
  if (fd_ < 0) return std::nullopt;
  // The listing gets a descriptor of its own; its place in the folder is shared with this
  // one's, so it starts from the top.
  const int listing = ::dup(fd_);
  if (listing < 0) return std::nullopt;
  // From here the stream owns the duplicate, and closedir closes it without touching `fd_`.
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return std::nullopt;
  }
  ::rewinddir(entries);
  std::vector<std::string> out;
  try {
    while (const dirent* entry = ::readdir(entries)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") out.emplace_back(name);
    }
  } catch (...) {
    ::closedir(entries);
    throw;
  }
  ::closedir(entries);
  return out;
}

bool OwnFolder::remove(std::string_view name) const noexcept {
  if (fd_ < 0 || !entryName(name)) return false;
  try {
    const std::string entry(name);
    // An entry already gone counts as removed. A link is removed itself, not its target.
    return ::unlinkat(fd_, entry.c_str(), 0) == 0 || errno == ENOENT;
  } catch (...) {
    return false;
  }
}

}  // namespace qx
