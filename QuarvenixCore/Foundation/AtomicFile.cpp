#include "Foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

void syncFolder(const std::filesystem::path& folder) {
  // The rename is only durable once the folder entry is on disk; a failure here does not
  // undo the write, so it is not an error.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

void write(const std::filesystem::path& path, std::string_view contents, unsigned mode) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw FileError(path, "Cannot create folder " + folder.string() + ": " + ec.message());

  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  TempGuard temp;
  temp.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (temp.fd < 0) throw FileError(path, reason("Cannot create a temporary file for", path, errno));
  temp.path = pattern;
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
  int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) throw FileError(path, reason("Cannot close", path, errno));
  if (::rename(temp.path.c_str(), path.c_str()) != 0)
    throw FileError(path, reason("Cannot replace", path, errno));
  temp.keep = true;
  syncFolder(folder);
}

std::optional<std::string> read(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError(path, reason("Cannot open", path, errno));
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throw FileError(path, reason("Cannot read", path, error));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace qx::AtomicFile
