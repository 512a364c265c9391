/*
 * Starts the running test executable a second time under dbus-run-session and captures what it
 * prints. inPrivateSession builds the arguments and environment, spawns the child, waits for it
 * and reads its output back while the temporary folder still exists. The ChildRun it returns is
 * judged by searching that text, together with the wait status.
 */
#include "support/PrivateSession.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "support/Fakes.h"

extern char** environ;

namespace qx::test {

bool ChildRun::noBus() const { return output.find("Failed to start message bus") != std::string::npos; }

// Exit status 0 alone proves too little, as a skipped test also ends with 0; the summary line must
// count one passed test as well.
bool ChildRun::passed() const {
  return started && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         output.find("[  PASSED  ] 1 test") != std::string::npos;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

ChildRun inPrivateSession(const std::string& test, const std::string& prepare,
                          const std::vector<std::pair<std::string, std::string>>& environment) {
  TempDir dir;
  const std::string output = (dir / "child.txt").string();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The executable's path reaches the shell as a positional parameter, never as code.
  std::vector<std::string> args = {"dbus-run-session", "--", "sh", "-c",
                                   prepare + "exec \"$0\" --gtest_filter=" + test, self};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // With 4 shards and index 2, for example, the one filtered test would fall to shard 0 and the
    // child would run nothing.
    if (entry.starts_with("GTEST_TOTAL_SHARDS=") || entry.starts_with("GTEST_SHARD_INDEX=") ||
        entry.starts_with("GTEST_SHARD_STATUS_FILE="))
      continue;
    env.emplace_back(entry);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Comes after the open above, so that standard error follows standard output into the same file.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "dbus-run-session", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (spawned != 0) {
    run.output = "cannot start dbus-run-session";
    return run;
  }
  run.started = true;
  // A signal can interrupt the wait before the child has ended, so it is taken up again.
  while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  run.output = fileText(output);
  return run;
}

}  // namespace qx::test
