/*
 * Checks how files and folders are marked to stay out of backups, how the cache, data and config
 * folders follow from environment variables, and how a handoff's JSON payload becomes a check
 * target. The backup tests work on real files in a temporary folder, while the folder tests pass
 * in a made-up environment, so the machine's own variables play no part.
 */
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/xattr.h>

#include "Foundation/Backup.h"
#include "Foundation/Folders.h"
#include "Foundation/HandoffActivity.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"

namespace qx {
namespace {

// Gives the whole file as text; a file that cannot be opened gives an empty string, so callers
// check existence separately where it matters.
std::string contents(const std::filesystem::path& file) {
  std::ifstream stream(file);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

TEST(BackupExclusion, FolderGetsCacheDirTagOnce) {
  test::TempDir dir;
  auto cache = dir / "cache";
  std::filesystem::create_directories(cache);
  excludeFromBackup(cache);
  auto tag = cache / std::string(kCacheDirTagName);
  ASSERT_TRUE(std::filesystem::exists(tag));
  // The signature must open the file exactly, or tools do not honour the tag.
  EXPECT_TRUE(contents(tag).starts_with(std::string(kCacheDirTagSignature) + "\n"));

  // The extra line makes a rewrite visible: if the second call wrote the tag again, "# kept" would
  // be gone. The count of one entry then shows that nothing else was added to the folder.
  std::ofstream(tag, std::ios::trunc) << kCacheDirTagSignature << "\n# kept\n";
  excludeFromBackup(cache);
  EXPECT_EQ(contents(tag), std::string(kCacheDirTagSignature) + "\n# kept\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache), std::filesystem::directory_iterator()), 1);
}

TEST(BackupExclusion, MissingItemsAndFilesAreHandledQuietly) {
  test::TempDir dir;
  excludeFromBackup(dir / "absent");
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));

  auto file = dir / "prices.json";
  std::ofstream(file) << "{}";
  excludeFromBackup(file);
  EXPECT_FALSE(std::filesystem::exists(dir / std::string(kCacheDirTagName)));  // siblings stay backed up
  char value[16] = {};
  // getxattr returns the value's length and adds no terminating NUL, so the string is built from
  // that length. A negative result skips the rest, as not every file system stores user
  // attributes.
  auto length = ::getxattr(file.c_str(), "user.xdg.robots.backup", value, sizeof(value));
  if (length < 0) GTEST_SKIP() << "this file system keeps no user attributes";
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(length)), "false");
}

TEST(StandardFolders, VariablesAndFallBacks) {
  auto set = test::environmentOf({{"HOME", "/home/t"}, {"XDG_CACHE_HOME", "/c"}, {"XDG_DATA_HOME", "/d"},
                          {"XDG_CONFIG_HOME", "/k"}});
  EXPECT_EQ(Folders::cache(set), "/c/Quarvenix");
  EXPECT_EQ(Folders::data(set), "/d/Quarvenix");
  EXPECT_EQ(Folders::config(set), "/k/Quarvenix");

  // Unset, empty and relative values fall back to the home folder.
  auto fallback = test::environmentOf({{"HOME", "/home/t"}, {"XDG_CACHE_HOME", ""}, {"XDG_DATA_HOME", "rel/data"}});
  EXPECT_EQ(Folders::cache(fallback), "/home/t/.cache/Quarvenix");
  EXPECT_EQ(Folders::data(fallback), "/home/t/.local/share/Quarvenix");
  EXPECT_EQ(Folders::config(fallback), "/home/t/.config/Quarvenix");

  // With neither variable to go by, asking for the folder throws, while dataFile turns the same
  // case into nullopt.
  EXPECT_THROW((void)Folders::data(test::environmentOf({})), std::runtime_error);
  // A store's file: none where the folder is unknown, so the store keeps to memory.
  EXPECT_EQ(Folders::dataFile("sellers-v1.json", set), std::filesystem::path("/d/Quarvenix/sellers-v1.json"));
  EXPECT_EQ(Folders::dataFile("sellers-v1.json", test::environmentOf({})), std::nullopt);
  // An absolute XDG value is enough by itself; HOME is needed just for the fallback.
  EXPECT_EQ(Folders::cache(test::environmentOf({{"XDG_CACHE_HOME", "/c"}})), "/c/Quarvenix");
}

TEST(HandoffActivities, ConstantsAndCheckTargets) {
  EXPECT_EQ(HandoffActivity::view, "app.quarvenix.activity.view");
  EXPECT_EQ(HandoffActivity::check, "app.quarvenix.activity.check");
  EXPECT_EQ(HandoffActivity::kindKey, "kind");
  EXPECT_EQ(HandoffActivity::valueKey, "value");

  auto sol = HandoffActivity::checkTarget({{"value", "solana:native"}});
  ASSERT_TRUE(sol);
  // The target is a variant: text that names an asset arrives as an AssetID, other text such as
  // the link below stays a string. std::get throws if the wrong alternative is held, which fails
  // the test.
  EXPECT_EQ(std::get<AssetID>(*sol), AssetID::native(Network::solana()));

  const std::string link = "https://dexscreener.com/solana/abc";
  auto pasted = HandoffActivity::checkTarget({{"value", link}});
  ASSERT_TRUE(pasted);
  EXPECT_EQ(std::get<std::string>(*pasted), link);

  // An empty value, a number, a missing key and a payload that is not an object must each give no
  // target rather than throw.
  EXPECT_EQ(HandoffActivity::checkTarget({{"value", ""}}), std::nullopt);
  EXPECT_EQ(HandoffActivity::checkTarget({{"value", 3}}), std::nullopt);
  EXPECT_EQ(HandoffActivity::checkTarget({{"kind", "trade"}}), std::nullopt);
  EXPECT_EQ(HandoffActivity::checkTarget(nlohmann::json::array()), std::nullopt);
}

}  // namespace
}  // namespace qx
