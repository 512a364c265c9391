#include "AppGroup/DarwinNotice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "Foundation/OwnFolder.h"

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
    if (!validName(name)) return false;
    // The notices folder is opened inside the group folder that was checked, and the file
    // inside it, neither through a link: a link planted as either would have the poster make
    // files wherever it points. A folder others may write in gets no notice either.
    const OwnFolder folder = OwnFolder(group, OwnFolder::Make::yes).inside(kFolder, OwnFolder::Make::yes);
    if (!folder.usable()) return false;
    // Nanoseconds since 1970: a later post always writes different bytes, so a watcher of
    // the file's content sees every post, not only those that change the size.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const std::string text = std::to_string(now.count()) + "\n";
    // Rewritten in place, so the file keeps its inode and a watch on it stays.
    const int fd = folder.open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
