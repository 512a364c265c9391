#include "Foundation/ProblemLog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "Foundation/AtomicFile.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"

namespace qx {
namespace {

class ProblemLogTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  SystemLogMemory system;
  std::filesystem::path file = dir / "Quarvenix" / "problems.json";
  ProblemLog log{file, system};
};

TEST(ProblemLogInert, WithoutALocationNothingIsLoggedReadOrWritten) {
  SystemLogMemory system;
  ProblemLog log(std::nullopt, system);
  log.record("review", "failed", 1.0);
  EXPECT_TRUE(log.entries().empty());
  log.clear();
  EXPECT_TRUE(system.lines().empty());
}

TEST_F(ProblemLogTest, WritesTheExactFileFormAndCreatesTheFolder) {
  log.record("review", "read https://api.example.com/v2/api?key=1 failed", kReferenceDateOffset);
  log.record("vault keys", "two", kReferenceDateOffset + 1.5);
  EXPECT_EQ(AtomicFile::read(file),
            R"([{"at":0,"area":"review","message":"read https:\/\/api.example.com\/… failed"},)"
            R"({"at":1.5,"area":"vault keys","message":"two"}])");
  EXPECT_EQ(log.entries(), (std::vector<ProblemLog::Entry>{
                               {kReferenceDateOffset, "review", "read https://api.example.com/… failed"},
                               {kReferenceDateOffset + 1.5, "vault keys", "two"},
                           }));
}

TEST_F(ProblemLogTest, SystemLogGetsTheRedactedLineAtErrorLevel) {
  log.record("refresh", "wallet 0x52908400098527886E0F7030069857D2E4169EE7 unreadable", 10);
  ASSERT_EQ(system.lines().size(), 1u);
  auto line = system.lines()[0];
  EXPECT_EQ(line.level, LogLevel::error);
  EXPECT_EQ(line.category, "refresh");
  EXPECT_EQ(line.message, "wallet 0x… unreadable");
}

TEST_F(ProblemLogTest, RepeatOfTheLastEntryIsNotStoredButStillLogged) {
  // The two messages differ only in an address, so after redaction they are one message.
  log.record("review", "wallet 0xaaaaaaaa failed", 1);
  log.record("review", "wallet 0xbbbbbbbb failed", 2);
  EXPECT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].at, 1);
  EXPECT_EQ(system.lines().size(), 2u);

  log.record("refresh", "wallet 0xcccccccc failed", 3);  // same message, other area
  log.record("review", "B", 4);
  log.record("review", "wallet 0xdddddddd failed", 5);  // repeat of an older entry
  std::vector<std::string> areas;
  for (const auto& e : log.entries()) areas.push_back(e.area + "/" + e.message);
  EXPECT_EQ(areas, (std::vector<std::string>{"review/wallet 0x… failed", "refresh/wallet 0x… failed", "review/B",
                                             "review/wallet 0x… failed"}));
}

TEST_F(ProblemLogTest, KeepsTheNewestHundred) {
  for (int i = 0; i < 101; ++i) log.record("review", "problem " + std::to_string(i), i);
  auto entries = log.entries();
  ASSERT_EQ(entries.size(), ProblemLog::limit);
  EXPECT_EQ(entries.front().message, "problem 1");
  EXPECT_EQ(entries.back().message, "problem 100");
}

TEST_F(ProblemLogTest, CorruptFileReadsEmptyIsLeftAloneUntilARecordThenSetAside) {
  const char* corrupt[] = {
      "not json",
      R"([{"at":1,"area":"a"}])",                       // an entry without one of its keys
      R"([{"at":"1","area":"a","message":"m"}])",       // an entry with a wrong type
      R"({"at":1,"area":"a","message":"m"})",           // not a list
  };
  for (const char* text : corrupt) {
    AtomicFile::write(file, text);
    EXPECT_TRUE(log.entries().empty()) << text;
    EXPECT_EQ(AtomicFile::read(file), text) << "reading must not rewrite the file";
  }
  log.record("review", "fresh", kReferenceDateOffset + 2);
  EXPECT_EQ(AtomicFile::read(file), R"([{"at":2,"area":"review","message":"fresh"}])");
  EXPECT_EQ(AtomicFile::read(file.string() + ".unreadable"), corrupt[3]) << "what did not decode is kept aside";
  EXPECT_EQ(system.lines().back().category, "problem log");
}

// One entry that does not decode costs that entry only. Before the file is rewritten
// without it, the file as it was is set aside, so nothing is lost.
TEST_F(ProblemLogTest, DecodesEntryByEntryAndSetsTheDamagedFileAside) {
  const std::string damaged = R"([{"at":1,"area":"a","message":"one"},{"at":"x","area":"a","message":"bad"},7,)"
                              R"({"at":2,"area":"b","message":"two","newer":[1]}])";
  AtomicFile::write(file, damaged);
  const std::vector<ProblemLog::Entry> readable{{kReferenceDateOffset + 1, "a", "one"}, {kReferenceDateOffset + 2, "b", "two"}};
  EXPECT_EQ(log.entries(), readable);

  log.record("c", "three", kReferenceDateOffset + 3);
  EXPECT_EQ(AtomicFile::read(file), R"([{"at":1,"area":"a","message":"one"},{"at":2,"area":"b","message":"two"},)"
                                    R"({"at":3,"area":"c","message":"three"}])");
  EXPECT_EQ(AtomicFile::read(file.string() + ".unreadable"), damaged);
  auto lines = system.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "three");
  EXPECT_EQ(lines[1].category, "problem log");

  // A second damaged file does not replace the first one set aside.
  AtomicFile::write(file, "[1]");
  log.record("c", "four", kReferenceDateOffset + 4);
  EXPECT_EQ(AtomicFile::read(file.string() + ".unreadable"), damaged);
  EXPECT_EQ(AtomicFile::read(file.string() + ".unreadable-2"), "[1]");
}

// A file that exists but cannot be read (here a folder in its place) is set aside too,
// never written over.
TEST_F(ProblemLogTest, AFileThatCannotBeReadIsSetAsideBeforeANewOneIsWritten) {
  std::filesystem::create_directories(file);
  AtomicFile::write(file / "kept", "x");
  EXPECT_TRUE(log.entries().empty());
  log.record("review", "after", 1);
  EXPECT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(AtomicFile::read(std::filesystem::path(file.string() + ".unreadable") / "kept"), "x");
}

// Two processes recording at once into one file: every entry of both is kept, each
// process's entries in its own order.
TEST_F(ProblemLogTest, TwoProcessesRecordingAtOnceLoseNothing) {
  constexpr int perProcess = 40;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int process = 0; process < 2; ++process) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(gate[1]);
      char byte = 0;
      // Returns once the parent closes its end, so both children start together.
      while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ProblemLog own(file, system);
      for (int i = 0; i < perProcess; ++i) own.record("process " + std::to_string(process), "problem " + std::to_string(i), i);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::map<std::string, std::vector<std::string>> byProcess;
  for (const auto& entry : log.entries()) byProcess[entry.area].push_back(entry.message);
  std::vector<std::string> expected;
  for (int i = 0; i < perProcess; ++i) expected.push_back("problem " + std::to_string(i));
  EXPECT_EQ(byProcess["process 0"], expected);
  EXPECT_EQ(byProcess["process 1"], expected);
}

TEST_F(ProblemLogTest, UnknownKeysAreIgnored) {
  AtomicFile::write(file, R"([{"message":"m","extra":true,"area":"a","at":3.25}])");
  EXPECT_EQ(log.entries(), (std::vector<ProblemLog::Entry>{{kReferenceDateOffset + 3.25, "a", "m"}}));
}

TEST_F(ProblemLogTest, ClearRemovesTheFileAndIgnoresAMissingOne) {
  log.record("review", "x", 1);
  log.clear();
  EXPECT_FALSE(std::filesystem::exists(file));
  log.clear();
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(ProblemLogTest, AnUnwritableFileIsReportedNotSilent) {
  AtomicFile::write(dir / "Quarvenix", "a file where the folder should be");
  log.record("review", "lost", 1);
  auto lines = system.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "lost");
  EXPECT_EQ(lines[1].category, "problem log");
}

TEST(ProblemLogLocation, UnderTheDataFolder) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", "/tmp/qx-data", 1);
  EXPECT_EQ(ProblemLog::defaultLocation(), std::filesystem::path("/tmp/qx-data/Quarvenix/problems.json"));
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace qx
