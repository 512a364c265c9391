#include "Foundation/Defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "support/Fakes.h"
#include "support/StoreFiles.h"

namespace qx {
namespace {

TEST(Defaults, EveryKindSurvivesAReopenAndReadsOnlyAsItsOwnKind) {
  test::TempDir dir;
  {
    Defaults defaults(dir.path());
    defaults.set("flag", true);
    defaults.set("count", std::int64_t{-7});
    defaults.set("amount", 2.5);
    defaults.set("text", std::string("héllo"));
    defaults.set("bytes", Defaults::Bytes{0, 0xFF, 0x10, 0x80, 0x7F});
    defaults.set("time", Defaults::Time{1714564800.5});
    defaults.set("list", std::vector<std::string>{"b", "a"});
    defaults.set("map", Defaults::TextMap{{"k", "v"}});
  }
  Defaults defaults(dir.path());
  EXPECT_EQ(defaults.boolean("flag"), true);
  EXPECT_EQ(defaults.integer("count"), -7);
  EXPECT_EQ(defaults.real("amount"), 2.5);
  EXPECT_EQ(defaults.text("text"), "héllo");
  EXPECT_EQ(defaults.bytes("bytes"), (Defaults::Bytes{0, 0xFF, 0x10, 0x80, 0x7F}));
  EXPECT_EQ(defaults.date("time"), 1714564800.5);
  EXPECT_EQ(defaults.texts("list"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(defaults.textMap("map"), (Defaults::TextMap{{"k", "v"}}));
  // Another kind reads as nothing, and so does a missing key.
  EXPECT_EQ(defaults.boolean("count"), std::nullopt);
  EXPECT_EQ(defaults.integer("amount"), std::nullopt);
  EXPECT_EQ(defaults.real("time"), std::nullopt);
  EXPECT_EQ(defaults.text("bytes"), std::nullopt);
  EXPECT_EQ(defaults.texts("map"), std::nullopt);
  EXPECT_EQ(defaults.text("missing"), std::nullopt);
  defaults.remove("flag");
  EXPECT_FALSE(defaults.contains("flag"));
  struct stat info {};
  ASSERT_EQ(::stat(defaults.file()->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Whatever keeps the file from being read, the trader's wallets and logs in it must not be
// lost to the first change: the file is moved aside, the problem reported, and the store
// works on from its defaults.
TEST(Defaults, FileThatCannotBeReadIsSetAsideBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& file)> make;
  };
  const std::vector<Case> cases{
      {"not JSON", [](const auto& file) { AtomicFile::write(file, R"({"menuBar": {"bool": tr)"); }},
      {"a folder in its place (as an I/O error leaves it unreadable)",
       [](const auto& file) { AtomicFile::write(file / "wallets.json", "kept"); }},
      {"a pipe in its place", [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"past the size bound",
       [](const auto& file) {
         AtomicFile::write(file, "{}");
         std::filesystem::resize_file(file, Defaults::readLimit + 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto file = dir / "settings.json";
    c.make(file);
    const auto before = std::filesystem::status(file).type();
    std::vector<std::string> problems;
    Defaults defaults(dir.path(), [&](const Defaults::Notice& notice) { problems.push_back(notice.message); });
    EXPECT_FALSE(defaults.contains("menuBar"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("settings.json.unreadable"), std::string::npos) << problems[0];
    const auto aside = dir / "settings.json.unreadable";
    EXPECT_EQ(std::filesystem::status(aside).type(), before) << "the very file the trader had, moved";

    defaults.set("menuBar", false);
    EXPECT_EQ(Defaults(dir.path()).boolean("menuBar"), false);
    EXPECT_EQ(std::filesystem::status(aside).type(), before) << "still there after the write";
  }
  // What was set aside holds what it held.
  test::TempDir dir;
  AtomicFile::write(dir / "settings.json", "{not json");
  Defaults(dir.path()).set("menuBar", true);
  EXPECT_EQ(AtomicFile::read(dir / "settings.json.unreadable"), "{not json");
}

// When the file cannot be moved aside either, it is left exactly as it is: changes live in
// memory and the trader is told.
TEST(Defaults, FileThatCannotBeSetAsideIsNeverWrittenOver) {
  test::TempDir dir;
  AtomicFile::write(dir / "settings.json", "{damaged");
  AtomicFile::write(dir / "settings.json.unreadable", "earlier");
  for (int n = 2; n <= 9; ++n) AtomicFile::write(dir / ("settings.json.unreadable-" + std::to_string(n)), "earlier");
  std::vector<std::string> problems;
  Defaults defaults(dir.path(), [&](const Defaults::Notice& notice) { problems.push_back(notice.message); });
  defaults.set("menuBar", false);
  EXPECT_EQ(defaults.boolean("menuBar"), false);
  EXPECT_EQ(AtomicFile::read(dir / "settings.json"), "{damaged");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("left as it is"), std::string::npos) << problems[0];
}

TEST(Defaults, AFailedWriteIsReportedOnceUntilAWriteGoesThrough) {
  test::TempDir dir;
  test::blockFolder(dir / "config");
  std::vector<std::string> problems;
  Defaults defaults(dir / "config", [&](const Defaults::Notice& notice) { problems.push_back(notice.message); });
  defaults.set("menuBar", false);
  defaults.set("notify", true);
  EXPECT_EQ(defaults.boolean("notify"), true) << "the change holds in memory";
  ASSERT_EQ(problems.size(), 1u) << "the same failure on the next change is not reported again";
  EXPECT_NE(problems[0].find("could not be written"), std::string::npos) << problems[0];

  std::filesystem::remove(dir / "config");
  defaults.set("hotKeys", false);
  EXPECT_TRUE(std::filesystem::exists(dir / "config" / "settings.json"));
  // The first good write carries every change held since the failure.
  Defaults reread(dir / "config");
  EXPECT_EQ(reread.boolean("menuBar"), false);
  EXPECT_EQ(reread.boolean("notify"), true);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[1].find("written again"), std::string::npos) << problems[1];
  test::blockFolder(dir / "config");
  defaults.set("hotKeys", true);
  EXPECT_EQ(problems.size(), 3u) << "after a good write a failure is news again";
}

// The program's model is built over a domain that has already read its file: what the
// domain met before it had a sink is told to the sink when it gets one, with where the old
// file was kept.
TEST(Defaults, NoticesBeforeASinkReachTheSinkSetLater) {
  test::TempDir dir;
  AtomicFile::write(dir / "settings.json", "{\"wallets\":");
  Defaults defaults(dir.path());
  std::vector<Defaults::Notice> notices;
  defaults.setProblemSink([&](const Defaults::Notice& notice) { notices.push_back(notice); });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, Defaults::Notice::Kind::setAside);
  EXPECT_EQ(notices[0].keptAs, dir / "settings.json.unreadable");
  defaults.setProblemSink([&](const Defaults::Notice& notice) { notices.push_back(notice); });
  EXPECT_EQ(notices.size(), 1u) << "told once";
}

// Two copies of the program over one settings file: each writes what it changed on what
// the file holds now, so neither loses the other's notes. A table kept as JSON text (the
// trip notes), a text map and a text list merge by member or element; a key only one copy
// changed takes its value; a key both changed goes to the later write.
TEST(Defaults, TwoDomainsOverOneFileKeepEachOthersChanges) {
  test::TempDir dir;
  {
    Defaults first(dir.path());
    first.set("notes", std::string(R"({"t0":{"note":"kept"},"gone":{"note":"x"}})"));
    first.set("leftOut", Defaults::TextMap{{"a", "A"}});
    first.set("notMine", std::vector<std::string>{"0xb"});
    first.set("menuBar", true);
  }
  Defaults a(dir.path());
  Defaults b(dir.path());
  a.set("notes", std::string(R"({"t0":{"note":"kept"},"t1":{"note":"a"}})"));
  b.set("notes", std::string(R"({"t0":{"note":"kept"},"gone":{"note":"x"},"t2":{"note":"b"}})"));
  a.set("leftOut", Defaults::TextMap{{"a", "A"}, {"c", "C"}});
  b.set("leftOut", Defaults::TextMap{{"b", "B"}});
  a.set("notMine", std::vector<std::string>{"0xb", "0xd"});
  b.set("notMine", std::vector<std::string>{"0xa", "0xb"});
  b.set("menuBar", false);
  a.set("notify", true);
  a.set("menuBar", true);  // unchanged here: the other's change stands

  Defaults reopened(dir.path());
  const auto notes = nlohmann::json::parse(*reopened.text("notes"));
  EXPECT_EQ(notes, nlohmann::json::parse(R"({"t0":{"note":"kept"},"t1":{"note":"a"},"t2":{"note":"b"}})"));
  EXPECT_EQ(reopened.textMap("leftOut"), (Defaults::TextMap{{"b", "B"}, {"c", "C"}}));
  EXPECT_EQ(reopened.texts("notMine"), (std::vector<std::string>{"0xa", "0xb", "0xd"})) << "a sorted list stays sorted";
  EXPECT_EQ(reopened.boolean("menuBar"), false);
  EXPECT_EQ(reopened.boolean("notify"), true);
  // Each domain reads what the file held at its last write, the other's changes included.
  EXPECT_EQ(b.boolean("notify"), std::nullopt);
  b.set("askTags", true);
  EXPECT_EQ(b.boolean("notify"), true);
}

// As the program does, each copy reads the notes when it starts and writes its whole table
// with each change.
TEST(Defaults, TwoProcessesMakingThirtyChangesEachKeepAllSixty) {
  test::TempDir dir;
  {
    Defaults earlier(dir.path());
    earlier.set("tripNotes", std::string(R"({"earlier":{"note":"kept"}})"));
  }
  const bool ran = test::inProcesses(2, [&dir](int copy) {
    Defaults defaults(dir.path());
    auto notes = nlohmann::json::parse(defaults.text("tripNotes").value_or("{}"));
    auto left = defaults.textMap("leftOut").value_or(Defaults::TextMap{});
    for (int i = 0; i < 30; ++i) {
      const std::string id = "copy" + std::to_string(copy) + "-" + std::to_string(i);
      notes[id] = {{"note", id}};
      left[id] = id;
      defaults.set("tripNotes", notes.dump());
      defaults.set("leftOut", left);
    }
  });
  ASSERT_TRUE(ran);
  Defaults reopened(dir.path());
  EXPECT_EQ(nlohmann::json::parse(*reopened.text("tripNotes")).size(), 61u);
  EXPECT_EQ(reopened.textMap("leftOut")->size(), 60u);
}

// An entry of unknown shape nested thousands of levels deep would overflow the stack each
// time the file is written. It is left out; the rest is kept, and so is a copy of the file.
TEST(Defaults, EntryNestedTooDeeplyIsLeftOutAndTheFileCopiedAside) {
  test::TempDir dir;
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string original = R"({"menuBar":{"bool":false},"future":{"shape":)" + deep + R"(},"near":{"x":[[1]]}})";
  AtomicFile::write(dir / "settings.json", original);
  std::vector<std::string> problems;
  {
    Defaults defaults(dir.path(), [&](const Defaults::Notice& notice) { problems.push_back(notice.message); });
    EXPECT_EQ(defaults.boolean("menuBar"), false);
    EXPECT_FALSE(defaults.contains("future"));
    EXPECT_TRUE(defaults.contains("near")) << "an unknown entry of ordinary depth is kept";
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_EQ(AtomicFile::read(dir / "settings.json.unreadable"), original);
    EXPECT_EQ(AtomicFile::read(dir / "settings.json"), original) << "untouched until the first change";
    defaults.set("notify", true);
    EXPECT_THROW(defaults.setRaw("future", deep), std::invalid_argument);
    EXPECT_THROW(defaults.setRaw("two", "1,2"), std::invalid_argument);
  }
  Defaults reopened(dir.path());
  EXPECT_EQ(reopened.boolean("notify"), true);
  EXPECT_EQ(reopened.boolean("menuBar"), false);
  EXPECT_TRUE(reopened.contains("near"));
}

TEST(Defaults, NumbersThatAreNotFiniteAreRefused) {
  Defaults defaults;
  defaults.set("amount", 1.0);
  EXPECT_THROW(defaults.set("amount", NAN), std::invalid_argument);
  EXPECT_THROW(defaults.set("when", Defaults::Time{INFINITY}), std::invalid_argument);
  EXPECT_EQ(defaults.real("amount"), 1.0);
  EXPECT_FALSE(defaults.contains("when"));
  EXPECT_EQ(defaults.file(), std::nullopt);
}

TEST(Defaults, StandardFolderFollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  std::string previous = saved ? saved : "";
  const char* savedHome = std::getenv("HOME");
  std::string previousHome = savedHome ? savedHome : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/qx-config", 1);
  EXPECT_EQ(Defaults::standardFolder(), std::filesystem::path("/tmp/qx-config/Quarvenix"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", "/home/trader", 1);
  EXPECT_EQ(Defaults::standardFolder(), std::filesystem::path("/home/trader/.config/Quarvenix"));
  if (saved) ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  if (savedHome) ::setenv("HOME", previousHome.c_str(), 1);
  else ::unsetenv("HOME");
}

}  // namespace
}  // namespace qx
