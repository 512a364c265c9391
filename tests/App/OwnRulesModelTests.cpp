// The own rules file in the central model: the watch and its quiet time over a real folder,
// saving and moving the file, the test of the written rules and its first-seen dates, the
// drafts, and the rule books.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "App/ModelHarness.h"
#include "Model/ModelGround.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/UndoManager.h"
#include "Rules/BuiltInRuleText.h"

namespace qx::app {
namespace {
namespace own_rules_model_tests {

constexpr std::string_view kRule = "rule Revenge wait\n  when buy and since.loss < 20m\n  then skip\n";
constexpr std::string_view kOther = "rule Late night\n  when buy and hour >= 23\n  then size max $50\n";

// Truncates and rewrites in place, so a file that exists keeps its inode and its mode. The stream
// is a temporary, closed at the end of the statement, so the text has left its buffer when this
// returns.
void put(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

/// What an outside editor does on save: a new file renamed over the old one.
void replaceByRename(const std::filesystem::path& path, std::string_view text) {
  // The temporary file lies in the same folder, so the rename stays on one file system and swaps
  // the file in one step, under a new inode.
  const auto temp = path.parent_path() / ".rules.txt.swp";
  put(temp, text);
  std::filesystem::rename(temp, path);
}

class OwnRulesModel : public ModelHarness {
 protected:
  // Read from the model at each call, so it follows setRulesFolder. A test that needs the earlier
  // folder after a change has to copy it first.
  std::filesystem::path folder() const { return *ownRulesOf(*model).rulesFolder; }
  /// Runs the event loop for `seconds`.
  void pump(double seconds) {
    // Unlike a sleep, this lets watch events and timers be delivered while time passes. The limit
    // is one second beyond the end, so the clock condition ends the wait and not the limit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    MainQueue::runUntil([&] { return std::chrono::steady_clock::now() >= end; }, seconds + 1);
  }
  /// Runs the event loop until `rulesText` reads `text` (at most 3 s).
  bool reloadsTo(std::string_view text) {
    // Compares the text only. A text that is already loaded would pass without a reload, so
    // successive calls in a test must wait for different texts.
    return MainQueue::runUntil([&] { return *ownRulesOf(*model).rulesText == text; }, 3);
  }
  // Assigning the review sets off a test of the written rules, so a test that cares about the
  // first result puts its rules text in place before calling this.
  void withReview() {
    Review review = complete();
    groundOf(*model).review = std::make_shared<const Review>(review);
  }
};

TEST_F(OwnRulesModel, OutsideSavesByRenameAndByWritingReloadOnceAfterTheQuietTime) {
  AppModel& m = build();
  EXPECT_EQ(ownRulesOf(m).rulesWatched(), 1u) << "no file yet: only the folder is watched";
  const auto file = folder() / "rules.txt";
  put(file, "rule first");
  ASSERT_TRUE(reloadsTo("rule first")) << "the folder's watch sees the file made";
  EXPECT_EQ(ownRulesOf(m).rulesWatched(), 2u) << "the file is watched once it exists";

  // Three writes 0.1 s apart: one reload, after the last.
  const auto before = ownRulesOf(m).rulesText.notifications();
  for (const std::string& text : {std::string("rule a"), std::string("rule b"), std::string(kRule)}) {
    put(file, text);
    pump(0.1);
  }
  // About 0.3 s have passed since the first write but only 0.1 s since the last, so the quiet time
  // must start again with each write. An early reload of "rule a" would slip past this check, but
  // the count below would then be too high.
  EXPECT_NE(*ownRulesOf(m).rulesText, kRule) << "still inside the quiet time";
  ASSERT_TRUE(reloadsTo(kRule));
  // Gives a surplus reload time to arrive; counting straight away could miss it.
  pump(0.5);
  EXPECT_EQ(ownRulesOf(m).rulesText.notifications(), before + 1);

  // A save by rename is seen, and the new file is watched: a second save in place is seen too.
  replaceByRename(file, kOther);
  ASSERT_TRUE(reloadsTo(kOther));
  pump(0.1);
  // Writing in place adds and renames nothing in the folder, so this exercises the watch on the
  // file itself, which must have moved to the inode the rename brought in.
  put(file, kRule);
  ASSERT_TRUE(reloadsTo(kRule));
}

TEST_F(OwnRulesModel, ADeletedFileOrFolderReadsEmptyAndIsWatchedAgainWhenMade) {
  AppModel& m = build();
  const auto file = folder() / "rules.txt";
  put(file, kRule);
  ASSERT_TRUE(reloadsTo(kRule));

  std::filesystem::remove(file);
  ASSERT_TRUE(reloadsTo(""));
  EXPECT_EQ(ownRulesOf(m).rulesWatched(), 1u);
  put(file, kOther);
  ASSERT_TRUE(reloadsTo(kOther)) << "the folder's watch sees the file made again";

  // The whole folder goes: one reload, which makes the folder again and watches it.
  const auto before = ownRulesOf(m).rulesText.notifications();
  std::filesystem::remove_all(folder());
  ASSERT_TRUE(reloadsTo(""));
  // Removing the tree deletes the file and then the folder, and the model makes the folder again.
  // The wait lets all of these changes come through before the count shows that they led to one
  // notification.
  pump(0.5);
  EXPECT_EQ(ownRulesOf(m).rulesText.notifications(), before + 1);
  // Has to come before the next put, which creates missing folders itself and would hide a folder
  // the model had not made.
  EXPECT_TRUE(std::filesystem::is_directory(folder()));
  put(file, kRule);
  EXPECT_TRUE(reloadsTo(kRule));
}

TEST_F(OwnRulesModel, SavingKeepsTheFilesModeAndTestsOnlyAChangedText) {
  AppModel& m = build();
  withReview();
  settle();
  const auto file = folder() / "rules.txt";
  put(file, "old");
  ::chmod(file.c_str(), 0640);

  int tests = 0;
  const auto watch = ownRulesOf(m).ownRules.subscribe([&] { ++tests; });
  ownRulesOf(m).saveRules(std::string(kRule));
  EXPECT_EQ(*ownRulesOf(m).rulesText, kRule);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions. 0640 differs from the 0644 a new
  // file gets under the common umask 022, so a save that replaced the file without carrying its
  // mode over would show here.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the trader's mode of the file stays";
  settle();
  ASSERT_TRUE(*ownRulesOf(m).ownRules);
  EXPECT_EQ((*ownRulesOf(m).ownRules)->file.rules.size(), 1u);

  // The same text again is written but tests nothing.
  const auto notified = ownRulesOf(m).ownRules.notifications();
  // The event loop does not run between this write and the save, so rulesText is still kRule when
  // the same text is saved, although the file on disk differs.
  put(file, "changed outside");
  ownRulesOf(m).saveRules(std::string(kRule));
  settle();
  EXPECT_EQ(ownRulesOf(m).ownRules.notifications(), notified);
}

TEST_F(OwnRulesModel, AFailedSaveThrowsAndLeavesTheTextAsItWas) {
  AppModel& m = build();
  const auto file = folder() / "rules.txt";
  put(file, kRule);
  ASSERT_TRUE(reloadsTo(kRule));
  // A folder that cannot be made: a plain file stands on its way.
  put(folders_ / "plain", "");
  const auto original = folder();
  EXPECT_THROW(ownRulesOf(m).setRulesFolder(folders_ / "plain" / "elsewhere"), FileError) << "the copy fails";
  EXPECT_EQ(*ownRulesOf(m).rulesFolder, original);
  // Assigned directly, because setRulesFolder has just refused such a place. This puts the model
  // on a folder where the save itself must fail.
  ownRulesOf(m).rulesFolder = folders_ / "plain" / "rules";
  EXPECT_THROW(ownRulesOf(m).saveRules(std::string(kOther)), FileError);
  // The save was given kOther, so the text in memory may change only once the write has succeeded.
  EXPECT_EQ(*ownRulesOf(m).rulesText, kRule);
}

TEST_F(OwnRulesModel, ChoosingAFolderCopiesTheFileIntoAnEmptyOneAndKeepsAFileThereAlready) {
  AppModel& m = build();
  put(folder() / "rules.txt", kRule);
  ASSERT_TRUE(reloadsTo(kRule));

  const auto empty = folders_ / "repo";
  std::filesystem::create_directories(empty);
  ownRulesOf(m).setRulesFolder(empty);
  EXPECT_EQ(*ownRulesOf(m).rulesFolder, empty);
  EXPECT_EQ(*ownRulesOf(m).rulesText, kRule);
  std::ifstream copied(empty / "rules.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), kRule);
  auto bookmark = SavedState(*defaults).rulesBookmark();
  ASSERT_TRUE(bookmark);
  // In this setup the bookmark's bytes are simply the folder's path.
  EXPECT_EQ(std::string(bookmark->begin(), bookmark->end()), empty.string());

  const auto other = folders_ / "other";
  put(other / "rules.txt", kOther);
  ownRulesOf(m).setRulesFolder(other);
  EXPECT_EQ(*ownRulesOf(m).rulesText, kOther) << "the chosen folder's own file wins";
  // The new folder is the watched one.
  put(other / "rules.txt", kRule);
  EXPECT_TRUE(reloadsTo(kRule));
}

TEST_F(OwnRulesModel, TheNewestTestWinsWhenAnOlderOneEndsLast) {
  Gate first;
  // Atomic because the evaluation runs beside this thread: the first call blocks at the gate while
  // the test goes on to start the second.
  std::atomic<int> calls{0};
  AppSetup made = setup();
  made.evaluateOwnRules = [&](const RuleFile& file, const std::vector<RoundTrip>&, const std::map<std::string, Date>&,
                              const Trust::SkippedLookup&, const Calendar&, Date) {
    // fetch_add returns the count before adding, so only the first call sees 0 and waits; later
    // calls run straight through.
    if (calls.fetch_add(1) == 0) first.pass({});
    OwnRules result;
    result.file = file;
    return result;
  };
  build(made);
  AppModel& m = *model;
  ownRulesOf(m).rulesText = std::string(kRule);
  withReview();  // the first test, held at the gate
  // The first evaluation must have taken its number before the second starts. Otherwise the newer
  // test could be the one held at the gate, and the order under test would be reversed.
  until([&] { return calls == 1; });
  ownRulesOf(m).rulesText = std::string(kOther);
  ownRulesOf(m).testOwnRules();  // the second, which ends at once
  until([&] { return *ownRulesOf(m).ownRules != nullptr; });
  EXPECT_EQ((*ownRulesOf(m).ownRules)->file, RuleFile::read(kOther));
  first.open();
  settle();
  EXPECT_EQ((*ownRulesOf(m).ownRules)->file, RuleFile::read(kOther)) << "the older result is dropped";
  // The dropped evaluation has to have ended as well, since the evaluator refers to the gate and
  // the counter, which are locals of this test.
  EXPECT_EQ(followUps().running(), 0u);
}

TEST_F(OwnRulesModel, FirstSeenDatesFollowTheRuleTextsAndStayWhileTheFileHasProblems) {
  AppModel& m = build();
  put(folder() / "rules.txt", std::string(kRule) + "\n" + std::string(kOther));
  ASSERT_TRUE(reloadsTo(std::string(kRule) + "\n" + std::string(kOther)));
  withReview();
  settle();
  const auto seen = SavedState(*defaults).ownRuleSeen();
  ASSERT_EQ(seen.size(), 2u);

  // A problem in the file keeps every date, even of a rule no longer there.
  clock.advance(600);
  ownRulesOf(m).rulesText = std::string(kRule) + "\nrule Broken\n  when buy and\n";
  ownRulesOf(m).testOwnRules();
  settle();
  EXPECT_EQ(SavedState(*defaults).ownRuleSeen(), seen);

  // Read whole again: the gone rule loses its date, an edited one gets a new date.
  const std::string edited = "rule Revenge wait\n  when buy and since.loss < 30m\n  then skip\n";
  ownRulesOf(m).rulesText = edited;
  ownRulesOf(m).testOwnRules();
  settle();
  const auto now = SavedState(*defaults).ownRuleSeen();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now.begin()->second, kNow + 600);
}

TEST_F(OwnRulesModel, DraftsOfTheSampleStayInMemoryAndNeverMixWithTheTradersOwn) {
  AppModel& m = build();
  ownRulesOf(m).setRulesDraft(RulesDraft{"mine", "base"});
  ownRulesOf(m).setBookDraft(RulesDraft{"book text", "b"}, "Calm");
  EXPECT_TRUE(defaults->contains("bookDrafts"));

  // The sample's wallets switch the drafts to a separate set in memory. The trader's stored draft
  // is hidden, not removed, and returns below when a wallet of their own is set again.
  groundOf(m).wallets = Sample::wallets();
  EXPECT_EQ(ownRulesOf(m).rulesDraft(), std::nullopt);
  ownRulesOf(m).setRulesDraft(RulesDraft{"sample", "s"});
  ownRulesOf(m).setBookDraft(RulesDraft{"sample book", "s"}, "Quick profit");
  EXPECT_EQ(SavedState(*defaults).rulesDraft(), (RulesDraft{"mine", "base"})) << "the settings are untouched";
  EXPECT_EQ(ownRulesOf(m).bookDraft("Calm"), std::nullopt);

  groundOf(m).wallets = std::vector<Wallet>{wallet(kAddress)};
  EXPECT_EQ(ownRulesOf(m).rulesDraft(), (RulesDraft{"mine", "base"}));
  ownRulesOf(m).setBookDraft(std::nullopt, "Calm");
  EXPECT_FALSE(defaults->contains("bookDrafts")) << "removing the last book draft removes the key";
  ownRulesOf(m).setRulesDraft(std::nullopt);
  EXPECT_FALSE(defaults->contains("rulesDraft"));
  // A draft is stored under two keys, its text and the base it started from, and removing it must
  // clear both.
  EXPECT_FALSE(defaults->contains("rulesDraftBase"));
}

TEST_F(OwnRulesModel, BooksListTheFirstThreeInTheFileManagersOrder) {
  AppModel& m = build();
  const auto books = folder() / "books";
  // Written out of order and one more than the limit, so both the sorting and the cut after three
  // are visible. Each file holds its own name as text.
  for (const char* name : {"d", "b", "a", "c"}) put(books / (std::string(name) + ".txt"), name);
  put(books / "e.TXT", "capital extension");
  put(books / "f.md", "another extension");
  put(books / ".hidden.txt", "hidden");
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& book : ownRulesOf(m).books()) out.push_back(book.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ownRulesOf(m).books().front().text, "a");

  // Mode 0 does not keep root from reading, so this check makes sense only for other users. The
  // first three are picked before they are read: a, b and c are chosen, b drops out, and d does
  // not move up.
  if (::geteuid() != 0) {
    ::chmod((books / "b.txt").c_str(), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"})) << "an unreadable book makes no room for d";
  }

  std::filesystem::remove_all(books);
  put(books / "Book 10.txt", "");
  put(books / "Book 9.txt", "");
  // Numbers in names compare by value. A plain character comparison would put "Book 10" first,
  // since '1' sorts before '9'.
  EXPECT_EQ(names(), (std::vector<std::string>{"Book 9", "Book 10"}));

  groundOf(m).wallets = Sample::wallets();
  ASSERT_EQ(ownRulesOf(m).books().size(), 1u);
  EXPECT_EQ(ownRulesOf(m).books().front().name, "Quick profit");
}

TEST_F(OwnRulesModel, ANewBookTakesTheFirstFreeNumberAndNamesThatLeadOutAreRefused) {
  AppModel& m = build();
  ownRulesOf(m).saveBook("Calm", "one");
  EXPECT_EQ(ownRulesOf(m).newBook("Calm 2", "two"), "Calm 2");
  // "Calm" and "Calm 2" both exist by now, so the count moves on to 3. The call before got its
  // name unchanged because it was still free.
  EXPECT_EQ(ownRulesOf(m).newBook("Calm", "three"), "Calm 3");
  std::ifstream written(ownRulesOf(m).bookURL("Calm 3"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "three");
  EXPECT_EQ(ownRulesOf(m).bookURL("Calm"), folder() / "books" / "Calm.txt");

  // The explicit length of 5 keeps the zero byte inside the name; without it the string would end
  // at "nul", an ordinary name.
  for (const std::string& name : std::vector<std::string>{"../escape", "a/b", ".", "..", ".hidden", std::string("nul\0x", 5), ""}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ownRulesOf(m).newBook(name, "x"), FileError);
    EXPECT_THROW(ownRulesOf(m).saveBook(name, "x"), FileError);
  }
  // This is where "../escape" would land when resolved from the books folder.
  EXPECT_FALSE(std::filesystem::exists(folder() / "escape.txt"));

  groundOf(m).wallets = Sample::wallets();
  // Calm.txt exists on disk, yet the name comes back without a number, so names in the sample are
  // not checked against the trader's folder.
  EXPECT_EQ(ownRulesOf(m).newBook("Calm", "sample"), "Calm") << "the sample writes nothing";
  ownRulesOf(m).saveBook("Calm", "sample");
  groundOf(m).wallets = std::vector<Wallet>{wallet(kAddress)};
  std::ifstream kept(ownRulesOf(m).bookURL("Calm"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "one");
}

TEST_F(OwnRulesModel, UsingABookKeepsRulesOfTheSameTextAndAdoptsTheRestAtAWholeSecond) {
  AppModel& m = build();
  auto undo = std::make_shared<UndoManager>();
  undoOf(m).undoManager = undo;
  // The fraction is above one half on purpose: cutting gives kNow, while rounding would give kNow
  // + 1.
  clock.set(kNow + 0.75);
  // A built-in rule whose rule-language text the book repeats, and one the book leaves out.
  const RuleSpec stop{RuleSpec::PriceStop{0.15}};
  const auto stopText = BuiltInRuleText::programText(stop, std::nullopt);
  ASSERT_TRUE(stopText);
  Experiment trial;
  auto kept = AdoptedRule::make("pricestop", stop, std::nullopt, "Price stop", {}, kNow - 86'400);
  kept.experiment = trial;
  const auto dropped = AdoptedRule::make("cooldown", RuleSpec{RuleSpec::Cooldown{1800}}, std::nullopt, "Cooldown", {},
                                         kNow - 86'400);
  rulesOf(m).adopted = std::vector<AdoptedRule>{kept, dropped};

  // Four entries lead to two adopted rules: the price stop matches the one in use, the two copies
  // of kRule count once, and the rule with a problem is skipped. The cooldown is not in the book
  // and leaves the list.
  const std::string book = *stopText + "\n\n" + std::string(kRule) + "\n" + std::string(kRule) + "\nrule Bad\n  then\n";
  ownRulesOf(m).useBook(book, "Calm");
  ASSERT_EQ(rulesOf(m).adopted->size(), 2u);
  EXPECT_EQ(rulesOf(m).adopted->at(0), kept) << "same text: kept with its time and trial";
  const AdoptedRule& added = rulesOf(m).adopted->at(1);
  EXPECT_EQ(added.name, "Revenge wait");
  EXPECT_EQ(added.adoptedAt, kNow) << "cut to the whole second";
  ASSERT_TRUE(*undoOf(m).toast);
  EXPECT_EQ((*undoOf(m).toast)->text, "Book Calm in use");

  // Again later: nothing changes, the time stays.
  clock.advance(100);
  // Cleared so that the toast of the first use cannot be taken for a new one.
  undoOf(m).toast = std::nullopt;
  ownRulesOf(m).useBook(book, "Calm");
  EXPECT_EQ(rulesOf(m).adopted->at(1).adoptedAt, kNow);
  EXPECT_FALSE(*undoOf(m).toast) << "no change, no toast";

  // A book of nothing but problems empties the list, as one undoable change.
  ownRulesOf(m).useBook("rule Bad\n  then\n", "Empty");
  EXPECT_TRUE(rulesOf(m).adopted->empty());
  undo->undo();
  // A single undo brings both rules back, so emptying the list was recorded as one step.
  EXPECT_EQ(rulesOf(m).adopted->size(), 2u);
}

}  // namespace own_rules_model_tests
}  // namespace
}  // namespace qx::app
