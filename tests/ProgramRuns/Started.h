#pragma once
// What the suite's tests share: a program of the build started as a desktop starts it, in a
// home of its own, and the environment that points every origin at one server.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/Fakes.h"

namespace qx::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// One started program: its own home and working folder, standard input a pipe kept open,
/// standard error in a file.
class Started {
 public:
  /// `runAs`: another user the program runs as (this test's own when none), who is given the
  /// home and everything in it.
  Started(const fs::path& home, const std::string& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment, std::optional<uid_t> runAs = std::nullopt)
      : home_(home) {
    fs::create_directories(work());
    if (runAs) {
      // Everything the program reads and writes is that user's.
      for (const auto& entry : fs::recursive_directory_iterator(home))
        if (::lchown(entry.path().c_str(), *runAs, *runAs) != 0) ADD_FAILURE() << entry.path();
      if (::chown(home.c_str(), *runAs, *runAs) != 0) ADD_FAILURE() << home;
    }
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    // Closed by the exec: until it is, the child is still a copy of this test, with its handlers.
    // A child that cannot run the program writes why before it ends.
    int exec[2];
    if (::pipe2(exec, O_CLOEXEC) != 0) return;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string errors = (home / "stderr.txt").string();
    const std::string folder = work().string();
    const std::optional<uid_t> user = runAs;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec.
      ::dup2(input[0], STDIN_FILENO);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (err >= 0) {
        ::dup2(err, STDERR_FILENO);
        ::dup2(err, STDOUT_FILENO);
      }
      const auto fail = [&](char why) {
        if (::write(exec[1], &why, 1) < 0) {
          // The parent then sees the program end at once.
        }
        ::_exit(127);
      };
      if (::chdir(folder.c_str()) != 0) fail('d');
      // Core files allowed, as far as this user may: whether one is written is the program's doing.
      rlimit core{};
      ::getrlimit(RLIMIT_CORE, &core);
      core.rlim_cur = core.rlim_max;
      ::setrlimit(RLIMIT_CORE, &core);
      if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) fail('u');
      ::execve(argv[0], argv.data(), envp.data());
      fail('x');
    }
    ::close(input[0]);
    ::close(exec[1]);
    input_ = input[1];
    char why = 0;
    ssize_t told = 0;
    while ((told = ::read(exec[0], &why, 1)) < 0 && errno == EINTR) {
    }
    ::close(exec[0]);
    if (told == 1) {
      // The program never ran: reaped here, and said why.
      ::waitpid(pid_, &status_, 0);
      ended_ = true;
      failure_ = why == 'd' ? "its folder could not be entered" : why == 'u' ? "it could not be run as the other user"
                                                                            : "the program could not be run";
    }
  }
  ~Started() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
    }
    if (input_ >= 0) ::close(input_);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool started() const { return pid_ > 0 && !failure_; }
  /// Why the program did not start; none once it runs.
  const std::optional<std::string>& failure() const { return failure_; }
  pid_t pid() const { return pid_; }
  fs::path work() const { return home_ / "work"; }
  void send(const std::string& bytes) const {
    if (::write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE() << "input";
  }
  std::string errors() const { return test::fileText(home_ / "stderr.txt"); }

  /// Whether the program still runs and has set up its handling of SIGSEGV (the signal's
  /// bit among the caught ones in its status).
  bool catchesCrashes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with("SigCgt:")) continue;
      const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
      return (caught >> (SIGSEGV - 1) & 1) != 0;
    }
    return false;
  }
  /// Whether the kernel would make a dump of the running process: the files of its /proc
  /// folder belong to its own user then, and to root when it is not dumpable (the folder
  /// itself always shows its user).
  std::optional<bool> dumpable(uid_t runsAs) const {
    struct stat info {};
    if (::stat(("/proc/" + std::to_string(pid_) + "/status").c_str(), &info) != 0) return std::nullopt;
    return info.st_uid == runsAs;
  }

  /// Sends the signal and waits for the end; the wait status.
  std::optional<int> crash(int signal = SIGSEGV) {
    ::kill(pid_, signal);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        ended_ = true;
        return status_;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  fs::path home_;
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::optional<std::string> failure_{};
};

/// Polls `ready` until it holds or `limit` passes.
inline bool within(std::chrono::milliseconds limit, const std::function<bool()>& ready) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ready();
}

/// The files a crash left in a folder.
inline std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) files.push_back(entry.path());
  return files;
}

inline std::size_t occurrences(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t count = 0;
  for (auto at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++count;
  return count;
}

/// The environment every program starts with: its folders, no desktop bus, the sanitizers
/// out of the signal's way, and every origin at `origin`.
inline std::vector<std::string> environmentFor(const fs::path& home, const std::string& origin) {
  return {"HOME=" + home.string(),
          "XDG_DATA_HOME=" + (home / "data").string(),
          "XDG_CACHE_HOME=" + (home / "cache").string(),
          "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
          "PATH=/usr/bin:/bin",
          "LANG=C.UTF-8",
          "QT_QPA_PLATFORM=offscreen",
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string(),
          "ASAN_OPTIONS=handle_segv=0:handle_abort=0:disable_coredump=0:detect_leaks=0",
          "UBSAN_OPTIONS=halt_on_error=1",
          "QUARVENIX_EXPLORER_URL=" + origin + "/v2/api",
          "QUARVENIX_KEYLESS_EXPLORER_URL=" + origin + "/keyless",
          "QUARVENIX_SOLANA_PUBLIC_URL=" + origin + "/solana",
          "QUARVENIX_HYPERLIQUID_URL=" + origin + "/info",
          "QUARVENIX_DEXSCREENER_URL=" + origin,
          "QUARVENIX_GECKOTERMINAL_URL=" + origin + "/gecko",
          "QUARVENIX_DUNE_URL=" + origin + "/dune",
          "QUARVENIX_LOCAL_MODEL_URL=" + origin + "/model",
          "QUARVENIX_ETHEREUM_NODE_URL=" + origin + "/node",
          "QUARVENIX_BASE_NODE_URL=" + origin + "/node"};
}

}  // namespace qx::test
