#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qx::test {

/// Watches one file or folder with inotify and gives what happened to it since the last
/// look, without waiting: for tests of writers that others watch.
class Inotify {
 public:
  struct Event {
    std::uint32_t mask;
    std::string name;  ///< the entry's name in a watched folder; empty for a watched file
  };

  Inotify(const std::filesystem::path& path, std::uint32_t mask) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, path.c_str(), mask);
  }
  ~Inotify() { ::close(fd_); }
  Inotify(const Inotify&) = delete;
  Inotify& operator=(const Inotify&) = delete;

  std::vector<Event> events() {
    std::vector<Event> out;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (const char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        out.push_back({event->mask, event->len > 0 ? std::string(event->name) : std::string()});
        at += sizeof(inotify_event) + event->len;
      }
    }
    return out;
  }

 private:
  int fd_;
};

}  // namespace qx::test
