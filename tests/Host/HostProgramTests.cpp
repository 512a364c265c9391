// The built program, started as a browser starts it: frames in on standard input, frames
// out on standard output, and the exit status once the input ends. Its folders are all
// temporary, so it reads and writes nothing of the developer's own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppGroup/GroupFolder.h"
#include "AppGroup/IntentAnswers.h"
#include "AppGroup/Snapshot.h"
#include "Host/Pipes.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"

extern char** environ;

namespace {

using namespace qx;
using namespace qx::test;

/// The program running over two pipes, in an environment of temporary folders only.
class Host {
 public:
  explicit Host(const std::filesystem::path& home, const std::vector<std::string>& more = {}) {
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> variables = {
        "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
        "SOLANA_RPC_URL=http://127.0.0.1:9/", "PATH=/usr/bin:/bin"};
    variables.insert(variables.end(), more.begin(), more.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    errors_ = std::filesystem::path(home) / "stderr.txt";
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> envp;
    for (const auto& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, input.write);
    posix_spawn_file_actions_addclose(&actions, output.read);
    char program[] = QX_HOST_PROGRAM;
    char* argv[] = {program, nullptr};
    spawned_ = posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    input.closeRead();
    output.closeWrite();
  }
  ~Host() {
    if (pid_ > 0 && status_ < 0) finish();
  }

  bool spawned() const { return spawned_; }
  void send(std::string_view bytes) { EXPECT_TRUE(writeBytes(input.write, bytes)); }
  /// The next `count` reply bodies.
  std::vector<std::string> replies(std::size_t count) {
    while (bodiesOf(pending_).size() < count) {
      char chunk[4096];
      const ssize_t n = ::read(output.read, chunk, sizeof chunk);
      if (n <= 0) break;
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
    auto bodies = bodiesOf(pending_);
    pending_.clear();
    return bodies;
  }
  /// Ends the input; the exit status, and what was written after the last read replies.
  int finish() {
    input.closeWrite();
    pending_ += readAll(output.read);
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }
  const std::string& leftover() const { return pending_; }
  /// What the program wrote to standard error.
  std::string errors() const { return fileText(errors_); }

 private:
  Pipe input, output;
  pid_t pid_ = -1;
  bool spawned_ = false;
  int status_ = -1;
  std::string pending_;
  std::filesystem::path errors_;
};

TEST(HostProgram, AnswersFramesThroughTheCoreAndSeesEachNewSnapshot) {
  TempDir home;
  Host host(home.path());
  ASSERT_TRUE(host.spawned());

  // Two frames in one write, the second an empty body.
  host.send(frameOf(R"({"type":"status"})") + frameOf(""));
  EXPECT_EQ(host.replies(2),
            (std::vector<std::string>{R"({"sites":[],"stop":false})", R"({"error":"bad request","ok":false})"}));

  // The program found its group through the build's information file above it, and reads the snapshot the application wrote there afresh.
  const auto folder = GroupFolder::url(QX_APP_GROUP_ID, environmentOf({{"XDG_DATA_HOME", (home.path() / "data").string()}}));
  ASSERT_TRUE(folder);
  Snapshot snapshot;
  snapshot.blockedSites = {"dexscreener.com"};
  writeFileText(*folder / std::string(Snapshot::fileName), snapshot.encoded());
  host.send(frameOf(R"({"type":"status"})"));
  EXPECT_EQ(host.replies(1), std::vector<std::string>{R"({"sites":["dexscreener.com"],"stop":false})"});

  // A frame torn by the end of the input gets no reply, and the host ends with status 0.
  host.send(frameOf(R"({"type":"status"})").substr(0, 7));
  EXPECT_EQ(host.finish(), 0);
  EXPECT_EQ(host.leftover(), "");
}

TEST(HostProgram, ACheckWhileTheSampleIsShownSaysSo) {
  TempDir home;
  Host host(home.path());
  ASSERT_TRUE(host.spawned());
  const auto folder = GroupFolder::url(QX_APP_GROUP_ID, environmentOf({{"XDG_DATA_HOME", (home.path() / "data").string()}}));
  ASSERT_TRUE(folder);
  Snapshot sample;
  sample.sample = true;
  writeFileText(*folder / std::string(Snapshot::fileName), sample.encoded());
  host.send(frameOf(R"({"type":"check","url":"https://gmgn.ai/eth/token/0x6982508145454ce325ddbe47a25d4ec3d2311933"})"));
  const nlohmann::json expected = {{"ok", false}, {"reason", IntentAnswers::sampleShown()}};
  EXPECT_EQ(host.replies(1), std::vector<std::string>{expected.dump()});
  EXPECT_EQ(host.finish(), 0);
}

TEST(HostProgram, ASnapshotPlantedWhereOthersCanWriteIsRefusedAndTheBrowserHearsIt) {
  // Another user's snapshot, with other blocked sites and no stop, in a group folder everyone
  // may write in: the extension gets an error for every request, not that user's sites, and
  // the browser's log says why.
  TempDir home;
  const auto folder = GroupFolder::url(QX_APP_GROUP_ID, environmentOf({{"XDG_DATA_HOME", (home.path() / "data").string()}}));
  ASSERT_TRUE(folder);
  Snapshot planted;
  planted.blockedSites = {"planted-by-another-user.example"};
  writeFileText(*folder / std::string(Snapshot::fileName), planted.encoded());
  std::filesystem::permissions(*folder, std::filesystem::perms::all);
  Host host(home.path());
  ASSERT_TRUE(host.spawned());
  host.send(frameOf(R"({"type":"status"})") + frameOf(R"({"type":"continue","site":"gmgn.ai"})"));
  const std::string refused = R"({"error":"unsafe group folder","ok":false})";
  EXPECT_EQ(host.replies(2), (std::vector<std::string>{refused, refused}));
  EXPECT_FALSE(std::filesystem::exists(*folder / "inbox")) << "nothing is written there";

  // Made the trader's alone again, the folder is read again by the same host.
  std::filesystem::permissions(*folder, std::filesystem::perms::owner_all);
  host.send(frameOf(R"({"type":"status"})"));
  EXPECT_EQ(host.replies(1), std::vector<std::string>{R"({"sites":["planted-by-another-user.example"],"stop":false})"});
  EXPECT_EQ(host.finish(), 0);
  const std::string said = host.errors();
  EXPECT_NE(said.find("quarvenix-host: Vornacle does not use the shared folder of its widgets and browser: Other users "
                      "can write in the folder"),
            std::string::npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once: " << said;
}

TEST(HostProgram, EndOfInputBeforeAnyByteExitsZeroSilently) {
  TempDir home;
  Host host(home.path());
  ASSERT_TRUE(host.spawned());
  EXPECT_EQ(host.finish(), 0);
  EXPECT_EQ(host.leftover(), "");
}

TEST(HostProgram, AnOriginSettingThatIsNoWebAddressRefusesEveryRequestAndSaysWhy) {
  TempDir home;
  Host host(home.path(), {"QUARVENIX_DEXSCREENER_URL=api.dexscreener.test"});
  ASSERT_TRUE(host.spawned());
  host.send(frameOf(R"({"type":"status"})") + frameOf(R"({"type":"check","url":"https://gmgn.ai/eth/token/0x6982508145454ce325ddbe47a25d4ec3d2311933"})"));
  EXPECT_EQ(host.replies(2), (std::vector<std::string>{R"({"error":"bad setting","ok":false})",
                                                       R"({"error":"bad setting","ok":false})"}));
  EXPECT_EQ(host.finish(), 0);
  EXPECT_NE(host.errors().find("QUARVENIX_DEXSCREENER_URL"), std::string::npos) << host.errors();
}

}  // namespace
