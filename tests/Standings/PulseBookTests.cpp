/*
 * Checks the pulse log, which a book holds in memory and keeps in a file of one JSON object a
 * line. Recording drops pulses outside the time window, then appends to the file, or rewrites it
 * when something in it has expired; comparing the file's exact text tells the two apart. Several
 * tests open a second book on the same path to see what was really stored. Others cover failed
 * writes, unreadable files, deletion and two writers on one file.
 */
#include "Standings/PulseBook.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Foundation/Date.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"
#include "support/StoreFiles.h"

namespace qx {
namespace {
namespace pulse_book_tests {  // the file's own names, apart from its folder's in the unity build

namespace fs = std::filesystem;
using Kind = Pulse::Kind;

constexpr Date kNow = 1'750'000'000;  // 2025-06-15
constexpr double kDay = 86'400;

Pulse pulse(Date at, Kind kind = Kind::alive, double value = 1, std::optional<std::string> key = std::nullopt) {
  return {at, kind, value, std::move(key)};
}

using test::fileText;
using test::writeFileText;

// The mask drops the file type bits, leaving permissions such as 0600 to compare. If stat fails,
// the zeroed struct gives 0, so the caller's comparison fails as well.
unsigned mode(const fs::path& item) {
  struct stat info {};
  EXPECT_EQ(::stat(item.c_str(), &info), 0) << item;
  return info.st_mode & 0777;
}

/// A pulse's line in the file: "at" counts seconds since 2001-01-01.
std::string line(Date at, const char* kind, const char* value, const char* key = nullptr) {
  std::ostringstream text;
  // The time is cut to whole seconds and given its .0 as text, so kNow - 10 becomes 771692790.0.
  // Fields stand in alphabetical order, which puts the optional key between at and kind.
  text << R"({"at":)" << static_cast<long long>(at - kReferenceDateOffset) << ".0";
  if (key != nullptr) text << R"(,"key":")" << key << '"';
  text << R"(,"kind":")" << kind << R"(","value":)" << value << "}\n";
  return text.str();
}

TEST(PulseBook, FirstRecordWritesSortedKeyLinesIntoAPrivateFile) {
  test::TempDir dir;
  const auto file = dir / "data/Quarvenix/pulse-v1.jsonl";
  PulseBook book(file);
  // JSON has no form for a value that is not a number. This is the newest pulse of the batch, so
  // it comes last in memory, at index 2.
  const Pulse notANumber = pulse(kNow - 5, Kind::hrv, std::nan(""));
  book.record({pulse(kNow - 10, Kind::look, 1, "base:0xabc"), notANumber, pulse(kNow - 20, Kind::heartRate, 72.5)}, kNow);

  // The look came first in the batch, yet the older heart rate is written first: the first write
  // is in time order.
  EXPECT_EQ(fileText(file), line(kNow - 20, "heartRate", "72.5") + line(kNow - 10, "look", "1.0", "base:0xabc"));
  EXPECT_EQ(mode(file), 0600u);
  EXPECT_EQ(mode(dir / "data/Quarvenix"), 0700u);
  EXPECT_EQ(mode(dir / "data"), 0700u);

  // The reading that is not a number stays in memory for this process only.
  const auto held = book.since(0);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_TRUE(std::isnan(held[2].value));
  const auto reread = PulseBook(file).since(0);
  ASSERT_EQ(reread.size(), 2u);
  EXPECT_EQ(reread[0], pulse(kNow - 20, Kind::heartRate, 72.5));
  EXPECT_EQ(reread[1].key, "base:0xabc");
}

TEST(PulseBook, KeepsOnlyPulsesYoungerThan90DaysAndAtMostAMinuteAhead) {
  struct Case {
    const char* name;
    Date at;
    bool kept;
  };
  // The window is open at its old end and closed at its new one: an age of exactly keep is dropped
  // and one second less is kept, while 60 seconds ahead passes and 61 does not.
  const Case cases[] = {
      {"exactly 90 days old", kNow - PulseBook::keep, false},
      {"just under 90 days old", kNow - PulseBook::keep + 1, true},
      {"60 seconds ahead", kNow + 60, true},
      {"61 seconds ahead", kNow + 61, false},
      {"time not a number", std::nan(""), false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    PulseBook book(dir / "pulse-v1.jsonl");
    book.record({pulse(c.at)}, kNow);
    // Starting from minus infinity leaves since nothing to filter by age, so the count shows what
    // record let in.
    EXPECT_EQ(book.since(-std::numeric_limits<double>::infinity()).size(), c.kept ? 1u : 0u) << c.name;
    // A batch with nothing fresh touches no file.
    EXPECT_EQ(fs::exists(dir / "pulse-v1.jsonl"), c.kept) << c.name;
  }
  test::TempDir dir;
  PulseBook empty(dir / "pulse-v1.jsonl");
  empty.record({}, kNow);
  EXPECT_FALSE(fs::exists(dir / "pulse-v1.jsonl"));
}

TEST(PulseBook, AppendsWhileNothingExpiresAndReadsBackInTimeOrder) {
  test::TempDir dir;
  const auto file = dir / "pulse-v1.jsonl";
  {
    PulseBook book(file);
    book.record({pulse(kNow - 100, Kind::appSwitch, 1), pulse(kNow - 50, Kind::appSwitch, 0)}, kNow);
    const std::string first = fileText(file);
    // Out of order, and one at the same instant as a logged pulse.
    book.record({pulse(kNow - 30, Kind::tabSwitch), pulse(kNow - 100, Kind::look, 1, "solana:Mint"), pulse(kNow - 80)},
                kNow);
    const std::string after = fileText(file);
    // The earlier text must still be there byte for byte, which shows an append and not a rewrite.
    // The assertion ends the test on failure because substr below would throw on a file that had
    // become shorter.
    ASSERT_TRUE(after.starts_with(first)) << after;
    // Appended lines keep the order of the batch (-30, -100, -80); reading the file back puts them
    // in time order.
    EXPECT_EQ(after.substr(first.size()), line(kNow - 30, "tabSwitch", "1.0") + line(kNow - 100, "look", "1.0", "solana:Mint") +
                                              line(kNow - 80, "alive", "1.0"));
  }
  PulseBook reopened(file);
  const auto all = reopened.since(0);
  std::vector<Kind> kinds;
  for (const Pulse& p : all) kinds.push_back(p.kind);
  // Stable: the logged pulse at kNow - 100 stays before the one recorded later.
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::appSwitch, Kind::look, Kind::alive, Kind::appSwitch, Kind::tabSwitch}));
  EXPECT_EQ(reopened.since(kNow - 50).size(), 2u);  // an equal instant is included
  EXPECT_TRUE(reopened.since(kNow).empty());
}

TEST(PulseBook, SkipsLinesThatDoNotReadAndKeepsThemThroughTheNextRewrite) {
  test::TempDir dir;
  const auto file = dir / "pulse-v1.jsonl";
  const std::string expired = line(kNow - PulseBook::keep - 10, "hrv", "41.0");
  const std::string kept = line(kNow - kDay, "restingHeartRate", "55.0");
  const std::string unknownKind = line(kNow - 2 * kDay, "HeartRate", "70.0");
  const std::string noValue = std::string(R"({"at":5,"kind":"alive"})") + "\n";
  // The byte 0xff never occurs in UTF-8, so this line is no valid JSON though its fields look
  // complete.
  const std::string badText = "{\"at\":1,\"kind\":\"look\",\"value\":1,\"key\":\"\xff\"}\n";
  writeFileText(file, expired + "\n" + unknownKind + "not json\n" + noValue + kept + "   \n" + badText);

  PulseBook book(file);
  EXPECT_EQ(book.since(0).size(), 2u);  // the expired pulse stays until a record prunes it
  // The expired hrv pulse is what forces a rewrite here; without one, the record would only append
  // a line.
  book.record({pulse(kNow - 1)}, kNow);
  // A newer version's pulse, a torn line: the rewrite keeps them as they were, ahead of the
  // pulses; only the expired pulse and the blank lines go.
  EXPECT_EQ(fileText(file), unknownKind + "not json\n" + noValue + badText + kept + line(kNow - 1, "alive", "1.0"));
  EXPECT_EQ(book.since(0).size(), 2u);
}

TEST(PulseBook, ReadingsKeptWhileTheFileCouldNotBeWrittenAreWrittenOnceItCan) {
  test::TempDir dir;
  test::blockFolder(dir / "Quarvenix");
  const auto file = dir / "Quarvenix" / "pulse-v1.jsonl";
  PulseBook book(file);
  book.record({pulse(kNow - 10, Kind::hrv, 40)}, kNow);
  EXPECT_EQ(book.since(0).size(), 1u);
  fs::remove(dir / "Quarvenix");
  // The file was never there: its absence is no deletion, and the reading held in memory
  // goes into the first file with the new one.
  book.record({pulse(kNow - 1, Kind::hrv, 43)}, kNow);
  EXPECT_EQ(book.since(0).size(), 2u);
  EXPECT_EQ(fileText(file), line(kNow - 10, "hrv", "40.0") + line(kNow - 1, "hrv", "43.0"));

  // Deleted by another book once it was there: the log goes with it.
  PulseBook other(file);
  other.deleteAll();
  // The book has seen the file by now, so its absence counts as a deletion: the readings 40 and 43
  // are dropped from memory and only 44 is written.
  book.record({pulse(kNow, Kind::hrv, 44)}, kNow);
  EXPECT_EQ(book.since(0).size(), 1u);
  EXPECT_EQ(fileText(file), line(kNow, "hrv", "44.0"));
}

TEST(PulseBook, AFileThatExistsButCannotBeReadIsNeverWrittenOver) {
  test::TempDir dir;
  const auto file = dir / "pulse-v1.jsonl";
  // A pipe exists at the path but is no regular file; opening it for reading in the ordinary way
  // would wait for a writer.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  test::TempDir logs;
  SystemLogMemory system;
  ProblemLog problems(logs / "problems.json", system);
  PulseBook book(file, &problems);

  book.record({pulse(kNow - 10, Kind::hrv, 40)}, kNow);
  book.record({pulse(kNow - 5, Kind::hrv, 42)}, kNow);
  EXPECT_EQ(book.since(0).size(), 2u);  // the log goes on in memory
  EXPECT_TRUE(fs::is_fifo(file));
  ASSERT_EQ(problems.entries().size(), 1u);
  EXPECT_EQ(problems.entries()[0].area, "pulses");

  // The trader's deletion takes the unreadable file away too, and the log starts afresh.
  book.deleteAll();
  EXPECT_FALSE(fs::exists(file));
  book.record({pulse(kNow - 1, Kind::hrv, 43)}, kNow);
  EXPECT_EQ(fileText(file), line(kNow - 1, "hrv", "43.0"));
}

TEST(PulseBook, AFailedWriteIsNotedOnceUntilAWriteGoesThrough) {
  test::TempDir dir;
  test::blockFolder(dir / "Quarvenix");
  const auto file = dir / "Quarvenix" / "pulse-v1.jsonl";
  SystemLogMemory system;
  ProblemLog problems(dir / "problems.json", system);
  PulseBook book(file, &problems);
  book.record({pulse(kNow - 10, Kind::hrv, 40)}, kNow);
  book.record({pulse(kNow - 5, Kind::hrv, 42)}, kNow);
  EXPECT_EQ(test::notedProblems(system, "pulses"), 1u) << "the same failure again is not noted again";
  ASSERT_EQ(problems.entries().size(), 1u);
  EXPECT_NE(problems.entries()[0].message.find("could not be written"), std::string::npos);

  fs::remove(dir / "Quarvenix");
  // This write succeeds and ends the run of failures, so the next failure counts as new: one note
  // before it and one after make two.
  book.record({pulse(kNow - 1, Kind::hrv, 43)}, kNow);
  EXPECT_TRUE(fs::exists(file));
  test::blockFolder(dir / "Quarvenix");
  book.record({pulse(kNow, Kind::hrv, 44)}, kNow);
  EXPECT_EQ(test::notedProblems(system, "pulses"), 2u) << "after a good write a failure is news again";
}

TEST(PulseBook, TwoBooksOrTwoProcessesEachRecordingTwentyPulsesKeepAllForty) {
  {
    test::TempDir dir;
    const auto file = dir / "pulse-v1.jsonl";
    // An expired pulse, so that the first record of each book rewrites the file.
    writeFileText(file, line(kNow - PulseBook::keep - 10, "alive", "1.0"));
    // Both books read the file before either records, so both hold the expired pulse and go for a
    // rewrite. The second must take in what the first has written since, or its rewrite would lose
    // that pulse.
    PulseBook first(file), second(file);
    ASSERT_EQ(first.since(0).size(), 1u);
    ASSERT_EQ(second.since(0).size(), 1u);
    for (int i = 0; i < 20; ++i) {
      first.record({pulse(kNow - 100 + i, Kind::hrv, 40 + i)}, kNow);
      second.record({pulse(kNow - 100 + i, Kind::heartRate, 60 + i)}, kNow);
    }
    EXPECT_EQ(PulseBook(file).since(0).size(), 40u);
    // The first book's last record comes before the second's twentieth, so it holds 20 of its own
    // and 19 of the other's.
    EXPECT_EQ(first.since(0).size(), 39u) << "a book sees what the other wrote up to its own last record";
  }
  test::TempDir dir;
  const auto file = dir / "pulse-v1.jsonl";
  writeFileText(file, line(kNow - PulseBook::keep - 10, "alive", "1.0"));
  // Separate processes share no memory, so a guard inside one process would not be enough to keep
  // all forty.
  const bool ran = test::inProcesses(2, [&file](int writer) {
    PulseBook book(file);
    for (int i = 0; i < 20; ++i) book.record({pulse(kNow - 100 + i, writer == 0 ? Kind::hrv : Kind::heartRate, i)}, kNow);
  });
  ASSERT_TRUE(ran);
  EXPECT_EQ(PulseBook(file).since(0).size(), 40u);
}

TEST(PulseBook, AnAppendAfterATornLineStartsOnAFreshLine) {
  test::TempDir dir;
  const auto file = dir / "pulse-v1.jsonl";
  const std::string whole = line(kNow - 60, "heartRate", "80.0");
  writeFileText(file, whole + R"({"at":7715)");

  PulseBook book(file);
  book.record({pulse(kNow - 1, Kind::heartRate, 81)}, kNow);
  // Without the added newline the new pulse would be joined to the torn text and neither would
  // parse. The torn part itself stays.
  EXPECT_EQ(fileText(file), whole + R"({"at":7715)" + "\n" + line(kNow - 1, "heartRate", "81.0"));
  const auto reread = PulseBook(file).since(0);
  ASSERT_EQ(reread.size(), 2u);
  EXPECT_EQ(reread[1].value, 81);
}

TEST(PulseBook, AppendingTightensAFileOthersCouldRead) {
  test::TempDir dir;
  const auto file = dir / "pulse-v1.jsonl";
  writeFileText(file, line(kNow - 60, "alive", "1.0"));
  // Nothing in the file has expired, so the record appends; the mode has to be tightened on that
  // path too, not only when a file is first made.
  fs::permissions(file, fs::perms(0644));
  PulseBook book(file);
  book.record({pulse(kNow - 1)}, kNow);
  EXPECT_EQ(mode(file), 0600u);
  EXPECT_EQ(book.since(0).size(), 2u);
}

TEST(PulseBook, DeleteAllEmptiesTheLogAndRemovesTheFile) {
  test::TempDir dir;
  const auto file = dir / "pulse-v1.jsonl";
  PulseBook book(file);
  book.record({pulse(kNow - 10)}, kNow);
  book.deleteAll();
  EXPECT_FALSE(fs::exists(file));
  // Not read again in this process, even when something puts a file back.
  writeFileText(file, line(kNow - 5, "alive", "1.0"));
  EXPECT_TRUE(book.since(0).empty());

  test::TempDir other;
  PulseBook never(other / "pulse-v1.jsonl");
  never.deleteAll();
  // Deleting from a book that never recorded must leave nothing behind, not even an empty file or
  // a lock.
  EXPECT_TRUE(fs::is_empty(other.path()));
  EXPECT_TRUE(never.since(0).empty());
}

TEST(PulseBook, WithoutALocationTheLogLivesInMemory) {
  PulseBook book(std::nullopt);
  book.record({pulse(kNow - 10), pulse(kNow - 20, Kind::look, 1, "base:0x1")}, kNow);
  const auto all = book.since(0);
  ASSERT_EQ(all.size(), 2u);
  // Time order holds without a file too: the look is 10 seconds older and comes first though it
  // was given second.
  EXPECT_EQ(all[0].kind, Kind::look);
  book.deleteAll();
  EXPECT_TRUE(book.since(0).empty());
}

}  // namespace pulse_book_tests
}  // namespace
}  // namespace qx
