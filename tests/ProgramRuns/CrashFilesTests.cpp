// Every program that holds a secret, crashed with a key loaded, leaves no core dump with the
// key in it, and still tells of the crash.
//
// Each program is started as a trader's desktop starts it, from its build, in temporary
// folders, with placeholder keys where it takes them (the explorer key and the Solana node
// in its environment, as the programs read them; the owner's key file of the vault tool) and
// every origin pointed at a server on 127.0.0.1 that takes each request and never answers.
// Once the program holds the key (the server saw a request carrying it, or, for the programs
// that ask nothing at start, it has set up its crash handling, which it does first thing) it
// is sent SIGSEGV, as a crash is.
//
// The check follows where the kernel writes dumps (/proc/sys/kernel/core_pattern):
// - a plain file name: the program runs in a folder of its own with core files allowed
//   (RLIMIT_CORE raised) and the sanitizers told to let the signal through and to allow a dump
//   (handle_segv=0, disable_coredump=0), so that nothing but the program's own doing keeps a
//   core from that folder. A control, a program that does nothing to keep its memory out,
//   crashed the same way, must leave a core with its key in it, or the check proves nothing.
// - a handler the kernel pipes dumps to, or a folder elsewhere, which a test cannot redirect:
//   the dumpable flag of the live process, which the kernel shows as the owner of the files of
//   its /proc folder (root for a process that is not dumpable, its own user otherwise), is read instead;
//   a test run as root starts the programs as another user for that. The control must read as
//   dumpable. No process is crashed into the system's handler. QX_CRASH_CHECK=flag forces this
//   way on any machine.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "AppGroup/GroupFolder.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/Date.h"
#include "Foundation/Defaults.h"
#include "Foundation/Network.h"
#include "Foundation/Wallet.h"
#include "Host/Pipes.h"
#include "Records/ManualStop.h"
#include "SavedState/SavedState.h"
#include "ProgramRuns/Started.h"
#include "support/ConnectionFixture.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace crash_files_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::environmentFor;
using test::filesIn;
using test::occurrences;
using test::Started;
using test::within;

/// The user a test run as root starts the programs as, when it reads their dumpable flag.
constexpr uid_t kNobody = 65534;

/// `count` random hex digits.
std::string randomHex(int count) {
  std::random_device random;
  std::string digits;
  for (int i = 0; i < count; ++i) digits += "0123456789abcdef"[random() % 16];
  return digits;
}

/// A key nobody else could have written: a prefix and 24 random hex digits.
std::string placeholderKey(const std::string& prefix) { return prefix + randomHex(24); }

/// How a dump is looked for on this machine.
struct DumpCheck {
  enum class Way { coreFile, dumpableFlag } way{Way::coreFile};
  /// Why the core file cannot be looked for, in the dumpable flag's case.
  std::string why{};
  /// The user the programs run as; none: this test's own.
  std::optional<uid_t> runAs{};

  static DumpCheck here() {
    DumpCheck check;
    std::ifstream in("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(in, pattern);
    const char* forced = std::getenv("QX_CRASH_CHECK");
    if (forced && std::string(forced) == "flag") {
      check.why = "QX_CRASH_CHECK=flag";
    } else if (pattern.empty() || pattern.front() == '|') {
      check.why = "the kernel hands dumps to \"" + pattern + "\"";
    } else if (pattern.find('/') != std::string::npos) {
      check.why = "the kernel writes dumps to \"" + pattern + "\", outside the program's folder";
    } else {
      return check;
    }
    check.way = Way::dumpableFlag;
    if (::geteuid() == 0) check.runAs = kNobody;
    return check;
  }
};

/// One program and how it is brought to hold its keys.
struct Program {
  std::string name;
  std::string path;
  std::vector<std::string> arguments{};
  /// Written to its standard input once it runs.
  std::string input{};
  /// Before the start: files it reads (`home`, and the keys it is given).
  std::function<void(const fs::path& home)> prepare{};
  /// The key it must have sent the server before the crash; empty: it sends nothing at start.
  std::string sent{};
};

/// The group folder of the build's satellites under `home`, with a snapshot of a trader who
/// has read and follows rules, so that a token check goes on to read the token.
void readSnapshot(const fs::path& home) {
  const auto group = GroupFolder::url(QX_APP_GROUP_ID, test::environmentOf({{"XDG_DATA_HOME", (home / "data").string()}}));
  ASSERT_TRUE(group);
  fs::create_directories(*group);
  fs::permissions(*group, fs::perms::owner_all);
  const Date now = nowDate();
  Snapshot snapshot;
  snapshot.readAt = now - 60;
  snapshot.manualStop = ManualStop{now - 7'200, now - 3'600};
  test::writeFileText(*group / std::string(Snapshot::fileName), snapshot.encoded());
}

class CrashFiles : public ::testing::Test {
 protected:
  const DumpCheck check = DumpCheck::here();
  test::ConnectionFixture server{test::ConnectionFixture::Manner::holds};
  const std::string explorerKey = placeholderKey("QXEXPLORERKEY");
  const std::string nodeKey = placeholderKey("QXNODEKEY");

  std::vector<std::string> environment(const fs::path& home) const {
    auto variables = environmentFor(home, server.baseURL());
    variables.push_back("ETHERSCAN_API_KEY=" + explorerKey);
    variables.push_back("SOLANA_RPC_URL=" + server.baseURL() + "/rpc/" + nodeKey);
    return variables;
  }
  uid_t runsAs() const { return check.runAs.value_or(::geteuid()); }
};

// The control: a program that keeps nothing out of its dumps, crashed as the others are, with
// the key in its environment.
TEST_F(CrashFiles, AProgramThatKeepsNothingOutLeavesItsKeyInItsCore) {
  test::TempDir home;
  Started sleeper(home.path(), "/bin/sleep", {"60"}, environment(home.path()), check.runAs);
  if (!sleeper.started() && check.runAs)
    GTEST_SKIP() << check.why << ", and as root the flag is read of another user's program: " << *sleeper.failure();
  ASSERT_TRUE(sleeper.started()) << sleeper.failure().value_or("");
  ASSERT_TRUE(within(10s, [&] { return sleeper.dumpable(runsAs()).has_value(); }));
  if (check.way == DumpCheck::Way::dumpableFlag) {
    EXPECT_EQ(sleeper.dumpable(runsAs()), true) << "the flag reads as dumpable for a program that is (" << check.why << ")";
    return;
  }
  const auto status = sleeper.crash();
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV);
  EXPECT_TRUE(WCOREDUMP(*status)) << "the kernel made no dump here: this check cannot see one";
  const auto left = filesIn(sleeper.work());
  ASSERT_EQ(left.size(), 1u) << "one core file in the program's folder";
  EXPECT_GE(occurrences(left.front(), explorerKey), 1u) << "the core holds the key";
}

TEST_F(CrashFiles, NoProgramLeavesAKeyInACrashFileAndEachTellsOfItsCrash) {
  const std::string ownerKey = randomHex(64);
  std::string ownerBytes;
  for (std::size_t i = 0; i < ownerKey.size(); i += 2)
    ownerBytes += static_cast<char>(std::stoi(ownerKey.substr(i, 2), nullptr, 16));
  const std::vector<Program> programs = {
      // The window reads an Ethereum wallet's history through the explorer with the key.
      {"Quarvenix", QX_WINDOW_PROGRAM, {}, {},
       [](const fs::path& home) {
         const auto wallet = Wallet::create("0x1111111111111111111111111111111111111111", "Main", {Network::ethereum()});
         ASSERT_TRUE(wallet);
         Defaults settings(home / "config" / "Quarvenix");
         SavedState(settings).setWallets({*wallet});
       },
       explorerKey},
      // The host reads the keys at start and answers the browser.
      {"quarvenix-host", QX_HOST_PROGRAM, {}, test::frameOf(R"({"type":"status"})"), {}, {}},
      // The intents look a token up with the keys.
      {"quarvenix-intents", QX_INTENTS_PROGRAM, {"examine", "0x6982508145454ce325ddbe47a25d4ec3d2311933"}, {},
       readSnapshot, {}},
      // The widgets hold what their environment gives them.
      {"quarvenix-widgets", QX_WIDGETS_PROGRAM, {}, {}, {}, {}},
      // The vault tool holds the owner's private key and asks the node, whose address carries its key.
      {"quarvenix-cli",
       QX_CLI_PROGRAM,
       {"--firewall", "create", "evm", "--rpc", server.baseURL() + "/rpc/" + nodeKey, "--chain", "local", "--owner-key",
        "owner.key", "--markets", "markets.json", "--price", "3000", "--cosigner",
        "02" + std::string(64, 'a'), "--keeper", "0x" + std::string(40, 'b')},
       {},
       [&](const fs::path& home) {
         const fs::path key = home / "work" / "owner.key";
         test::writeFileText(key, ownerKey + "\n");
         fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
         test::writeFileText(home / "work" / "markets.json", "{}");
       },
       nodeKey},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    if (program.path.empty()) continue;  // a build without the window has neither it nor the widgets
    test::TempDir home;
    fs::create_directories(home / "work");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    if (program.prepare) program.prepare(home.path());
    if (::testing::Test::HasFatalFailure()) return;
    const std::size_t before = server.connections();
    Started started(home.path(), program.path, program.arguments, environment(home.path()), check.runAs);
    // Run as another user, a build that user may not read cannot be checked this way.
    if (!started.started() && check.runAs)
      GTEST_SKIP() << check.why << ", and as root the flag is read of another user's program: " << *started.failure();
    ASSERT_TRUE(started.started()) << started.failure().value_or("");
    if (!program.input.empty()) started.send(program.input);

    // 1. It holds the keys: it set up its crash handling, and sent the server what carries one.
    ASSERT_TRUE(within(60s, [&] { return started.catchesCrashes(); })) << started.errors();
    if (!program.sent.empty()) {
      const std::string key = program.sent;
      ASSERT_TRUE(server.waitFor(
          [&](const std::vector<std::string>& received) {
            return std::any_of(received.begin() + static_cast<std::ptrdiff_t>(std::min(before, received.size())),
                               received.end(), [&](const std::string& one) { return one.find(key) != std::string::npos; });
          },
          60s))
          << "no request with the key came: " << started.errors();
    }

    // 2. No dump of it can be made.
    if (check.way == DumpCheck::Way::dumpableFlag) {
      const auto dumpable = started.dumpable(runsAs());
      EXPECT_EQ(dumpable, false) << check.why;
      // A dumpable program is not crashed into the system's own handler.
      if (dumpable != false) continue;
    }

    // 3. The crash: it ends by the signal, with no core.
    const auto status = started.crash();
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << "status " << *status << ": " << started.errors();
    EXPECT_FALSE(WCOREDUMP(*status)) << "the kernel made a dump";
    for (const fs::path& left : filesIn(started.work())) {
      if (left.filename() == "owner.key" || left.filename() == "markets.json") continue;
      ADD_FAILURE() << "a crash file: " << left << ", holding the explorer key " << occurrences(left, explorerKey)
                    << " times, the node key " << occurrences(left, nodeKey) << " times and the owner key "
                    << occurrences(left, ownerKey) << " times as text, " << occurrences(left, ownerBytes)
                    << " times as bytes";
    }

    // 4. The crash is told: on standard error and in a crash report that holds no key.
    const std::string said = started.errors();
    EXPECT_NE(said.find(program.name + " crashed with SIGSEGV, segmentation fault"), std::string::npos) << said;
    const auto reports = filesIn(home / "data" / "Quarvenix" / "crashes");
    ASSERT_EQ(reports.size(), 1u) << said;
    EXPECT_TRUE(reports.front().filename().string().starts_with(program.name + "-")) << reports.front();
    const std::string report = test::fileText(reports.front());
    EXPECT_NE(report.find("Program: " + program.name + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Signal: 11 (SIGSEGV, segmentation fault)"), std::string::npos) << report;
    EXPECT_NE(report.find("Stack of the crashing thread:\n"), std::string::npos) << report;
    for (const std::string& key : {explorerKey, nodeKey, ownerKey})
      EXPECT_EQ(report.find(key), std::string::npos) << "the report holds a key";
    EXPECT_EQ(fs::status(reports.front()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

}  // namespace crash_files_tests
}  // namespace
}  // namespace qx
