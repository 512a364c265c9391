#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "AppGroup/DarwinNotice.h"
#include "AppGroup/GroupFolder.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"
#include "support/Inotify.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::environmentOf;
using test::fileText;
using test::TempDir;
using test::writeFileText;

TEST(GroupFolder, TestIdsGetTheTestBuildsFolder) {
  const auto xdg = environmentOf({{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/trader"}});
  struct Case {
    const char* group;
    std::optional<fs::path> folder;
  };
  const Case cases[] = {
      {"T3AM.app.quarvenix.test", fs::path("/data/Quarvenix-test/group")},
      {".test", fs::path("/data/Quarvenix-test/group")},
      {"T3AM.app.quarvenix", fs::path("/data/Quarvenix/group")},
      {"T3AM.app.quarvenix.TEST", fs::path("/data/Quarvenix/group")},
      {"T3AM.app.quarvenix.test.x", fs::path("/data/Quarvenix/group")},
      {"T3AM.app.quarvenix.tests", fs::path("/data/Quarvenix/group")},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupFolder::url(c.group, xdg), c.folder) << c.group;

  EXPECT_EQ(GroupFolder::url("a.test", environmentOf({{"HOME", "/home/trader"}})),
            fs::path("/home/trader/.local/share/Quarvenix-test/group"));
  EXPECT_EQ(GroupFolder::url("a", environmentOf({})), std::nullopt) << "no data home: no folder";
}

TEST(GroupFolder, ProcessEnvironmentAndNothingCreated) {
  TempDir data;
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  const auto folder = GroupFolder::url("a.test");
  if (previous) ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");

  EXPECT_EQ(folder, data / "Quarvenix-test" / "group");
  EXPECT_FALSE(fs::exists(data / "Quarvenix-test")) << "the folder is named, not made";
}

TEST(GroupFolder, HostReadsTheInfoFileTwoLevelsUp) {
  const auto xdg = environmentOf({{"XDG_DATA_HOME", "/data"}});
  struct Case {
    const char* name;
    std::optional<std::string> info;  // none: no file
    std::optional<fs::path> folder;
  };
  const Case cases[] = {
      {"test build", R"({"QuarvenixAppGroup":"T3AM.app.quarvenix.test","Other":1})", fs::path("/data/Quarvenix-test/group")},
      {"release", R"({"QuarvenixAppGroup":"T3AM.app.quarvenix"})", fs::path("/data/Quarvenix/group")},
      {"missing file", std::nullopt, std::nullopt},
      {"key missing", R"({"CFBundleIdentifier":"app.quarvenix"})", std::nullopt},
      {"number under the key", R"({"QuarvenixAppGroup":7})", std::nullopt},
      {"empty id", R"({"QuarvenixAppGroup":""})", std::nullopt},
      {"not an object", R"(["QuarvenixAppGroup"])", std::nullopt},
      {"not JSON", "QuarvenixAppGroup = x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir app;
    const fs::path executable = app / "Contents" / "MacOS" / "quarvenix-host";
    writeFileText(executable, "#!/bin/true\n");
    if (c.info) writeFileText(app / "Contents" / "Info.json", *c.info);
    EXPECT_EQ(GroupFolder::forHost(executable, xdg), c.folder);
  }

  TempDir app;
  fs::create_directories(app / "Contents" / "Info.json");
  EXPECT_EQ(GroupFolder::forHost(app / "Contents" / "MacOS" / "quarvenix-host", xdg), std::nullopt) << "unreadable";
}

TEST(GroupFolder, InstalledHostReadsTheTreesDataFolder) {
  const auto xdg = environmentOf({{"XDG_DATA_HOME", "/data"}});
  TempDir prefix;
  const fs::path executable = prefix / "libexec" / "quarvenix-host";
  writeFileText(executable, "#!/bin/true\n");
  EXPECT_EQ(GroupFolder::installedInfoFile(prefix / "libexec"), prefix / "share" / "Quarvenix" / "Info.json");
  EXPECT_EQ(GroupFolder::installedInfoFile(prefix / "bin"), prefix / "share" / "Quarvenix" / "Info.json");
  writeFileText(prefix / "share" / "Quarvenix" / "Info.json", R"({"QuarvenixAppGroup":"app.quarvenix"})");
  EXPECT_EQ(GroupFolder::forHost(executable, xdg), fs::path("/data/Quarvenix/group"));
  // A file two levels up (a build's layout) is the host's own application's, and wins.
  writeFileText(prefix / "Info.json", R"({"QuarvenixAppGroup":"app.quarvenix.test"})");
  EXPECT_EQ(GroupFolder::forHost(executable, xdg), fs::path("/data/Quarvenix-test/group"));
}

TEST(DarwinNotice, PostTouchesTheWatchedFile) {
  TempDir top;
  const fs::path group = top / "group";
  const auto file = DarwinNotice::file(group, "app.quarvenix.inbox");
  ASSERT_EQ(file, group / "notices" / "app.quarvenix.inbox");

  ASSERT_TRUE(DarwinNotice::post(group, "app.quarvenix.inbox"));
  EXPECT_EQ(fs::symlink_status(group).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::symlink_status(group / "notices").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::symlink_status(*file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const std::string first = fileText(*file);
  EXPECT_FALSE(first.empty());

  test::Inotify watch(*file, IN_CLOSE_WRITE);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(DarwinNotice::post(group, "app.quarvenix.inbox"));
  EXPECT_EQ(watch.events().size(), 1u) << "a watch on the file sees the post";
  EXPECT_NE(fileText(*file), first);
}

TEST(DarwinNotice, RefusesNamesThatLeaveTheFolderAndLinks) {
  TempDir top;
  const fs::path group = top / "group";
  for (const std::string& name : std::initializer_list<std::string>{"", ".", "..", "../escape", "a/b", "/abs", "a b", "caf\xc3\xa9", "a\nb",
                                 std::string(129, 'a')}) {
    EXPECT_EQ(DarwinNotice::file(group, name), std::nullopt) << name;
    EXPECT_FALSE(DarwinNotice::post(group, name)) << name;
  }
  EXPECT_FALSE(fs::exists(group)) << "a refused name makes nothing";
  EXPECT_FALSE(fs::exists(top / "escape"));
  EXPECT_TRUE(DarwinNotice::post(group, std::string(128, 'a')));

  // A link in the notice's place is not followed: what it points at stays as it was.
  writeFileText(top / "target", "kept");
  fs::create_symlink(top / "target", group / "notices" / "app.quarvenix.snapshot");
  EXPECT_FALSE(DarwinNotice::post(group, "app.quarvenix.snapshot"));
  EXPECT_EQ(fileText(top / "target"), "kept");

  writeFileText(top / "plain", "a file where the group folder should be");
  EXPECT_FALSE(DarwinNotice::post(top / "plain", "app.quarvenix.inbox"));
}

}  // namespace
}  // namespace qx
