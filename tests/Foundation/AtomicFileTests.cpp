#include "Foundation/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace qx
