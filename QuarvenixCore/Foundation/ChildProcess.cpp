#include "Foundation/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

extern char** environ;

namespace qx {

ChildProcessError::ChildProcessError(std::string step, int code)
    : std::runtime_error("Couldn't start the program (" + step + "): " + std::strerror(code)), code_(code) {}

namespace ChildProcess {

namespace {

/// A file descriptor closed when it goes.
class ChildDescriptor {
 public:
  explicit ChildDescriptor(int fd = -1) : fd_(fd) {}
  ~ChildDescriptor() { reset(); }
  ChildDescriptor(const ChildDescriptor&) = delete;
  ChildDescriptor& operator=(const ChildDescriptor&) = delete;
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

/// The two ends of a new pipe, both closed on exec; the parent's end non-blocking.
struct ChildPipe {
  ChildDescriptor read;
  ChildDescriptor write;
};

void makePipe(ChildPipe& pipe, bool parentWrites) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw ChildProcessError("pipe", errno);
  pipe.read.reset(ends[0]);
  pipe.write.reset(ends[1]);
  const int parent = parentWrites ? pipe.write.get() : pipe.read.get();
  if (::fcntl(parent, F_SETFL, ::fcntl(parent, F_GETFL) | O_NONBLOCK) != 0) throw ChildProcessError("pipe", errno);
}

/// The children that are running, so that they end with this process: a program left running
/// after its caller quit would go on working (and spending) for no one.
struct LiveChildren {
  std::mutex mutex;
  std::set<pid_t> groups;
};

LiveChildren& liveChildren() {
  // Never destroyed, so that the exit handler below can still read it.
  static LiveChildren* live = new LiveChildren;
  return *live;
}

void endLiveChildren() {
  auto& live = liveChildren();
  std::lock_guard lock(live.mutex);
  for (pid_t group : live.groups) ::kill(-group, SIGKILL);
}

void noteStarted(pid_t pid) {
  static std::once_flag handler;
  std::call_once(handler, [] { std::atexit(endLiveChildren); });
  auto& live = liveChildren();
  std::lock_guard lock(live.mutex);
  live.groups.insert(pid);
}

/// Called before the child is reaped, so its number can never name another process here.
void noteEnded(pid_t pid) {
  auto& live = liveChildren();
  std::lock_guard lock(live.mutex);
  live.groups.erase(pid);
}

/// The file actions and attributes of a spawn, released when they go.
struct ChildSpawnSettings {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  bool actionsMade{false};
  bool attributesMade{false};

  ChildSpawnSettings() {
    actionsMade = posix_spawn_file_actions_init(&actions) == 0;
    attributesMade = posix_spawnattr_init(&attributes) == 0;
    if (!actionsMade || !attributesMade) throw ChildProcessError("settings", ENOMEM);
  }
  ~ChildSpawnSettings() {
    if (actionsMade) posix_spawn_file_actions_destroy(&actions);
    if (attributesMade) posix_spawnattr_destroy(&attributes);
  }
  ChildSpawnSettings(const ChildSpawnSettings&) = delete;
  ChildSpawnSettings& operator=(const ChildSpawnSettings&) = delete;

  void check(int result) {
    if (result != 0) throw ChildProcessError("settings", result);
  }
  void from(int fd, int target) { check(posix_spawn_file_actions_adddup2(&actions, fd, target)); }
  void null(int target, int flags) { check(posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0)); }
};

/// Blocks SIGPIPE for the calling thread while it lives, so that writing to a child that has
/// gone gives EPIPE instead of ending this process; a SIGPIPE raised meanwhile is taken off
/// the thread before the old mask returns.
class PipeSignalBlock {
 public:
  PipeSignalBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
  }
  ~PipeSignalBlock() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 && sigismember(&saved_, SIGPIPE) == 0) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  PipeSignalBlock(const PipeSignalBlock&) = delete;
  PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t saved_{};
};

/// Reads what `fd` holds now into `out` (up to `limit` kept), at most `rounds` buffers, so a
/// fast writer cannot hold the time limit back. Closes `fd` at its end or when broken.
void readAvailable(ChildDescriptor& fd, std::string& out, std::size_t limit, int rounds) {
  char buffer[1 << 16];
  for (int round = 0; round < rounds && fd.open(); ++round) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count > 0) {
      const auto room = limit - std::min(limit, out.size());
      out.append(buffer, std::min(room, static_cast<std::size_t>(count)));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    fd.reset();
  }
}

/// Writes as much of the input as the pipe takes now. Closes the pipe when all is written or
/// when the child can no longer read it.
void writeAvailable(ChildDescriptor& fd, const std::string& input, std::size_t& written, bool& complete) {
  while (fd.open() && written < input.size()) {
    const ssize_t count = ::write(fd.get(), input.data() + written, input.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    complete = false;  // EPIPE: the child closed its input or ended
    fd.reset();
  }
  if (written >= input.size()) fd.reset();
}

std::vector<std::string> environmentEntries(const Environment& environment) {
  std::vector<std::string> entries;
  entries.reserve(environment.size());
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace

Environment current() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

Result run(const Launch& launch) {
  ChildPipe input;
  ChildPipe output;
  ChildPipe error;
  if (launch.input) makePipe(input, true);
  makePipe(output, false);
  if (launch.readError) makePipe(error, false);

  std::vector<std::string> argumentTexts{launch.program.string()};
  argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (auto& argument : argumentTexts) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> environmentTexts;
  std::vector<char*> envp;
  if (launch.environment) {
    environmentTexts = environmentEntries(*launch.environment);
    for (auto& entry : environmentTexts) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  PipeSignalBlock pipeSignal;
  pid_t pid = -1;
  {
    ChildSpawnSettings settings;
    if (launch.input) {
      settings.from(input.read.get(), 0);
    } else {
      settings.null(0, O_RDONLY);
    }
    settings.from(output.write.get(), 1);
    if (launch.readError) {
      settings.from(error.write.get(), 2);
    } else {
      settings.null(2, O_WRONLY);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing else of this process (its sockets, its files) reaches the child.
    settings.check(posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3));
#endif
    if (launch.workingFolder) settings.check(posix_spawn_file_actions_addchdir_np(&settings.actions, launch.workingFolder->c_str()));
    // A group of its own, so that a kill ends whatever the child started too; the signals this
    // process blocks or ignores (SIGPIPE above all) are not the child's business.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    settings.check(posix_spawnattr_setflags(&settings.attributes,
                                            POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    settings.check(posix_spawnattr_setpgroup(&settings.attributes, 0));
    settings.check(posix_spawnattr_setsigmask(&settings.attributes, &none));
    settings.check(posix_spawnattr_setsigdefault(&settings.attributes, &defaults));
    const int started = ::posix_spawn(&pid, argv[0], &settings.actions, &settings.attributes, argv.data(),
                                      launch.environment ? envp.data() : environ);
    if (started != 0) throw ChildProcessError("spawn", started);
  }
  noteStarted(pid);
  input.read.reset();
  output.write.reset();
  error.write.reset();

  Result result;
  std::size_t written = 0;
  const std::string noInput;
  const std::string& bytes = launch.input ? *launch.input : noInput;
  if (launch.input && bytes.empty()) input.write.reset();

  auto finish = [&](Result::End end) {
    // Whatever the child left running in its group ends with the call, however the call
    // ended: the group is still the child's own, as the child is not reaped yet.
    ::kill(-pid, SIGKILL);
    noteEnded(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.end = end;
    if (end == Result::End::exited && WIFSIGNALED(status)) {
      result.end = Result::End::signalled;
      result.status = WTERMSIG(status);
    } else if (end == Result::End::exited) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    if (input.write.open()) result.inputComplete = false;
    return result;
  };
  auto kill = [&](Result::End end) {
    ::kill(pid, SIGKILL);
    return finish(end);
  };

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + launch.timeLimit;
  for (;;) {
    siginfo_t info{};
    const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited == 0 && info.si_pid == pid) {
      // Ended: what it wrote before it ended is in the pipes now.
      readAvailable(output.read, result.out, launch.outputLimit, 1 << 10);
      readAvailable(error.read, result.error, launch.errorLimit, 1 << 10);
      return finish(Result::End::exited);
    }
    if (waited < 0 && errno != EINTR) return kill(Result::End::exited);
    if (launch.stop.stop_requested()) return kill(Result::End::stopped);
    const auto now = Clock::now();
    if (now >= deadline) return kill(Result::End::timedOut);

    const auto wait = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                   std::chrono::milliseconds(1),
                               std::chrono::milliseconds(50));
    pollfd watched[3];
    nfds_t count = 0;
    if (input.write.open()) watched[count++] = {input.write.get(), POLLOUT, 0};
    if (output.read.open()) watched[count++] = {output.read.get(), POLLIN, 0};
    if (error.read.open()) watched[count++] = {error.read.get(), POLLIN, 0};
    // With every pipe closed the poll only waits, for the child to end.
    if (::poll(count > 0 ? watched : nullptr, count, static_cast<int>(wait.count())) <= 0) continue;
    for (nfds_t index = 0; index < count; ++index) {
      if (watched[index].revents == 0) continue;
      const int fd = watched[index].fd;
      if (fd == input.write.get()) {
        writeAvailable(input.write, bytes, written, result.inputComplete);
      } else if (fd == output.read.get()) {
        readAvailable(output.read, result.out, launch.outputLimit, 16);
      } else if (fd == error.read.get()) {
        readAvailable(error.read, result.error, launch.errorLimit, 16);
      }
    }
  }
}

}  // namespace ChildProcess

}  // namespace qx
