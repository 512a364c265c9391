// The gate's files in the group folder: the week's override slots, claimed by processes
// that share no lock, and the tries that count a quick run of buys of one token.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Network.h"
#include "PreTrade/GateTries.h"
#include "PreTrade/OverrideSlots.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace override_slots_tests {

namespace fs = std::filesystem;
using test::TempDir;

// 2024-11-18 00:00 UTC, a Monday.
constexpr Date kMonday = 1'731'888'000;
constexpr Date kWeek = 7 * 86'400;
const Calendar kUTC = Calendar::utc();

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) found.insert(entry.path().filename().string());
  return found;
}

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file).flush();
}

std::string key(Date weekStart) { return std::to_string(static_cast<long long>(weekStart)) + "-"; }

TEST(OverrideSlots, TheWeekKeyIsItsMondayInTheCalendarsZone) {
  EXPECT_EQ(OverrideSlots::weekKey(kMonday + 3 * 86'400, kUTC), key(kMonday));
  // Sunday 23:59 is the week before; Monday 00:01 the new one.
  EXPECT_EQ(OverrideSlots::weekKey(kMonday - 60, kUTC), key(kMonday - kWeek));
  EXPECT_EQ(OverrideSlots::weekKey(kMonday + 60, kUTC), key(kMonday));
  // Berlin is an hour ahead in November: its Monday begins at 23:00 UTC on Sunday.
  const Calendar berlin("Europe/Berlin");
  EXPECT_EQ(OverrideSlots::weekKey(kMonday - 1'800, berlin), key(kMonday - 3'600));
  EXPECT_EQ(OverrideSlots::weekKey(kMonday - 3'601, berlin), key(kMonday - kWeek - 3'600));
  EXPECT_EQ(OverrideSlots::weekKey(std::numeric_limits<double>::quiet_NaN(), kUTC), std::nullopt);
}

TEST(OverrideSlots, ClaimsFillTheBudgetInOrderAndThenRefuse) {
  TempDir group;
  const fs::path folder = group / "overrides";
  const Date now = kMonday + 2 * 86'400;
  EXPECT_EQ(OverrideSlots::used(group.path(), now, kUTC), 0) << "no folder yet";
  EXPECT_TRUE(OverrideSlots::claim(group.path(), 2, now, kUTC));
  EXPECT_TRUE(OverrideSlots::claim(group.path(), 2, now + 60, kUTC));
  EXPECT_FALSE(OverrideSlots::claim(group.path(), 2, now + 120, kUTC));
  EXPECT_EQ(names(folder), (std::set<std::string>{key(kMonday) + "1", key(kMonday) + "2"}));
  EXPECT_EQ(OverrideSlots::used(group.path(), now, kUTC), 2);
  // A budget lowered below what was taken: still counted, and no further claim.
  EXPECT_FALSE(OverrideSlots::claim(group.path(), 1, now, kUTC));
  EXPECT_EQ(OverrideSlots::used(group.path(), now, kUTC), 2);

  // The slot files are empty and for the owner alone.
  struct stat info {};
  ASSERT_EQ(::stat((folder / (key(kMonday) + "1")).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_EQ(info.st_size, 0);
}

TEST(OverrideSlots, AGapIsFilledAndOtherWeeksFilesGoOnlyOnAClaim) {
  TempDir group;
  const fs::path folder = group / "overrides";
  const Date sunday = kMonday - 60;  // Sunday 23:59
  const Date monday = kMonday + 60;  // Monday 00:01
  touch(folder / (key(kMonday) + "2"));
  touch(folder / ".hidden");
  EXPECT_EQ(OverrideSlots::used(group.path(), monday, kUTC), 1);

  // Sunday's claim is of the week before: it deletes this week's file and the stray one.
  EXPECT_TRUE(OverrideSlots::claim(group.path(), 2, sunday, kUTC));
  EXPECT_EQ(names(folder), std::set<std::string>{key(kMonday - kWeek) + "1"});
  // Counting never deletes.
  EXPECT_EQ(OverrideSlots::used(group.path(), monday, kUTC), 0);
  EXPECT_EQ(names(folder).size(), 1U);

  // Monday's claim clears Sunday's slot and takes slot 1 of the new week.
  touch(folder / (key(kMonday) + "2"));
  EXPECT_TRUE(OverrideSlots::claim(group.path(), 2, monday, kUTC));
  EXPECT_EQ(names(folder), (std::set<std::string>{key(kMonday) + "1", key(kMonday) + "2"}));

  // Budget 0 grants nothing but still clears the old weeks.
  touch(folder / (key(kMonday - kWeek) + "1"));
  EXPECT_FALSE(OverrideSlots::claim(group.path(), 0, monday + kWeek, kUTC));
  EXPECT_TRUE(names(folder).empty());
}

TEST(OverrideSlots, AFolderThatCannotBeWrittenGrantsNothing) {
  TempDir group;
  // A file where the folder should be: nothing can be created in it.
  touch(group / "overrides");
  EXPECT_FALSE(OverrideSlots::claim(group.path(), 2, kMonday, kUTC));
  EXPECT_EQ(OverrideSlots::used(group.path(), kMonday, kUTC), 0);
}

TEST(OverrideSlots, ClaimersInSeparateProcessesNeverExceedTheBudget) {
  TempDir group;
  constexpr int kClaimers = 12;
  constexpr int kBudget = 3;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kClaimers; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Every claimer waits until the parent lets them all go at once.
      ::close(gate[1]);
      char byte = 0;
      (void)!::read(gate[0], &byte, 1);
      const bool got = OverrideSlots::claim(group.path(), kBudget, kMonday + 3'600, kUTC);
      ::_exit(got ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  int granted = 0;
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) ++granted;
  }
  EXPECT_EQ(granted, kBudget);
  EXPECT_EQ(OverrideSlots::used(group.path(), kMonday + 3'600, kUTC), kBudget);
  EXPECT_EQ(names(group / "overrides").size(), static_cast<std::size_t>(kBudget));
}

// The tries.

constexpr Date kNow = kMonday + 12 * 3'600;
const AssetID kToken{Network::solana(), "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV"};
const AssetID kOther{Network::base(), "0x6982508145454ce325ddbe47a25d4ec3d2311933"};

std::string tryName(const AssetID& token, Date at) {
  return token.network.id() + "_" + token.address + "_" + std::to_string(static_cast<long long>(at * 1000));
}

TEST(GateTries, CountTheUnbrokenRunBackFromNow) {
  struct Case {
    const char* name;
    std::vector<double> ago;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"30, 100 and 300 s ago: the third is 200 s before the second", {30, 100, 300}, 2},
      {"30 and 200 s ago", {30, 200}, 1},
      {"120 s apart counts", {120, 240}, 2},
      {"121 s from now breaks at once", {121}, 0},
  };
  for (const auto& c : cases) {
    TempDir group;
    for (const double ago : c.ago) touch(group / "tries" / tryName(kToken, kNow - ago));
    EXPECT_EQ(GateTries::record(kToken, group.path(), kNow), c.expected) << c.name;
    // This try is written, after the earlier ones are counted.
    EXPECT_TRUE(names(group / "tries").contains(tryName(kToken, kNow))) << c.name;
  }
}

TEST(GateTries, OldTriesOfAnyTokenGoFutureOnesAndStraysStay) {
  TempDir group;
  const fs::path folder = group / "tries";
  touch(folder / tryName(kToken, kNow - 7'200));
  touch(folder / tryName(kOther, kNow - 7'200));
  touch(folder / tryName(kOther, kNow - 10));
  touch(folder / tryName(kToken, kNow + 600));  // a clock set back
  touch(folder / ".DS_Store");
  touch(folder / "notes_about_x");
  EXPECT_EQ(GateTries::record(kToken, group.path(), kNow + 0.4567), 0) << "another token's try is not this one's";
  EXPECT_EQ(names(folder),
            (std::set<std::string>{tryName(kOther, kNow - 10), tryName(kToken, kNow + 600), ".DS_Store",
                                   "notes_about_x", kToken.network.id() + "_" + kToken.address + "_" +
                                                        std::to_string(static_cast<long long>(kNow) * 1000 + 456)}));
  // The future try goes once it is more than an hour in the past.
  EXPECT_EQ(GateTries::record(kOther, group.path(), kNow + 600 + 3'601), 0);
  EXPECT_FALSE(names(folder).contains(tryName(kToken, kNow + 600)));

  struct stat info {};
  ASSERT_EQ(::stat((folder / tryName(kOther, kNow + 600 + 3'601)).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST(GateTries, AnAddressThatIsNoAddressOfItsFamilyWritesNothing) {
  for (const std::string address : {"../../escape", "x/../../y", "..", "0xabc", " 0x6982508145454ce325ddbe47a25d4ec3d2311933",
                                    "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFL/V"}) {
    TempDir group;
    EXPECT_EQ(GateTries::record(AssetID{Network::base(), address}, group.path(), kNow), 0) << address;
    EXPECT_EQ(GateTries::record(AssetID{Network::solana(), address}, group.path(), kNow), 0) << address;
    EXPECT_FALSE(fs::exists(group / "tries")) << address;
    EXPECT_TRUE(names(group.path()).empty()) << address;
  }
  // A network's own coin and a real address are written.
  TempDir group;
  EXPECT_EQ(GateTries::record(AssetID::native(Network::solana()), group.path(), kNow), 0);
  EXPECT_EQ(GateTries::record(kOther, group.path(), kNow), 0);
  EXPECT_EQ(names(group / "tries"), (std::set<std::string>{tryName(AssetID::native(Network::solana()), kNow),
                                                           tryName(kOther, kNow)}));
}

TEST(GateFiles, ALinkPlantedAsTheirFolderOrAFileLeadsNowhere) {
  // The claim clears the files of earlier weeks and a try truncates its file: through a link
  // planted as either folder, or as a try, they would delete or empty files wherever it
  // points.
  TempDir top;
  const fs::path group = top / "group";
  fs::create_directories(group);
  fs::create_directories(top / "elsewhere");
  test::writeFileText(top / "elsewhere" / "precious", "kept");
  fs::create_directory_symlink(top / "elsewhere", group / "overrides");
  fs::create_directory_symlink(top / "elsewhere", group / "tries");
  EXPECT_FALSE(OverrideSlots::claim(group, 2, kMonday, kUTC));
  EXPECT_EQ(OverrideSlots::used(group, kMonday, kUTC), 0);
  EXPECT_EQ(GateTries::record(kToken, group, kNow), 0);
  EXPECT_EQ(names(top / "elsewhere"), std::set<std::string>{"precious"});

  fs::remove(group / "tries");
  fs::create_directories(group / "tries");
  const std::string name = kToken.network.id() + "_" + kToken.address + "_" + std::to_string(static_cast<long long>(kNow) * 1000);
  fs::create_symlink(top / "elsewhere" / "precious", group / "tries" / name);
  GateTries::record(kToken, group, kNow);
  EXPECT_EQ(test::fileText(top / "elsewhere" / "precious"), "kept");
  // A group folder others may write in holds no slot and no try.
  fs::remove(group / "overrides");
  fs::remove_all(group / "tries");
  fs::permissions(group, fs::perms::all);
  EXPECT_FALSE(OverrideSlots::claim(group, 2, kMonday, kUTC));
  EXPECT_EQ(GateTries::record(kToken, group, kNow), 0);
  EXPECT_FALSE(fs::exists(group / "overrides"));
  EXPECT_FALSE(fs::exists(group / "tries"));
}

}  // namespace override_slots_tests
}  // namespace
}  // namespace qx
