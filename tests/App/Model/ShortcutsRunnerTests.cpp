// The trader's Shortcuts: executables of the configuration folder run by argument list, never
// through a shell, within a time-out; names that could reach outside the folder run nothing.
// And the power mode's answer that tests set.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Model/PowerMode.h"
#include "Model/ShortcutsRunner.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace shortcuts_runner_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// A temporary configuration folder (XDG_CONFIG_HOME) with the Shortcuts folder in it, and
/// shell scripts written there as a trader would.
class ShortcutsRunner : public ::testing::Test {
 protected:
  ShortcutsRunner() {
    if (const char* before = std::getenv("XDG_CONFIG_HOME")) saved_ = before;
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    fs::create_directories(folder());
  }
  ~ShortcutsRunner() override {
    if (saved_) setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }

  fs::path folder() const { return dir_ / "config" / "Quarvenix" / "shortcuts"; }
  fs::path scratch(const std::string& name) const { return dir_ / name; }

  /// A /bin/sh script of `body` at `file`, executable unless told otherwise.
  static void script(const fs::path& file, const std::string& body, bool executable = true) {
    ::qx::test::writeFileText(file, "#!/bin/sh\n" + body + "\n");
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  /// A script that creates `marker` when it runs.
  static void marking(const fs::path& file, const fs::path& marker) { script(file, "touch '" + marker.string() + "'"); }

  ::qx::test::TempDir dir_;

 private:
  std::optional<std::string> saved_;
};

/// The NUL-separated pieces of a file.
std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (c == '\0') {
      out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  return out;
}

/// Whether process `pid` has ended (gone, or a zombie no one reaped yet).
bool ended(pid_t pid) {
  const auto stat = ::qx::test::fileText(fs::path("/proc") / std::to_string(pid) / "stat");
  if (stat.empty()) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

bool endsWithin(pid_t pid, std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  while (!ended(pid)) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

pid_t pidIn(const fs::path& file) {
  const auto text = ::qx::test::fileText(file);
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

TEST_F(ShortcutsRunner, NameAndArgumentsReachTheProgramUnchangedOneArgumentEach) {
  const std::vector<std::string> extra{"one two", "it's \"quoted\"", "*", "", "$(touch x); `id` | y", "Ωμέγα 東京"};
  int i = 0;
  for (const std::string name : {"Stop \"now\" – 'café'", "Ωμέγα λέξη", "a  b;c|d&e", "$HOME *"}) {
    const auto out = scratch("args-" + std::to_string(i++));
    script(folder() / name, "printf '%s\\0' \"$0\" \"$@\" > '" + out.string() + "'");

    const auto launched = Shortcuts::launch([&] {
      std::vector<std::string> arguments{"run", name};
      arguments.insert(arguments.end(), extra.begin(), extra.end());
      return arguments;
    }());
    EXPECT_TRUE(launched.ok) << name;
    auto expected = extra;
    expected.insert(expected.begin(), (folder() / name).string());
    EXPECT_EQ(pieces(::qx::test::fileText(out)), expected) << name;

    // Running by name passes the name alone.
    fs::remove(out);
    EXPECT_TRUE(Shortcuts::run(name)) << name;
    EXPECT_EQ(pieces(::qx::test::fileText(out)), std::vector<std::string>{(folder() / name).string()}) << name;
  }
  // No shell ever read a word of them.
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(ShortcutsRunner, OkExactlyOnExitStatusZeroWithTheOutputDecoded) {
  struct Case {
    const char* body;
    bool ok;
    std::string out;
  };
  const std::vector<Case> cases{
      {"exit 0", true, ""},
      {"echo done; exit 1", false, "done\n"},
      {"exit 255", false, ""},
      {"kill -9 $$", false, ""},
      {"printf 'a\\377b\\n'", true, "a\uFFFDb\n"},
      {"printf '%s' 'Ωμέγα'", true, "Ωμέγα"},
  };
  for (const auto& c : cases) {
    script(folder() / "job", c.body);
    const auto launched = Shortcuts::launch({"run", "job"});
    EXPECT_EQ(launched.ok, c.ok) << c.body;
    EXPECT_EQ(launched.out, c.out) << c.body;
    EXPECT_EQ(Shortcuts::run("job"), c.ok) << c.body;
  }

  // Much more output than a pipe holds is read while the program runs, never blocking it.
  script(folder() / "loud", "head -c 1000000 /dev/zero | tr '\\000' x");
  const auto loud = Shortcuts::launch({"run", "loud"}, 20s);
  EXPECT_TRUE(loud.ok);
  EXPECT_EQ(loud.out, std::string(1000000, 'x'));

  // A program sees no standard input, and its error text goes nowhere.
  script(folder() / "reads", "if read line; then exit 1; fi; echo complaint >&2; echo fine");
  EXPECT_EQ(Shortcuts::launch({"run", "reads"}, 20s).out, "fine\n");
}

TEST_F(ShortcutsRunner, WhatCannotRunGivesFalse) {
  EXPECT_FALSE(Shortcuts::run("Missing"));
  script(folder() / "Plain file", "exit 0", false);
  EXPECT_FALSE(Shortcuts::run("Plain file"));
  fs::create_directories(folder() / "A folder");
  EXPECT_FALSE(Shortcuts::run("A folder"));
  // An executable that is no program the system can start (no "#!" line): no shell takes it up.
  const auto marker = scratch("ran");
  ::qx::test::writeFileText(folder() / "Bare", "touch '" + marker.string() + "'\n");
  fs::permissions(folder() / "Bare", fs::perms::owner_all);
  EXPECT_FALSE(Shortcuts::run("Bare"));
  EXPECT_FALSE(fs::exists(marker));
  // Commands the tool does not know.
  EXPECT_FALSE(Shortcuts::launch({}).ok);
  EXPECT_FALSE(Shortcuts::launch({"run"}).ok);
  EXPECT_FALSE(Shortcuts::launch({"open", "Plain file"}).ok);
  // No Shortcuts folder at all.
  fs::remove_all(folder());
  EXPECT_FALSE(Shortcuts::run("Missing"));
  EXPECT_TRUE(Shortcuts::list().empty());
  EXPECT_FALSE(Shortcuts::launch({"list"}).ok);
}

TEST_F(ShortcutsRunner, AProgramPastItsTimeIsKilledWithWhatItStarted) {
  // The shell waits on a child of its own, which holds the output pipe open too.
  const auto pidFile = scratch("child");
  script(folder() / "Hangs", "sleep 30 & echo $! > '" + pidFile.string() + "'; echo started; wait");
  const auto start = Clock::now();
  const auto launched = Shortcuts::launch({"run", "Hangs"}, 400ms);
  const auto took = Clock::now() - start;
  EXPECT_FALSE(launched.ok);
  EXPECT_EQ(launched.out, "started\n");
  EXPECT_GE(took, 400ms);
  EXPECT_LT(took, 10s);
  const auto child = pidIn(pidFile);
  ASSERT_GT(child, 0);
  EXPECT_TRUE(endsWithin(child, 5s)) << "the Shortcut's own child still runs";
}

TEST_F(ShortcutsRunner, AProgramThatEndsIsDoneThoughWhatItLeftRunningHoldsItsOutput) {
  const auto pidFile = scratch("left");
  script(folder() / "Leaves", "sleep 30 & echo $! > '" + pidFile.string() + "'; echo bye");
  const auto start = Clock::now();
  const auto launched = Shortcuts::launch({"run", "Leaves"}, 20s);
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_TRUE(launched.ok);
  EXPECT_EQ(launched.out, "bye\n");
  if (const auto left = pidIn(pidFile); left > 0) ::kill(left, SIGKILL);
}

TEST_F(ShortcutsRunner, NamesAreTheNonEmptyLinesWholeAndSorted) {
  struct Case {
    std::string listing;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases{
      {"", {}},
      {"\n\n", {}},
      {"b\n\nA\n\na\n", {"A", "a", "b"}},
      {" padded \nlast line without end", {" padded ", "last line without end"}},
      {"Zed\nÉtoile\nalpha\n", {"Zed", "alpha", "Étoile"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Shortcuts::names(c.listing), c.names) << c.listing;
}

TEST_F(ShortcutsRunner, TheListHoldsTheRunnableFilesSorted) {
  for (const char* name : {"b", "A", "Zed", ".hidden", "two words"}) script(folder() / name, "exit 0");
  script(folder() / "not executable", "exit 0", false);
  fs::create_directories(folder() / "folder");
  script(folder() / "folder" / "inner", "exit 0");
  fs::create_symlink("A", folder() / "inside link");
  script(scratch("elsewhere"), "exit 0");
  fs::create_symlink(scratch("elsewhere"), folder() / "outside link");
  fs::create_symlink("missing", folder() / "dangling");
  EXPECT_EQ(Shortcuts::list(), (std::vector<std::string>{"A", "Zed", "b", "inside link", "two words"}));
}

TEST_F(ShortcutsRunner, RefusedNamesAndLinksOutOfTheFolderLaunchNothing) {
  const auto marker = scratch("marker");
  // Programs a refused name would reach, each leaving the marker when it runs.
  marking(folder().parent_path() / "evil", marker);
  marking(folder() / ".hidden", marker);
  marking(folder() / "a..b", marker);
  marking(folder() / "sub" / "x", marker);
  marking(folder() / "line\nbreak", marker);
  marking(folder() / "bell\x07", marker);
  marking(folder() / "c1\xc2\x85", marker);
  marking(scratch("outside"), marker);
  fs::create_symlink(scratch("outside"), folder() / "absolute link");
  fs::create_symlink("../../../outside", folder() / "relative link");
  fs::create_symlink("..", folder() / "up");
  const std::vector<std::string> refused{"",          "../evil", ".hidden",       "a..b",          "sub/x",
                                         "/bin/true", "..",      std::string("nul\0x", 5), "line\nbreak", "bell\x07",
                                         "c1\xc2\x85", "absolute link", "relative link", "up"};
  for (const auto& name : refused) {
    EXPECT_FALSE(Shortcuts::program(name)) << name;
    EXPECT_FALSE(Shortcuts::run(name)) << name;
    EXPECT_FALSE(Shortcuts::launch({"run", name}).ok) << name;
    EXPECT_FALSE(fs::exists(marker)) << name;
  }
  EXPECT_EQ(Shortcuts::list(), std::vector<std::string>{});

  // The same marker through a link that stays inside the folder does run.
  marking(folder() / "target", marker);
  fs::create_symlink("target", folder() / "inside link");
  EXPECT_TRUE(Shortcuts::run("inside link"));
  EXPECT_TRUE(fs::exists(marker));
}

TEST(PowerMode, AnOverrideAnswersUntilItIsCleared) {
  for (const bool value : {true, false, true}) {
    PowerMode::setOverride(value);
    EXPECT_EQ(PowerMode::low(), value);
  }
  PowerMode::setOverride(std::nullopt);
  // Without an override the system is asked; whatever this machine says, the asking is brief.
  const auto start = Clock::now();
  const bool asked = PowerMode::low();
  EXPECT_EQ(PowerMode::low(), asked);
  EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace shortcuts_runner_tests
}  // namespace
}  // namespace qx::app
