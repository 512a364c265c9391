#include "AppGroup/DarwinNotice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "Foundation/Folders.h"

namespace qx::DarwinNotice {

bool validName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

std::optional<std::filesystem::path> file(const std::filesystem::path& group, std::string_view name) {
  if (!validName(name)) return std::nullopt;
  return group / kFolder / std::string(name);
}

bool post(const std::filesystem::path& group, std::string_view name) noexcept {
  try {
    const auto target = file(group, name);
    if (!target || !Folders::makePrivate(target->parent_path())) return false;
    // Nanoseconds since 1970: a later post always writes different bytes, so a watcher of
    // the file's content sees every post, not only those that change the size.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const std::string text = std::to_string(now.count()) + "\n";
    // Rewritten in place, so the file keeps its inode and a watch on it stays; a link in
    // its place is refused rather than followed.
    const int fd = ::open(target->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ssize_t written = 0;
    do {
      written = ::write(fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    ::close(fd);
    return written == static_cast<ssize_t>(text.size());
  } catch (...) {
    return false;
  }
}

}  // namespace qx::DarwinNotice
