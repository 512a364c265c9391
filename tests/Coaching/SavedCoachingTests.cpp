/*
 * Saves a coaching answer to disk and reads it back, checking where the file goes, what it holds
 * and when loading gives nothing. The file is found by wallet set, ledger policy, advisor and
 * folder, so save, load and fileURL meet only when given matching values. wallets() and answer()
 * supply the same starting data throughout, and the tests that touch the disk do so in a TempDir
 * of their own. Neither direction reports an error: a failed load is nullopt and a failed save is
 * silent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Coaching/SavedCoaching.h"
#include "Trades/ReviewMarks.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace saved_coaching_tests {

using Json = nlohmann::json;
using test::TempDir;
using test::fileText;
using test::writeFileText;

std::vector<Wallet> wallets() {
  // Base is listed before Ethereum on purpose to show that the key, which reads "ethereum+base",
  // does not follow the order given here.
  return {*Wallet::create("0x1111111111111111111111111111111111111111", "main", {Network::base(), Network::ethereum()})};
}

// One leak has no cost and the other has 812.5, so a round trip covers both forms of the optional.
// The date is in whole seconds because a fraction would be lost and the loaded answer would no
// longer compare equal.
SavedCoaching answer(Advisor advisor = Advisor::local) {
  SavedCoaching saved;
  saved.coaching.headline = "H";
  saved.coaching.summary = "S";
  saved.coaching.leaks = {{"Fees", "Fees ate 9%.", std::nullopt}, {"Chasing", "Bought after +40%.", 812.5}};
  saved.coaching.experiment = "E";
  saved.advisor = advisor;
  saved.by = "Local · Qwen3.8-27B-8bit";
  saved.date = 1'738'314'300;  // 2025-01-31T09:05:00Z
  saved.closedTrades = 42;
  return saved;
}

TEST(SavedCoachingTests, TheFileNameIsTheDigestOfTheWalletSetAndAdvisor) {
  EXPECT_EQ(ReviewKey::of(wallets(), {}), "0x1111111111111111111111111111111111111111:ethereum+base");
  // sha256("0x1111…1111:ethereum+base|local"), its first 12 bytes.
  EXPECT_EQ(SavedCoaching::fileName(ReviewKey::of(wallets(), {}), Advisor::local), "a8a51335d21116969b91853f.json");
  EXPECT_EQ(SavedCoaching::fileName("", Advisor::rules), "f3471eb8321ee8e3d298b61e.json");
  EXPECT_EQ(SavedCoaching::folder(test::environmentOf({{"XDG_DATA_HOME", "/data"}})), "/data/Quarvenix/feedback");
  EXPECT_EQ(SavedCoaching::fileURL(wallets(), {}, Advisor::local, std::nullopt), std::nullopt);
}

TEST(SavedCoachingTests, EachAdvisorAndNativeChoiceHasItsOwnFile) {
  TempDir folder;
  const auto saved = answer();
  saved.save(wallets(), {}, folder.path());

  EXPECT_EQ(SavedCoaching::load(wallets(), {}, Advisor::local, folder.path()), saved);
  EXPECT_EQ(SavedCoaching::load(wallets(), {}, Advisor::claudeCode, folder.path()), std::nullopt);
  LedgerPolicy native;
  native.nativeIsPosition = true;
  // The native choice is part of the key, so an answer saved under the default policy is not found
  // under this one.
  EXPECT_EQ(SavedCoaching::load(wallets(), native, Advisor::local, folder.path()), std::nullopt);
  LedgerPolicy leftOut;
  leftOut.leftOut = {AssetID::token(Network::base(), "0x2222222222222222222222222222222222222222")};
  // Tokens left out are not part of the key: the policy differs, yet the same file is found.
  EXPECT_EQ(SavedCoaching::load(wallets(), leftOut, Advisor::local, folder.path()), saved);

  // Compact, the date in whole seconds, a leak without a cost written without one.
  const auto text = fileText(*SavedCoaching::fileURL(wallets(), {}, Advisor::local, folder.path()));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const auto json = Json::parse(text);
  EXPECT_EQ(json.at("date"), "2025-01-31T09:05:00Z");
  EXPECT_EQ(json.at("advisor"), "local");
  EXPECT_FALSE(json.at("coaching").at("leaks")[0].contains("cost_usd"));
  EXPECT_EQ(json.size(), 5U);

  // A fraction of a second does not survive; a new answer replaces the old.
  auto later = answer();
  // The .75 is cut, not rounded: the loaded date is 60 seconds on, where rounding would give 61.
  later.date += 60.75;
  later.closedTrades = 43;
  later.save(wallets(), {}, folder.path());
  const auto loaded = SavedCoaching::load(wallets(), {}, Advisor::local, folder.path());
  ASSERT_TRUE(loaded);
  EXPECT_NE(*loaded, later);
  EXPECT_EQ(loaded->date, answer().date + 60);
  EXPECT_EQ(loaded->closedTrades, 43);
}

TEST(SavedCoachingTests, AFileThatIsNotASavedAnswerLoadsAsNone) {
  TempDir folder;
  const auto file = *SavedCoaching::fileURL(wallets(), {}, Advisor::local, folder.path());
  const Json good = answer();
  std::vector<std::pair<std::string, std::string>> cases;
  // Each altered case changes one entry of an otherwise good answer, so a refusal can only come
  // from that entry.
  auto without = good;
  without.erase("closedTrades");
  cases.emplace_back("no closedTrades", without.dump());
  auto fraction = good;
  fraction["date"] = "2025-01-31T09:05:00.5Z";
  cases.emplace_back("fractional date", fraction.dump());
  auto number = good;
  number["date"] = 759'000'000;
  cases.emplace_back("date as a number", number.dump());
  auto advisor = good;
  // Advisor names match by exact case; the written form is "local".
  advisor["advisor"] = "Local";
  cases.emplace_back("unknown advisor", advisor.dump());
  cases.emplace_back("truncated", good.dump().substr(0, 40));
  cases.emplace_back("not an object", "[]");
  for (const auto& [name, text] : cases) {
    writeFileText(file, text);
    EXPECT_EQ(SavedCoaching::load(wallets(), {}, Advisor::local, folder.path()), std::nullopt) << name;
  }
  // The unaltered answer loads from the same path, which shows that the refusals above come from
  // the contents and not from the location.
  writeFileText(file, good.dump());
  EXPECT_TRUE(SavedCoaching::load(wallets(), {}, Advisor::local, folder.path()));
}

TEST(SavedCoachingTests, SavingWhereNoFileCanBeWrittenIsSilent) {
  TempDir folder;
  // A regular file takes the place of a parent directory, so the folder below it cannot be
  // created.
  writeFileText(folder / "plain", "a file where the folder would go");
  const auto blocked = folder / "plain" / "feedback";
  EXPECT_NO_THROW(answer().save(wallets(), {}, blocked));
  EXPECT_EQ(SavedCoaching::load(wallets(), {}, Advisor::local, blocked), std::nullopt);
  EXPECT_NO_THROW(answer().save(wallets(), {}, std::nullopt));
  EXPECT_EQ(SavedCoaching::load(wallets(), {}, Advisor::local, std::nullopt), std::nullopt);

  // The earlier file stays whole when a later answer cannot be written.
  const auto kept = folder / "kept";
  answer().save(wallets(), {}, kept);
  auto unwritable = answer();
  // JSON has no notation for NaN, which is what makes this answer unwritable.
  unwritable.coaching.leaks[0].costUSD = std::numeric_limits<double>::quiet_NaN();
  unwritable.save(wallets(), {}, kept);
  EXPECT_EQ(SavedCoaching::load(wallets(), {}, Advisor::local, kept), answer());
}

}  // namespace saved_coaching_tests
}  // namespace
}  // namespace qx
