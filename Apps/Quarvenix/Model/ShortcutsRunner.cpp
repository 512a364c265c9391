#include "Model/ShortcutsRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include "Foundation/Folders.h"
#include "Foundation/UnicodeText.h"

extern char** environ;

namespace qx::app::Shortcuts {

namespace fs = std::filesystem;

std::optional<fs::path> folder() {
  try {
    return Folders::config() / "shortcuts";
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

bool nameAllowed(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.find("..") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte == '/' || byte < 0x20 || byte == 0x7f) return false;
    // The second control block (U+0080 to U+009F) in UTF-8.
    if (byte == 0xc2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return false;
    }
  }
  return true;
}

namespace {

/// Whether `file`, with every link resolved, lies inside `home` (itself resolved).
bool inside(const fs::path& home, const fs::path& file) {
  const auto relative = file.lexically_relative(home);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

/// The runnable file of `name` in `shortcuts`; see `program`.
std::optional<fs::path> programIn(const fs::path& shortcuts, std::string_view name) {
  if (!nameAllowed(name)) return std::nullopt;
  std::error_code error;
  const auto home = fs::canonical(shortcuts, error);
  if (error) return std::nullopt;
  const auto file = shortcuts / fs::path(std::string(name));
  const auto target = fs::canonical(file, error);
  if (error || !inside(home, target) || !fs::is_regular_file(target, error)) return std::nullopt;
  if (::access(target.c_str(), X_OK) != 0) return std::nullopt;
  // The path as named, so that the program sees its own name; the check above resolved it.
  return file;
}

/// A file descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

/// The file actions and attributes of a spawn, released when they go.
struct SpawnSettings {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  bool ready{false};

  explicit SpawnSettings(int output) {
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    if (posix_spawnattr_init(&attributes) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, output, 1) == 0 &&
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
            // Nothing else of this process (its sockets, its files) reaches the Shortcut.
            posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
#endif
            // A group of its own, so that a time-out ends whatever the Shortcut started too;
            // the signals this process blocks or ignores are not the Shortcut's business.
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                      POSIX_SPAWN_SETSIGDEF) == 0 &&
            posix_spawnattr_setpgroup(&attributes, 0) == 0 && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &defaults) == 0;
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

/// Reads what the pipe holds now into `out` (up to `outputLimit` kept), at most a few
/// buffers at a time so that a fast writer cannot hold the time-out back. False once the
/// pipe is at its end or broken.
bool readAvailable(int fd, std::string& out) {
  char buffer[1 << 16];
  for (int round = 0; round < 16; ++round) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      const auto room = outputLimit - std::min(outputLimit, out.size());
      out.append(buffer, std::min(room, static_cast<std::size_t>(count)));
      continue;
    }
    if (count == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

/// Ends the program's whole group and reaps the program.
void endGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

/// Runs `argv[0]` with `argv` and waits for it: its output is read all the while, so a program
/// that writes much never blocks on a full pipe. Once the program has ended, what it left in
/// the pipe is read and the launch ends, even when something it started keeps the pipe open.
Launch spawnAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  Descriptor reading(ends[0]);
  Descriptor writing(ends[1]);
  if (::fcntl(reading.get(), F_SETFL, ::fcntl(reading.get(), F_GETFL) | O_NONBLOCK) != 0) return {};

  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  pid_t pid = -1;
  {
    SpawnSettings settings(writing.get());
    if (!settings.ready) return {};
    if (::posix_spawn(&pid, arguments[0], &settings.actions, &settings.attributes, arguments.data(), environ) != 0)
      return {};
  }
  writing.reset();

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  std::string out;
  bool open = true;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (open) readAvailable(reading.get(), out);
      return {WIFEXITED(status) && WEXITSTATUS(status) == 0, validUTF8(out)};
    }
    if (ended < 0 && errno != EINTR) return {false, validUTF8(out)};
    const auto now = Clock::now();
    if (now >= deadline) {
      endGroup(pid);
      return {false, validUTF8(out)};
    }
    const auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                   std::chrono::milliseconds(1),
                               std::chrono::milliseconds(open ? 50 : 5));
    if (open) {
      pollfd ready{reading.get(), POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(wait.count())) > 0) open = readAvailable(reading.get(), out);
    } else {
      std::this_thread::sleep_for(wait);
    }
  }
}

}  // namespace

std::optional<fs::path> program(std::string_view name) {
  const auto shortcuts = folder();
  if (!shortcuts) return std::nullopt;
  return programIn(*shortcuts, name);
}

Launch launch(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
  const auto shortcuts = folder();
  if (!shortcuts || arguments.empty()) return {};
  if (arguments == std::vector<std::string>{"list"}) {
    std::error_code error;
    fs::directory_iterator entries(*shortcuts, error);
    if (error) return {};
    Launch listing{true, {}};
    for (const auto& entry : entries) {
      const auto name = entry.path().filename().string();
      if (programIn(*shortcuts, name)) listing.out += name + "\n";
    }
    return listing;
  }
  if (arguments.size() < 2 || arguments[0] != "run") return {};
  const auto file = programIn(*shortcuts, arguments[1]);
  if (!file) return {};
  std::vector<std::string> argv{file->string()};
  argv.insert(argv.end(), arguments.begin() + 2, arguments.end());
  return spawnAndWait(argv, limit);
}

std::vector<std::string> names(std::string_view listing) {
  std::vector<std::string> lines;
  while (!listing.empty()) {
    const auto end = listing.find('\n');
    const auto line = listing.substr(0, end);
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> list() {
  const auto listed = launch({"list"});
  return listed.ok ? names(listed.out) : std::vector<std::string>{};
}

bool run(const std::string& name) { return launch({"run", name}).ok; }

}  // namespace qx::app::Shortcuts
