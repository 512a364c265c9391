/*
 * Puts JSON tables on disk through CacheFile and a StoreFile, then damages the file, writes to it
 * from several sides at once, or merges over it. Table is the stored value, and a Rig holds one
 * folder with its store and problem log. Updates run a callback on the current table and write
 * when it returns true, so the tests steer a write through that result. StoreMerge is checked in
 * memory, without a file.
 */
#include "Foundation/StoreFile.h"

#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/CacheFile.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"
#include "support/StoreFiles.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

/// A store's file of one table of texts, in the platform coder's form.
struct Table {
  std::map<std::string, std::string> entries;
  bool operator==(const Table&) const = default;
};
void to_json(nlohmann::json& out, const Table& table) { out = nlohmann::json{{"entries", table.entries}}; }
void from_json(const nlohmann::json& in, Table& table) {
  json_coding::requireObject(in);
  const auto& entries = json_coding::member(in, "entries");
  json_coding::requireObject(entries, "entries");
  // Entries already in the passed table must go first, or they would mix with those read from the
  // file.
  table.entries.clear();
  for (const auto& [key, value] : entries.items()) table.entries[key] = json_coding::toText(value, key);
}

// Members are built in the order written and destroyed in reverse: the paths need the folder, and
// the store keeps a pointer to the problem log, so both must stand before it.
struct Rig {
  test::TempDir dir;
  fs::path file = dir / "table-v1.json";
  SystemLogMemory system;
  ProblemLog problems{dir / "problems.json", system};
  StoreFile store{file, StoreFile::Options{.area = "tables", .title = "The table file", .problems = &problems}};

  std::optional<Table> add(const std::string& key, const std::string& value) const {
    return CacheFile::update<Table>(store, [&](Table& current) {
      current.entries[key] = value;
      return true;
    });
  }
};

TEST(StoreFile, TellsAMissingFileFromOneThatCannotBeReadAndSetsTheLatterAsideOnlyToWrite) {
  Rig missing;
  const auto none = CacheFile::load<Table>(missing.store);
  EXPECT_FALSE(none.value);
  EXPECT_FALSE(none.unreadable);

  const std::string good = R"({"entries":{"a":"1","b":"2"}})";
  for (const auto& bad : test::badFiles()) {
    SCOPED_TRACE(bad.name);
    // Each damaged form gets a fresh folder and log, so the single problem expected below can come
    // only from this round.
    Rig rig;
    bad.make(rig.file, good);
    // Taken before the first load, to compare with the file after the reads and with the copy set
    // aside.
    const std::string before = test::fingerprint(rig.file);
    const auto read = CacheFile::load<Table>(rig.store);
    EXPECT_FALSE(read.value);
    ASSERT_TRUE(read.unreadable);
    // Neither a read nor an update that has nothing to write touches the file.
    EXPECT_FALSE(CacheFile::update<Table>(rig.store, [](Table&) { return false; }));
    EXPECT_EQ(test::fingerprint(rig.file), before);
    EXPECT_TRUE(rig.problems.entries().empty());

    const auto written = rig.add("c", "3");
    ASSERT_TRUE(written);
    // The update starts from an empty table: neither "a" nor "b" of the good text is carried over.
    EXPECT_EQ(written->entries, (std::map<std::string, std::string>{{"c", "3"}}));
    EXPECT_EQ(test::fingerprint(rig.dir / "table-v1.json.unreadable"), before);
    const auto noted = rig.problems.entries();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].area, "tables");
    EXPECT_NE(noted[0].message.find("table-v1.json.unreadable"), std::string::npos) << noted[0].message;
  }

  // Not a regular file: a folder in its place is moved aside like any unreadable file.
  Rig folder;
  // Makes table-v1.json itself a folder; the nested one shows that its contents move along with
  // it.
  fs::create_directories(folder.file / "inside");
  ASSERT_TRUE(folder.add("a", "1"));
  EXPECT_TRUE(fs::is_directory(folder.dir / "table-v1.json.unreadable" / "inside"));
}

TEST(StoreFile, TwoWritersInOneProcessOrTwoProcessesKeepEveryChange) {
  Rig rig;
  std::thread other([&rig] {
    for (int i = 0; i < 20; ++i) rig.add("thread-a-" + std::to_string(i), "a");
  });
  for (int i = 0; i < 20; ++i) {
    // A store object of its own: the lock is per file, not per object.
    StoreFile own(rig.file, StoreFile::Options{.area = "tables", .title = "The table file"});
    CacheFile::update<Table>(own, [i](Table& current) {
      current.entries["thread-b-" + std::to_string(i)] = "b";
      return true;
    });
  }
  // Joined before counting: 20 keys from each writer, all different, make 40, and a lost update
  // would leave fewer.
  other.join();
  EXPECT_EQ(CacheFile::load<Table>(rig.store).value->entries.size(), 40u);

  // The writer's number keeps the keys of the two processes apart, so 2 x 20 join the 40 already
  // there.
  const bool ran = test::inProcesses(2, [&rig](int writer) {
    StoreFile own(rig.file, StoreFile::Options{.area = "tables", .title = "The table file"});
    for (int i = 0; i < 20; ++i) {
      CacheFile::update<Table>(own, [&](Table& current) {
        current.entries["process-" + std::to_string(writer) + "-" + std::to_string(i)] = "p";
        return true;
      });
    }
  });
  ASSERT_TRUE(ran);
  EXPECT_EQ(CacheFile::load<Table>(rig.store).value->entries.size(), 80u);
}

TEST(StoreMerge, PutsOneWritersChangesOnWhatTheFileHoldsNow) {
  using Map = std::map<std::string, int>;
  // "theirs" is unknown to before and stays, "gone" is missing from after and is erased, and
  // "goneElsewhere", unchanged by this writer, is not brought back.
  Map file{{"kept", 1}, {"theirs", 2}, {"changed", 3}, {"gone", 4}};
  const Map before{{"kept", 1}, {"changed", 3}, {"gone", 4}, {"goneElsewhere", 5}};
  const Map after{{"kept", 1}, {"changed", 30}, {"goneElsewhere", 5}, {"mine", 6}};
  StoreMerge::apply(file, before, after);
  EXPECT_EQ(file, (Map{{"kept", 1}, {"theirs", 2}, {"changed", 30}, {"mine", 6}}));

  struct Item {
    std::string id;
    int value;
    bool operator==(const Item&) const = default;
  };
  std::vector<Item> list{{"x", 1}, {"theirs", 2}, {"y", 3}};
  // Items are matched by id: "x" is removed, "y" goes from 3 to 4 in its place, and the new "z"
  // lands at the end.
  StoreMerge::applyList(list, {{"x", 1}, {"y", 3}}, {{"y", 4}, {"z", 5}}, [](const Item& item) { return item.id; });
  EXPECT_EQ(list, (std::vector<Item>{{"theirs", 2}, {"y", 4}, {"z", 5}}));
}

}  // namespace
}  // namespace qx
