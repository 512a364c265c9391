// The built quarvenix-intents, run as a script or a launcher runs it: each command's exit
// status, what it says on standard output and standard error, over group folders in each
// state the trader's may be in. Its folders are all temporary and every reader's origin is a
// closed port on this machine, so it reads and writes nothing of the developer's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppGroup/GroupFolder.h"
#include "AppGroup/InboxEvent.h"
#include "AppGroup/Snapshot.h"
#include "Intents.h"
#include "Records/ManualStop.h"
#include "Review/ReviewerRecipe.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"

extern char** environ;

namespace qx {
namespace {
namespace intents_exit_tests {  // the file's own names, apart from its folder's in the unity build

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

/// The program with `arguments`, its standard input empty, in an environment of `home`'s
/// folders alone.
Ran runProgram(const fs::path& home, const std::vector<std::string>& arguments) {
  std::vector<std::string> variables = {"HOME=" + home.string(),
                                        "XDG_DATA_HOME=" + (home / "data").string(),
                                        "XDG_CACHE_HOME=" + (home / "cache").string(),
                                        "XDG_CONFIG_HOME=" + (home / "config").string(),
                                        "SOLANA_RPC_URL=http://127.0.0.1:9/",
                                        "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
  for (const auto& variable : ReviewerRecipe::originVariables()) variables.push_back(variable + "=http://127.0.0.1:9/");
  const fs::path out = home / "stdout.txt";
  const fs::path err = home / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = QX_INTENTS_PROGRAM;
  std::vector<std::string> words = arguments;
  std::vector<char*> argv{program.data()};
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  Ran ran;
  const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return ran;
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid) ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ran.out = test::fileText(out);
  ran.err = test::fileText(err);
  return ran;
}

constexpr const char* kAddress = "0x4200000000000000000000000000000000000006";

/// The states of the group folder the table runs over.
enum class Folder { empty, unread, read, ruled, keeping, sample, shared };

/// Puts the group folder of the program's build, under `home`, in the state `state`.
fs::path prepare(const fs::path& home, Folder state) {
  const auto group = GroupFolder::url(QX_APP_GROUP_ID, test::environmentOf({{"XDG_DATA_HOME", (home / "data").string()}}));
  EXPECT_TRUE(group);
  fs::create_directories(*group);
  fs::permissions(*group, fs::perms::owner_all);
  const Date now = nowDate();
  Snapshot snapshot;
  snapshot.recentCloses = {{"base:0xA:1", "WIF", now - 3'600, 5}};
  switch (state) {
    case Folder::empty: return *group;
    case Folder::unread: break;
    case Folder::read: snapshot.readAt = now - 60; break;
    case Folder::ruled:
      snapshot.readAt = now - 60;
      snapshot.manualStop = ManualStop{now - 7'200, now - 3'600};  // over: nothing holds the trader back
      break;
    case Folder::keeping:
      snapshot.readAt = now - 60;
      snapshot.keepLooks = true;
      break;
    case Folder::sample:
      snapshot.readAt = now - 60;
      snapshot.manualStop = ManualStop{now - 7'200, now - 3'600};
      snapshot.sample = true;
      break;
    case Folder::shared:
      // Another user's snapshot, planted where everyone may write, that would lift a stop.
      snapshot.readAt = now - 60;
      snapshot.manualStop = ManualStop{now - 7'200, now - 3'600};
      fs::permissions(*group, fs::perms::all);
      break;
  }
  test::writeFileText(*group / std::string(Snapshot::fileName), snapshot.encoded());
  return *group;
}

TEST(IntentsProgram, EveryCommandExitsWithAStatusAScriptCanTrust) {
  struct Case {
    std::vector<std::string> arguments;
    Folder folder;
    int status;
    /// What the answer on standard output, or else the sentence on standard error, starts
    /// with (one of them); none: nothing at all.
    std::vector<std::string> said;
    /// Events it leaves in the inbox.
    std::size_t events = 0;
  };
  const std::string openFirst = "Open Vornacle and follow a rule first.";
  const std::string notSet = "Couldn't set the stop. Open Vornacle to set it.";
  const std::string refused = "Vornacle does not use the shared folder of its widgets and browser: Other users can write";
  const std::string sample = "Vornacle is showing the sample trader.";
  const std::string unreadable = "Vornacle couldn't read this token address.";
  const Case cases[] = {
      {{"can-i-trade"}, Folder::ruled, 0, {"You can trade."}},
      {{"can-i-trade"}, Folder::empty, 1, {openFirst}},
      {{"can-i-trade"}, Folder::read, 1, {openFirst}},
      {{"can-i-trade"}, Folder::sample, 1, {sample}},
      {{"can-i-trade"}, Folder::shared, 1, {refused}},
      {{"examine", kAddress}, Folder::ruled, 0, {"Your rules let you buy it."}},
      {{"examine", kAddress}, Folder::keeping, 0, {"Vornacle added the token to your checked tokens."}, 1},
      {{"examine", kAddress}, Folder::empty, 1, {openFirst}},
      {{"examine", kAddress}, Folder::read, 1, {openFirst}},
      {{"examine", kAddress}, Folder::sample, 1, {sample}},
      {{"examine", ""}, Folder::ruled, 1, {unreadable}},
      {{"examine", std::string(128 * 1024 - 1, 'x')}, Folder::ruled, 1, {unreadable}},
      {{"examine", kAddress}, Folder::shared, 1, {refused}},
      {{"tag-last", "fomo"}, Folder::read, 0, {"Vornacle will add the tag fomo to your WIF trade."}, 1},
      {{"tag-last", "  "}, Folder::read, 1, {"Add a tag."}},
      {{"tag-last", "fomo"}, Folder::unread, 1, {openFirst}},
      {{"tag-last", "fomo"}, Folder::shared, 1, {refused}},
      // Whether a copy of the application runs on this machine is the machine's.
      {{"stop-for-today"}, Folder::read, 0,
       {"Sets your stop for today as soon as you open Vornacle today.", "Your stop for today is set."}, 1},
      {{"stop-for-today"}, Folder::unread, 1, {notSet}},
      {{"stop-for-today"}, Folder::shared, 1, {refused}},
      {{"focus-stop", "on"}, Folder::read, 0, {}, 1},
      {{"focus-stop", "on"}, Folder::unread, 1, {notSet}},
      {{"focus-stop", "off"}, Folder::unread, 0, {}, 1},
      {{"focus-stop", "off"}, Folder::shared, 1, {refused}},
      {{"--help"}, Folder::empty, 0, {"usage: quarvenix-intents"}},
      {{}, Folder::empty, 2, {"usage: quarvenix-intents"}},
      {{"fly"}, Folder::empty, 2, {"usage: quarvenix-intents"}},
      {{"focus-stop", "maybe"}, Folder::read, 2, {"usage: quarvenix-intents"}},
      {{"tag-last"}, Folder::read, 2, {"usage: quarvenix-intents"}},
  };
  for (const Case& c : cases) {
    const std::string name = (c.arguments.empty() ? std::string("(none)") : c.arguments[0]) +
                             (c.arguments.size() > 1 ? " " + c.arguments[1].substr(0, 20) : "") + " over folder " +
                             std::to_string(static_cast<int>(c.folder));
    test::TempDir home;
    const fs::path group = prepare(home.path(), c.folder);
    const Ran ran = runProgram(home.path(), c.arguments);
    EXPECT_EQ(ran.status, c.status) << name << "\nout: " << ran.out << "\nerr: " << ran.err;
    // An answer goes to standard output alone; what could not be done is one line on standard
    // error and nothing on standard output.
    const std::string& told = c.status == 0 ? ran.out : ran.err;
    const std::string& quiet = c.status == 0 ? ran.err : ran.out;
    if (c.said.empty()) {
      EXPECT_EQ(told, "") << name;
    }
    EXPECT_TRUE(c.said.empty() || std::any_of(c.said.begin(), c.said.end(), [&](const std::string& start) {
                  return told.rfind(start, 0) == 0;
                })) << name << ": " << told;
    if (c.status == 1) {
      EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << name << ": " << told;
    }
    if (c.status != 2) {
      EXPECT_EQ(quiet, "") << name;
    }
    fs::permissions(group, fs::perms::owner_all);
    EXPECT_EQ(InboxEvent::drain(group).size(), c.events) << name;
  }
}

}  // namespace intents_exit_tests
}  // namespace
}  // namespace qx
