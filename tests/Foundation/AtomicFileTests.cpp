#include "Foundation/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>

#include "support/Fakes.h"

namespace qx {
namespace {

TEST(AtomicFile, WritesWholeReplacesAndLeavesNoTemporaryFiles) {
  test::TempDir dir;
  auto path = dir / "nested" / "store.json";
  EXPECT_EQ(AtomicFile::read(path), std::nullopt);
  AtomicFile::write(path, "first, longer contents");
  AtomicFile::write(path, "second");
  EXPECT_EQ(AtomicFile::read(path), "second");
  int entries = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(path.parent_path())) ++entries;
  EXPECT_EQ(entries, 1);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicFile, FailedWriteKeepsThePreviousFile) {
  test::TempDir dir;
  auto path = dir / "store.json";
  AtomicFile::write(path, "kept");
  // A folder in the target's place makes the rename fail after the temporary is written.
  auto blocked = dir / "blocked";
  std::filesystem::create_directories(blocked / "child");
  EXPECT_THROW(AtomicFile::write(blocked, "x"), FileError);
  EXPECT_TRUE(std::filesystem::is_directory(blocked));
  EXPECT_EQ(AtomicFile::read(path), "kept");
  int entries = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);
}

TEST(AtomicFile, ReadingAFolderIsAnError) {
  test::TempDir dir;
  EXPECT_THROW(AtomicFile::read(dir.path()), FileError);
}

// A pipe in a store's place must not hang the program that opens the store, and no file is
// read into memory past a bound.
TEST(AtomicFile, ReadRefusesPipesAndFilesPastTheLimit) {
  test::TempDir dir;
  auto pipe = dir / "store.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto reading = std::async(std::launch::async, [&] {
    try {
      AtomicFile::read(pipe);
      return false;
    } catch (const FileError&) {
      return true;
    }
  });
  if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Open the other end so the blocked reader returns and the test can end.
    int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    reading.wait();
    FAIL() << "reading a pipe waited for a writer";
  }
  EXPECT_TRUE(reading.get());

  auto small = dir / "small.json";
  AtomicFile::write(small, "12345678");
  EXPECT_EQ(AtomicFile::read(small, 8), "12345678");
  AtomicFile::write(small, "123456789");
  EXPECT_THROW(AtomicFile::read(small, 8), FileError);

  // A sparse file costs no disk; unbounded, reading it would take 300 MiB of memory.
  auto huge = dir / "huge.json";
  AtomicFile::write(huge, "{}");
  std::filesystem::resize_file(huge, std::uintmax_t{300} << 20);
  EXPECT_THROW(AtomicFile::read(huge), FileError);
}

// A trader who keeps a store's file elsewhere and links to it keeps the link.
TEST(AtomicFile, WritesThroughSymbolicLinks) {
  test::TempDir dir;
  auto real = dir / "kept" / "settings.json";
  AtomicFile::write(real, "old");
  std::filesystem::create_directories(dir / "config");
  auto link = dir / "config" / "settings.json";
  std::filesystem::create_symlink("../kept/settings.json", link);
  AtomicFile::write(link, "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(AtomicFile::read(real), "new");
  EXPECT_EQ(AtomicFile::read(link), "new");

  // A link to a file not made yet makes it, and a chain of links is followed to its end.
  auto chained = dir / "config" / "chained.json";
  std::filesystem::create_symlink(link, chained);
  auto dangling = dir / "config" / "later.json";
  std::filesystem::create_symlink(dir / "elsewhere" / "later.json", dangling);
  AtomicFile::write(chained, "chained");
  AtomicFile::write(dangling, "made");
  EXPECT_TRUE(std::filesystem::is_symlink(chained));
  EXPECT_EQ(AtomicFile::read(real), "chained");
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(AtomicFile::read(dir / "elsewhere" / "later.json"), "made");
}

// A crash between creating the temporary file and the rename leaves it behind; the next
// write of the same file removes it, but never a temporary file another writer is still
// filling, nor anything else in the folder.
TEST(AtomicFile, WriteRemovesTemporaryFilesACrashLeftBehind) {
  test::TempDir dir;
  auto aged = [&](const std::string& name) {
    auto path = dir / name;
    AtomicFile::write(path, "partial");
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    return path;
  };
  auto orphan = aged(".store.json.AbC123");
  auto otherStore = aged(".other.json.AbC123");
  auto notTemp = aged(".store.json.AbC12");
  auto held = aged(".store.json.Held00");
  AtomicFile::write(dir / ".store.json.New000", "being written");  // fresh: its writer may not hold its lock yet
  int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // a live writer

  AtomicFile::write(dir / "store.json", "whole");
  ::close(holder);

  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"store.json", ".other.json.AbC123", ".store.json.AbC12", ".store.json.Held00",
                                          ".store.json.New000"}));
  EXPECT_FALSE(std::filesystem::exists(orphan));
  EXPECT_TRUE(std::filesystem::exists(otherStore) && std::filesystem::exists(notTemp));
}

TEST(AtomicFile, SetAsideMovesTheFileUnderAFreeNameAndKeepsLinks) {
  test::TempDir dir;
  auto path = dir / "store.json";
  AtomicFile::write(path, "first");
  EXPECT_EQ(AtomicFile::setAside(path), dir / "store.json.unreadable");
  EXPECT_FALSE(std::filesystem::exists(path));
  AtomicFile::write(path, "second");
  EXPECT_EQ(AtomicFile::keepCopy(path, "copy"), dir / "store.json.unreadable-2");
  EXPECT_EQ(AtomicFile::read(path), "second") << "a copy leaves the file in place";
  EXPECT_EQ(AtomicFile::read(dir / "store.json.unreadable"), "first") << "an earlier set-aside file is never replaced";

  // Through a link, the file it leads to moves and the link stays for the next write.
  auto link = dir / "linked.json";
  std::filesystem::create_symlink("store.json", link);
  EXPECT_EQ(AtomicFile::setAside(link), dir / "store.json.unreadable-3");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(AtomicFile::read(dir / "store.json.unreadable-3"), "second");

  // With every name taken the file stays where it is.
  for (int n = 4; n <= 9; ++n) AtomicFile::write(dir / ("store.json.unreadable-" + std::to_string(n)), "taken");
  AtomicFile::write(path, "third");
  EXPECT_THROW(AtomicFile::setAside(path), FileError);
  EXPECT_EQ(AtomicFile::read(path), "third");
}

}  // namespace
}  // namespace qx
