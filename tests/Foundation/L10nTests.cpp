/*
 * Checks how localised text is formatted, looked up and loaded. The lookup test swaps the
 * catalogue that L10n reads through l10n::install, so it clears it before and after. The bundle
 * test writes real files into a temporary directory and follows the path of a start-up: findBundle
 * picks the directory, languagesFor turns a locale name into candidates, and loadCatalog reads the
 * first that has a file.
 */
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/L10n.h"
#include "support/Fakes.h"

namespace qx {
namespace {

// Creates the parent directories first, since opening an ofstream creates a file but no directory.
// The temporary stream closes at the end of its statement, so the text can be read back at once.
void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(L10nFormat, PlaceholdersTable) {
  struct Row {
    std::string filled;
    std::string expected;
  };
  // Numbered placeholders count values from 1: with {3, 7}, %2$lld takes 7 and %1$lld takes 3.
  const std::vector<Row> rows = {
      {l10n::format("Reading %@ on %@", {"0xab", std::string("Base")}), "Reading 0xab on Base"},
      {l10n::format("%lld transactions left unread", {1250}), "1250 transactions left unread"},
      {l10n::format("%lld", {-42}), "-42"},
      {l10n::format("%2$@ before %1$@", {"0xab", "Base"}), "Base before 0xab"},
      {l10n::format("%2$lld of %1$lld", {3, 7}), "7 of 3"},
      {l10n::format("100%% read", {}), "100% read"},
      {l10n::format("%@, %@, %@", {"0xab", "Base"}), "0xab, Base, %@"},  // a missing value leaves its placeholder
      {l10n::format("%.1f seconds", {1250}), "1250.0 seconds"},
      {l10n::format("%.2f of %lld", {2.345, 7LL}), "2.35 of 7"},
      {l10n::format("%@ days", {2.5}), "2.5 days"},
      {l10n::format("ends with %", {"x"}), "ends with %"},
      {l10n::format("%q odd", {"x"}), "%q odd"},
      // Outside text in a value is never read as a format.
      {l10n::format("Token %@", {"%@%lld%n"}), "Token %@%lld%n"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.filled, row.expected);
}

TEST(L10nLookup, EnglishKeyWithoutCatalogueAndTranslationWithOne) {
  l10n::install(nullptr);
  EXPECT_EQ(L10n("Reading %@ on %@", {"0xab", "Base"}), "Reading 0xab on Base");
  EXPECT_EQ(L10n("No wallets yet"), "No wallets yet");

  l10n::install(std::make_shared<const L10nCatalog>(std::map<std::string, std::string, std::less<>>{
      {"Reading %@ on %@", "Lese %2$@: %1$@"}}));
  EXPECT_EQ(L10n("Reading %@ on %@", {"0xab", "Base"}), "Lese Base: 0xab");
  EXPECT_EQ(L10n("No wallets yet"), "No wallets yet");  // untranslated text falls back to English
  // The installed catalogue outlives the test body, so later lookups would still see it.
  l10n::install(nullptr);
}

TEST(L10nBundle, FoundInTheFirstCandidateAndLanguageFallsBack) {
  test::TempDir dir;
  auto first = dir / "first";
  auto second = dir / "second";
  // This candidate exists but holds no bundle, so the search must go on to the next one.
  std::filesystem::create_directories(first);
  write(second / std::string(l10n::kBundleName) / "pt.json", R"({"Hello %@":"Ol\u00e1 %@","skip":3})");
  auto bundle = l10n::findBundle({dir / "absent", first, second});
  ASSERT_TRUE(bundle);
  EXPECT_EQ(*bundle, second / std::string(l10n::kBundleName));
  EXPECT_EQ(l10n::findBundle({first}), std::nullopt);

  // There is no pt_BR.json, so the lookup falls through to pt.json.
  auto catalog = l10n::loadCatalog(*bundle, l10n::languagesFor("pt_BR.UTF-8"));
  EXPECT_EQ(catalog.lookup("Hello %@"), "Ol\u00e1 %@");
  EXPECT_EQ(catalog.lookup("skip"), std::nullopt);
  EXPECT_TRUE(l10n::loadCatalog(*bundle, l10n::languagesFor("de_DE.UTF-8")).empty());

  // A file that does not parse gives an empty catalogue, not an exception.
  write(*bundle / "fr.json", "not json");
  EXPECT_TRUE(l10n::loadCatalog(*bundle, {"fr"}).empty());
}

TEST(L10nBundle, LanguagesOfLocaleNames) {
  // The encoding and modifier are cut off, and the regional form comes before the plain language.
  EXPECT_EQ(l10n::languagesFor("pt_BR.UTF-8@euro"), (std::vector<std::string>{"pt_BR", "pt"}));
  EXPECT_EQ(l10n::languagesFor("de"), (std::vector<std::string>{"de"}));
  EXPECT_TRUE(l10n::languagesFor("C.UTF-8").empty());
  EXPECT_TRUE(l10n::languagesFor("POSIX").empty());
  EXPECT_TRUE(l10n::languagesFor("").empty());
  // A language names a file in the bundle, so text with path separators yields none.
  EXPECT_TRUE(l10n::languagesFor("../../etc/x").empty());
}

}  // namespace
}  // namespace qx
