/*
 * Pins down which folder an app group id leads to, when that folder is refused, and how a notice
 * is posted by rewriting a file inside it. The cases that map an id to a folder mostly pass in a
 * small set of variables instead of the process environment, while the notice and refusal cases
 * work on real temporary folders with real modes, links and owners. Posting makes the folders it
 * needs, so a case that wants a bad folder plants it before the call. One test changes the process
 * environment and puts it back, and the ownership checks at the end need root.
 */
#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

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

// The choice hangs on the exact, case-sensitive ending ".test": "T3AM.app.quarvenix.test" leads to
// the test folder, while endings in ".TEST", ".tests" or ".test.x" lead to the release one. What
// stands before the ending does not show in the path, so "a.test" and ".test" share a folder.
TEST(GroupFolder, TestIdsGetTheTestBuildsFolder) {
  const auto xdg = environmentOf({{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/trader"}});
  struct Case {
    const char* group;
    // nullopt means that url must give no folder at all, as for the empty id, even though a data
    // home is set.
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

  // Without XDG_DATA_HOME the base is .local/share below HOME.
  EXPECT_EQ(GroupFolder::url("a.test", environmentOf({{"HOME", "/home/trader"}})),
            fs::path("/home/trader/.local/share/Quarvenix-test/group"));
  EXPECT_EQ(GroupFolder::url("a", environmentOf({})), std::nullopt) << "no data home: no folder";
}

// The one-argument url reads the real process environment, so the variable is changed around that
// single call.
TEST(GroupFolder, ProcessEnvironmentAndNothingCreated) {
  TempDir data;
  const char* saved = std::getenv("XDG_DATA_HOME");
  // The value is copied before setenv runs, because the pointer from getenv may no longer hold the
  // old text once the variable changes.
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  const auto folder = GroupFolder::url("a.test");
  // A variable that was absent is removed again, since unset and set to an empty string are
  // different states. Tests that run later in this process would otherwise inherit the temporary
  // path.
  if (previous) ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");

  EXPECT_EQ(folder, data / "Quarvenix-test" / "group");
  EXPECT_FALSE(fs::exists(data / "Quarvenix-test")) << "the folder is named, not made";
}

// For Contents/MacOS/quarvenix-host the file read is Contents/Info.json, and the id under its key
// is then mapped as url does it. A missing file, a missing key, a value of the wrong type and
// broken JSON give nullopt, not a default folder.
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
    // A new folder for each row, so that "missing file" cannot find the info file of the row
    // before.
    TempDir app;
    const fs::path executable = app / "Contents" / "MacOS" / "quarvenix-host";
    writeFileText(executable, "#!/bin/true\n");
    if (c.info) writeFileText(app / "Contents" / "Info.json", *c.info);
    EXPECT_EQ(GroupFolder::forHost(executable, xdg), c.folder);
  }

  TempDir app;
  // A folder sits in the info file's place: the path exists but has no text to read, which must
  // end like a missing file.
  fs::create_directories(app / "Contents" / "Info.json");
  EXPECT_EQ(GroupFolder::forHost(app / "Contents" / "MacOS" / "quarvenix-host", xdg), std::nullopt) << "unreadable";
}

TEST(GroupFolder, InstalledHostReadsTheTreesDataFolder) {
  const auto xdg = environmentOf({{"XDG_DATA_HOME", "/data"}});
  TempDir prefix;
  const fs::path executable = prefix / "libexec" / "quarvenix-host";
  writeFileText(executable, "#!/bin/true\n");
  // The argument is the folder of the executable, not the executable. Its last part gives way to
  // share/Quarvenix, so libexec and bin under one prefix share a file. Nothing has been written
  // there yet, so the path is worked out without looking for the file.
  EXPECT_EQ(GroupFolder::installedInfoFile(prefix / "libexec"), prefix / "share" / "Quarvenix" / "Info.json");
  EXPECT_EQ(GroupFolder::installedInfoFile(prefix / "bin"), prefix / "share" / "Quarvenix" / "Info.json");
  writeFileText(prefix / "share" / "Quarvenix" / "Info.json", R"({"QuarvenixAppGroup":"app.quarvenix"})");
  EXPECT_EQ(GroupFolder::forHost(executable, xdg), fs::path("/data/Quarvenix/group"));
  // A file two levels up (a build's layout) is the host's own application's, and wins.
  writeFileText(prefix / "Info.json", R"({"QuarvenixAppGroup":"app.quarvenix.test"})");
  // Both info files exist now and name different ids, so the answer shows which one is looked at
  // first.
  EXPECT_EQ(GroupFolder::forHost(executable, xdg), fs::path("/data/Quarvenix-test/group"));
}

TEST(DarwinNotice, PostTouchesTheWatchedFile) {
  TempDir top;
  const fs::path group = top / "group";
  const auto file = DarwinNotice::file(group, "app.quarvenix.inbox");
  // The ASSERT also guards the places below where the optional is dereferenced.
  ASSERT_EQ(file, group / "notices" / "app.quarvenix.inbox");

  ASSERT_TRUE(DarwinNotice::post(group, "app.quarvenix.inbox"));
  // The first post made both folders, with mode 0700, and the file with 0600. symlink_status would
  // show a link as itself rather than as its target.
  EXPECT_EQ(fs::symlink_status(group).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::symlink_status(group / "notices").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::symlink_status(*file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const std::string first = fileText(*file);
  EXPECT_FALSE(first.empty());

  // The watch sits on the file, not on its folder, so it must be set after the first post has made
  // the file. It also requires that a post writes the same file in place: one replaced by rename
  // would leave the watch on the old file.
  test::Inotify watch(*file, IN_CLOSE_WRITE);
  // Sets the two posts at least 2 ms apart, ahead of the check that their contents differ.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(DarwinNotice::post(group, "app.quarvenix.inbox"));
  EXPECT_EQ(watch.events().size(), 1u) << "a watch on the file sees the post";
  EXPECT_NE(fileText(*file), first);
}

TEST(DarwinNotice, RefusesNamesThatLeaveTheFolderAndLinks) {
  TempDir top;
  const fs::path group = top / "group";
  // The last name is 129 characters long, one over the limit; 128 are accepted further down.
  for (const std::string& name : std::initializer_list<std::string>{"", ".", "..", "../escape", "a/b", "/abs", "a b", "caf\xc3\xa9", "a\nb",
                                 std::string(129, 'a')}) {
    EXPECT_EQ(DarwinNotice::file(group, name), std::nullopt) << name;
    EXPECT_FALSE(DarwinNotice::post(group, name)) << name;
  }
  // Has to be checked before the first accepted post, which makes the group folder.
  EXPECT_FALSE(fs::exists(group)) << "a refused name makes nothing";
  EXPECT_FALSE(fs::exists(top / "escape"));
  // This post also makes the notices folder, which the link below is planted in.
  EXPECT_TRUE(DarwinNotice::post(group, std::string(128, 'a')));

  // A link in the notice's place is not followed: what it points at stays as it was.
  writeFileText(top / "target", "kept");
  fs::create_symlink(top / "target", group / "notices" / "app.quarvenix.snapshot");
  EXPECT_FALSE(DarwinNotice::post(group, "app.quarvenix.snapshot"));
  EXPECT_EQ(fileText(top / "target"), "kept");

  writeFileText(top / "plain", "a file where the group folder should be");
  // No folder can be made below a plain file, and post reports that as false.
  EXPECT_FALSE(DarwinNotice::post(top / "plain", "app.quarvenix.inbox"));
}

TEST(DarwinNotice, ANoticesFolderThatIsALinkLeadsNowhere) {
  // Planted as the notices folder, a link would have every post make its file where it
  // points.
  TempDir top;
  const fs::path group = top / "group";
  fs::create_directories(group);
  fs::create_directories(top / "elsewhere");
  fs::create_directory_symlink(top / "elsewhere", group / "notices");
  EXPECT_FALSE(DarwinNotice::post(group, "app.quarvenix.inbox"));
  // The false result alone would not show that nothing was made through the link.
  EXPECT_TRUE(fs::is_empty(top / "elsewhere"));
  // A group folder others may write in gets no notice either.
  fs::remove(group / "notices");
  // With the link gone, mode 0777 is the one reason left to refuse. That no notices folder appears
  // shows the group's mode is checked before anything is made.
  fs::permissions(group, fs::perms::all);
  EXPECT_FALSE(DarwinNotice::post(group, "app.quarvenix.inbox"));
  EXPECT_FALSE(fs::exists(group / "notices"));
}

// A refusal is a sentence naming the offending path, and nullopt means the folder may be used. The
// check goes beyond the group folder itself to the folders and files inside it.
TEST(GroupFolder, RefusalNamesWhatAnotherUserCouldHavePlanted) {
  struct Case {
    const char* name;
    // Runs on a group folder that already holds a snapshot file, and spoils at most one thing. top
    // is the parent, for targets outside the group.
    std::function<void(const fs::path& group, const fs::path& top)> plant;
    std::string said;  // a part of the sentence; empty: no refusal
  };
  // "." stands for the group folder itself, and "inbox" for a subfolder made on the spot. The mode
  // is set outright, so the umask has no say in it. The lambda keeps just the pointer, so inside
  // must be a literal or live as long as the table.
  const auto perms = [](const char* inside, fs::perms mode) {
    return [inside, mode](const fs::path& group, const fs::path&) {
      fs::create_directories(group / inside);
      fs::permissions(group / inside, mode);
    };
  };
  const std::vector<Case> cases = {
      {"the user's own folder", [](const fs::path&, const fs::path&) {}, ""},
      {"a folder not made yet", [](const fs::path& group, const fs::path&) { fs::remove_all(group); }, ""},
      {"everyone may write in it", perms(".", fs::perms::all), "Other users can write in the folder"},
      {"its group may write in it", perms(".", fs::perms::owner_all | fs::perms::group_write),
       "Other users can write in the folder"},
      {"the inbox others may write in", perms("inbox", fs::perms::all), "/inbox."},
      {"the tries others may write in", perms("tries", fs::perms::all), "/tries."},
      {"a link as the group folder",
       [](const fs::path& group, const fs::path& top) {
         // The real folder has to go before a link can take its name.
         fs::remove_all(group);
         fs::create_directories(top / "elsewhere");
         fs::create_directory_symlink(top / "elsewhere", group);
       },
       "is a link to somewhere else"},
      {"a link as the notices",
       [](const fs::path& group, const fs::path& top) {
         fs::create_directories(top / "elsewhere");
         fs::create_directory_symlink(top / "elsewhere", group / "notices");
       },
       "/notices is a link"},
      {"a plain file as the overrides",
       [](const fs::path& group, const fs::path&) { writeFileText(group / "overrides", "x"); }, "is not a folder"},
      {"a link as the snapshot",
       [](const fs::path& group, const fs::path& top) {
         writeFileText(top / "theirs.json", "{}");
         fs::remove(group / "snapshot-v1.json");
         fs::create_symlink(top / "theirs.json", group / "snapshot-v1.json");
       },
       "snapshot-v1.json is a link"},
      {"a link as the readings",
       [](const fs::path& group, const fs::path& top) {
         // The target is never made. A link that leads to nothing must be refused too, so the
         // check has to look at the link and not through it.
         fs::create_symlink(top / "nowhere", group / "state.json");
       },
       "state.json is a link"},
  };
  for (const Case& c : cases) {
    TempDir top;
    const fs::path group = top / "group";
    // The mode here is 0777 less the umask, so the rows that expect no refusal need a umask such
    // as 022, which clears the write bits of group and others.
    fs::create_directories(group);
    writeFileText(group / "snapshot-v1.json", "{}");
    c.plant(group, top.path());
    const auto why = GroupFolder::refusal(group);
    if (c.said.empty()) {
      EXPECT_EQ(why, std::nullopt) << c.name;
    } else {
      // ASSERT because why is dereferenced next; a failure ends the whole test, not just this row.
      ASSERT_TRUE(why) << c.name;
      EXPECT_NE(why->find(c.said), std::string::npos) << c.name << ": " << *why;
    }
  }
  // What the satellites tell the trader, with the way out.
  EXPECT_EQ(GroupFolder::refusedText("Other users can write in the folder /g."),
            "Vornacle does not use the shared folder of its widgets and browser: Other users can write in the folder "
            "/g. Make it yours alone (chmod 700).");

  // Another user's folder or file: only root can hand one over, as the tests here and in CI run.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  // The skip above leaves the test, which is why these checks come after the table, which needs no
  // root.
  TempDir top;
  const fs::path group = top / "group";
  fs::create_directories(group);
  writeFileText(group / "snapshot-v1.json", "{}");
  ASSERT_EQ(::chown((group / "snapshot-v1.json").c_str(), 65534, 65534), 0);
  auto why = GroupFolder::refusal(group);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("snapshot-v1.json belongs to another user"), std::string::npos) << *why;
  // Now both folder and file belong to someone else, and the sentence names the folder: it is
  // checked before what lies in it.
  ASSERT_EQ(::chown(group.c_str(), 65534, 65534), 0);
  why = GroupFolder::refusal(group);
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("/group belongs to another user"), std::string::npos) << *why;
}

}  // namespace
}  // namespace qx
