#include "Foundation/Defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

#include "Foundation/AtomicFile.h"
#include "support/Fakes.h"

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

TEST(Defaults, UnreadableFileIsKeptAsideAndReported) {
  test::TempDir dir;
  AtomicFile::write(dir / "settings.json", "{\"menuBar\": {\"bool\": tr");
  std::vector<std::string> problems;
  Defaults defaults(dir.path(), [&](const std::string& message) { problems.push_back(message); });
  EXPECT_FALSE(defaults.contains("menuBar"));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(AtomicFile::read(dir / "settings.json.unreadable"), "{\"menuBar\": {\"bool\": tr");
  defaults.set("menuBar", false);
  EXPECT_EQ(Defaults(dir.path()).boolean("menuBar"), false);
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
