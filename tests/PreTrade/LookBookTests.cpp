/*
 * Checks how LookBook stores, folds, prices, expires and shares looks, both in memory and in a
 * file with one JSON line per look. The tests put looks in through `record`, `merge` and `price`,
 * then compare what `all` returns with the text on disk and the notes in the problem log. Writes
 * take their time from the fake clock, while `all` takes it as an argument, so a test can move one
 * without the other. Two books on the same path share nothing but the file, so opening another one
 * shows what really reached the disk.
 */
#include "PreTrade/LookBook.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"
#include "support/StoreFiles.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using Source = Look::Source;

constexpr Date kTen = 1'749'981'600;  // 2025-06-15 10:00:00 UTC
constexpr double kMinute = 60;

// Built on first use, so the token does not depend on the order in which static objects of other
// source files are set up.
const AssetID& tokenT() {
  static const AssetID t = AssetID::token(Network::base(), "0x4200000000000000000000000000000000000042");
  return t;
}

const AssetID& otherToken() {
  static const AssetID u = AssetID::token(Network::base(), "0x1111111111111111111111111111111111111111");
  return u;
}

// Leaves all the optional facts empty except the source, so a test that uses it depends only on
// id, time, token and source. Tests about symbol, cap, rules or origin build a Look directly or
// set the field afterwards.
Look look(std::string id, Date at, std::optional<Source> source = Source::browser, const AssetID& asset = tokenT()) {
  return Look(std::move(id), asset, at, source, std::nullopt, std::nullopt, {}, std::nullopt);
}

using test::fileText;
using test::writeFileText;

std::vector<std::string> ids(const std::vector<Look>& looks) {
  std::vector<std::string> out;
  for (const Look& l : looks) out.push_back(l.id);
  return out;
}

/// A book over a file in a fresh folder, with its own clock and problem log.
struct Fixture {
  // Members are built in this order and destroyed in reverse: `file` and `problems` take their
  // paths from `dir`, and `problems` also needs `system`, so both must stay below what they use.
  test::TempDir dir;
  fs::path file = dir / "Quarvenix/looks-v1.jsonl";
  // One hour after kTen is 1749985200, the number that the tests on unreadable files expect in the
  // name of the file set aside. Changing this start time breaks those names.
  test::FakeClock clock{kTen + 3600};
  SystemLogMemory system;
  ProblemLog problems{dir / "problems.json", system};

  // The book works with the fixture's clock and log, so it must not outlive the fixture. Moving
  // `f.clock` later also changes the time that an open book sees.
  LookBook open() { return LookBook(file, clock, &problems); }
};

// The window runs from the earlier look forward: an age of 0 to 1799 seconds folds, and 1800 does
// not. A look that comes before a stored one does not fold into it, however close the two are.
TEST(LookBook, FoldsALookOfTheSameTokenOnlyWithinHalfAnHourAfterAnEarlierOne) {
  struct Case {
    const char* name;
    std::vector<Date> earlier;  // looks E0, E1, ... of T already in the book
    Date incoming;
    int into;  // the index of the look N folds into; -1: N is appended
  };
  // In the last case E0 is 20 minutes old and E1 25 minutes, yet E1 wins because it was recorded
  // later; closeness in time does not decide. In the case before it the older look is 2401 - 600 =
  // 1801 seconds back, just outside the window.
  const std::vector<Case> cases = {
      {"one second short of 30 minutes", {kTen}, kTen + 1799, 0},
      {"exactly 30 minutes", {kTen}, kTen + 1800, -1},
      {"at the same moment", {kTen}, kTen, 0},
      {"before the newer look, into none", {kTen}, kTen - 10 * kMinute, -1},
      // 09:50 passes over the 10:00 look and folds into the 09:30 one behind it.
      {"before the newer look, into an older one", {kTen - 30 * kMinute, kTen}, kTen - 10 * kMinute, 0},
      {"30 minutes and a second after the older", {kTen - 40 * kMinute - 1, kTen}, kTen - 10 * kMinute, -1},
      // With two in the window, the one that entered the book last takes it.
      {"two in the window", {kTen - 20 * kMinute, kTen - 25 * kMinute}, kTen, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeClock clock(kTen);
    LookBook book(std::nullopt, clock);
    for (std::size_t i = 0; i < c.earlier.size(); ++i) book.record(look("E" + std::to_string(i), c.earlier[i]));
    const Look incoming = look("N", c.incoming, Source::copied);
    // `record` returns the look as the book now holds it: the incoming one unchanged when it was
    // appended, or the earlier one with the new source added when it was folded.
    const Look stored = book.record(incoming);
    const auto all = book.all(kTen);
    if (c.into < 0) {
      EXPECT_EQ(stored, incoming);
      EXPECT_EQ(all.size(), c.earlier.size() + 1);
    } else {
      EXPECT_EQ(stored.id, "E" + std::to_string(c.into));
      EXPECT_EQ(stored.at, c.earlier[static_cast<std::size_t>(c.into)]) << "the folded look keeps its own time";
      EXPECT_EQ(stored.sources, (std::vector<Source>{Source::browser, Source::copied}));
      EXPECT_EQ(all.size(), c.earlier.size());
      // The returned look must equal an entry in the book, so a merged copy that was handed back
      // without being stored would fail here.
      EXPECT_NE(std::find(all.begin(), all.end(), stored), all.end());
    }
  }

  // Another token in the window is a look of its own.
  test::FakeClock clock(kTen);
  LookBook book(std::nullopt, clock);
  book.record(look("A", kTen));
  book.record(look("B", kTen + 1, Source::browser, otherToken()));
  EXPECT_EQ(book.all(kTen).size(), 2u);
}

// For single facts the stored value wins and a gap is filled: the cap stays 5 although 7 comes in,
// while the missing symbol becomes AB. Lists are joined without repeats in order of arrival, so
// r1, r2 and r2, r3 give r1, r2, r3.
TEST(LookBook, FoldingKeepsTheStoredFactsAndAddsOnlyWhatIsNew) {
  test::FakeClock clock(kTen);
  LookBook book(std::nullopt, clock);
  Look first("L1", tokenT(), kTen, Source::browser, std::nullopt, 5, {"r1", "r2"}, std::nullopt);
  first.samples = std::vector<PricePath::Sample>{{kTen, 1.0}};
  book.record(first);

  Look second("L2", tokenT(), kTen + 60, Source::copied, "AB", 7, {"r2", "r3"}, std::nullopt);
  second.unpriceable = "No prices for that time";
  const Look folded = book.record(second);
  EXPECT_EQ(folded.id, "L1");
  EXPECT_EQ(folded.at, kTen);
  EXPECT_EQ(folded.sources, (std::vector<Source>{Source::browser, Source::copied}));
  EXPECT_EQ(folded.symbol, "AB");
  EXPECT_EQ(folded.capAtLook, 5.0);
  EXPECT_EQ(folded.ruleSaidNo, (std::vector<std::string>{"r1", "r2", "r3"}));
  EXPECT_EQ(folded.samples, first.samples);
  // The first look already has samples, so the reason for having no price is not taken over from
  // the second.
  EXPECT_EQ(folded.unpriceable, std::nullopt);

  // The same look twice stays one; a look with no market cap takes the new one.
  Look bare("L3", tokenT(), kTen + 3600, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt);
  book.record(bare);
  // L3 comes 3600 seconds after L1, too late to fold into it, so it starts an entry of its own.
  // Recording it again folds it into itself and adds nothing.
  book.record(bare);
  Look capped = bare;
  capped.capAtLook = 7;
  EXPECT_EQ(book.record(capped).capAtLook, 7.0);
  EXPECT_EQ(ids(book.all(kTen)), (std::vector<std::string>{"L1", "L3"}));
  // A look without a source adds none when folded, so the list stays empty rather than holding a
  // placeholder.
  EXPECT_TRUE(book.all(kTen)[1].sources.empty());
}

// The cases rank origins from weak to strong: none, chain, app, site without a label, site with a
// label. The incoming origin replaces the stored one only if it ranks higher; on a tie, such as
// two sites without labels, the stored one stays.
TEST(LookBook, AFoldedOriginGivesWayOnlyToAMoreTellingOne) {
  const Origin app(Origin::Kind::app, "a.b", "Term");
  const Origin site(Origin::Kind::site, "h");
  const Origin otherSite(Origin::Kind::site, "g");
  const Origin labelled(Origin::Kind::site, "h", "Alpha");
  const Origin otherLabelled(Origin::Kind::site, "g", "Beta");
  const Origin chain(Origin::Kind::chain, "gaveUp");
  struct Case {
    std::optional<Origin> stored, incoming, expected;
  };
  const std::vector<Case> cases = {
      {app, site, site},
      {site, otherSite, site},
      {labelled, otherLabelled, labelled},
      {labelled, app, labelled},
      {labelled, std::nullopt, labelled},
      {site, app, site},
      {site, labelled, labelled},
      {std::nullopt, chain, chain},
      {app, chain, app},
      {chain, otherLabelled, otherLabelled},
      {app, std::nullopt, app},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.stored ? c.stored->key() : "none") + " <- " + (c.incoming ? c.incoming->key() : "none"));
    test::FakeClock clock(kTen);
    LookBook book(std::nullopt, clock);
    book.record(Look("E", tokenT(), kTen, Source::browser, std::nullopt, std::nullopt, {}, c.stored));
    // One second later and of the same token, so this look folds in each case and the returned
    // origin is the outcome of the ranking.
    const Look folded = book.record(Look("N", tokenT(), kTen + 1, Source::copied, std::nullopt, std::nullopt, {}, c.incoming));
    EXPECT_EQ(folded.origin, c.expected);
  }
}

// The file keeps the order in which looks entered the book, while `all` sorts by time. L0 is ten
// minutes older than L1 but was recorded after it, so it is second in the file and first in `all`.
TEST(LookBook, WritesOneSortedCompactLinePerLookInTheBooksOrder) {
  Fixture f;
  LookBook book = f.open();
  Look full("L1", tokenT(), kTen + 0.5, Source::browser, "AB", 5000, {"r1"}, Origin(Origin::Kind::site, "h", "Alpha"));
  book.record(full);
  book.record(look("L0", kTen - 600, Source::copied, otherToken()));  // older, yet after L1 in the file
  book.record(look("L1b", kTen + 60, Source::phone));   // folds into L1
  book.price("L1", std::vector<PricePath::Sample>{{kTen + 60, 0.25}}, "No prices for that time");

  // The exact text pins the format: keys in alphabetical order, no spaces, whole numbers with a
  // decimal part such as 5000.0, and optional facts that are missing left out rather than written
  // as null. The empty rule list of L0 is still written, as [].
  EXPECT_EQ(fileText(f.file),
            R"({"asset":{"address":"0x4200000000000000000000000000000000000042","network":"base"},"at":1749981600.5,)"
            R"("capAtLook":5000.0,"id":"L1","origin":{"id":"h","kind":"site","label":"Alpha"},"ruleSaidNo":["r1"],)"
            R"("samples":[{"price":0.25,"time":1749981660.0}],"sources":["browser","phone"],"symbol":"AB",)"
            R"("unpriceable":"No prices for that time"})"
            "\n"
            R"({"asset":{"address":"0x1111111111111111111111111111111111111111","network":"base"},"at":1749981000.0,)"
            R"("id":"L0","ruleSaidNo":[],"sources":["copied"]})"
            "\n");
  EXPECT_EQ(ids(book.all(f.clock.now())), (std::vector<std::string>{"L0", "L1"})) << "oldest first";

  // A new book reads the same looks back, and pricing with none clears both fields.
  LookBook again = f.open();
  EXPECT_EQ(again.all(f.clock.now()), book.all(f.clock.now()));
  // `price` replaces both fields with what it is given, so passing nothing for each erases the
  // earlier result instead of leaving it in place.
  again.price("L1", std::nullopt, std::nullopt);
  EXPECT_EQ(again.all(f.clock.now())[1].samples, std::nullopt);
  EXPECT_EQ(again.all(f.clock.now())[1].unpriceable, std::nullopt);
  EXPECT_TRUE(f.problems.entries().empty());
}

// A look expires when its age reaches `keep`, not one second after: at exactly `keep` it is gone,
// and one second younger it stays. Looks dated ahead of the clock are kept and returned.
TEST(LookBook, KeepsLooksFor180Days) {
  Fixture f;
  const Date now = f.clock.now();
  LookBook book = f.open();
  book.merge({look("expired", now - LookBook::keep), look("last second", now - LookBook::keep + 1),
              look("ahead", now + 3600)});
  EXPECT_EQ(ids(book.all(now)), (std::vector<std::string>{"last second", "ahead"}));
  EXPECT_EQ(fileText(f.file).find("expired"), std::string::npos) << "dropped at the write";

  // An expired look read from the file stays out of `all` and out of the next write.
  writeFileText(f.file, fileText(f.file) + R"({"asset":{"address":"0x4200000000000000000000000000000000000042","network":"base"},)" +
                    "\"at\":" + std::to_string(static_cast<long long>(now - LookBook::keep)) +
                    R"(.0,"id":"old","ruleSaidNo":[],"sources":[]})" + "\n");
  LookBook reread = f.open();
  // The line added by hand is exactly `keep` old, so only "last second" and "ahead" count,
  // although the file still holds three looks.
  EXPECT_EQ(reread.all(now).size(), 2u);
  // Two seconds on, "last second" has an age of `keep` + 1. The next `record` therefore writes a
  // file without it and without the line added by hand.
  f.clock.set(now + 2);  // "last second" turns 180 days old too
  reread.record(look("new", now + 2));
  EXPECT_EQ(ids(reread.all(now + 2)), (std::vector<std::string>{"new", "ahead"}));
  EXPECT_EQ(fileText(f.file).find("old"), std::string::npos);

  // When every look has expired, the file holds one line feed.
  f.clock.set(now + 2 * LookBook::keep);
  reread.merge({look("stale", now)});
  EXPECT_EQ(fileText(f.file), "\n");
  EXPECT_TRUE(reread.all(now + 2 * LookBook::keep).empty());
}

// `merge` goes by id alone: an id already in the book is skipped and the stored look keeps its own
// time. A call that changes nothing leaves the file untouched, which shows here because a rewrite
// would drop the blank line and reorder the keys.
TEST(LookBook, MergeAddsUnknownIdsAsTheyAreAndWritesOnlyWhenSomethingChanged) {
  Fixture f;
  // A file the book did not write itself: its text stays until the book has a change.
  const std::string foreign =
      "\n"
      R"({"id":"A","sources":["browser"],"ruleSaidNo":[],"at":1749981600,"asset":{"network":"base","address":"0x4200000000000000000000000000000000000042"}})"
      "\nnot a look\n"
      R"({"id":"B","sources":["radio"],"ruleSaidNo":[],"at":1749981600,"asset":{"network":"base","address":"0x4200000000000000000000000000000000000042"}})"
      "\n";
  writeFileText(f.file, foreign);
  LookBook book = f.open();
  // The line for A has its keys in another order and a whole number as time, and is still read.
  // The line for B has a source the book does not know, so the entire line counts as unreadable.
  ASSERT_EQ(ids(book.all(f.clock.now())), std::vector<std::string>{"A"});

  book.merge({look("A", kTen + 5)});
  book.price("unknown", std::vector<PricePath::Sample>{{kTen, 1.0}}, std::nullopt);
  EXPECT_EQ(fileText(f.file), foreign);

  // Merged looks are never folded, even into a look of the same token a second earlier,
  // and a repeated id in the incoming list is taken twice.
  book.merge({look("C", kTen + 1), look("A", kTen + 2), look("D", kTen + 3), look("D", kTen + 3)});
  // A was in the book before the merge and is skipped. D was not, and both copies enter, because
  // the incoming looks are not checked against each other.
  EXPECT_EQ(ids(book.all(f.clock.now())), (std::vector<std::string>{"A", "C", "D", "D"}));
  const std::string text = fileText(f.file);
  // Six lines remain: A, the two unreadable ones, C, and D twice.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << "the blank line is gone, the unreadable ones stay";
  EXPECT_NE(text.find("\nnot a look\n"), std::string::npos);
  EXPECT_NE(text.find("radio"), std::string::npos);
}

// The unreadable line stands between two readable ones, so the test shows that its place is kept
// as well as its text. Looks added later go after everything that was there.
TEST(LookBook, LinesItCannotReadAreKeptAsTheyAreThroughRewritesAndNotedOnce) {
  Fixture f;
  const std::string newer =
      R"({"asset":{"address":"0x4200000000000000000000000000000000000042","network":"base"},"at":1749981600,"id":"N","ruleSaidNo":[],"sources":["radio"]})";
  writeFileText(f.file, R"({"asset":{"address":"0x4200000000000000000000000000000000000042","network":"base"},"at":1749981600,"id":"A","ruleSaidNo":[],"sources":["browser"]})"
                        "\n" + newer + "\n" +
                        R"({"asset":{"address":"0x1111111111111111111111111111111111111111","network":"base"},"at":1749981600,"id":"B","ruleSaidNo":[],"sources":["browser"]})"
                        "\n");
  LookBook book = f.open();
  EXPECT_EQ(ids(book.all(kTen)), (std::vector<std::string>{"A", "B"}));
  book.record(look("C", kTen + 3 * 3600, Source::browser, otherToken()));
  book.price("A", std::nullopt, "No prices for that time");

  std::vector<std::string> lines;
  const std::string text = fileText(f.file);
  // Collects only text that ends in a line feed, so a last line without one would be missed and
  // the count of four would fail.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_EQ(lines[1], newer) << "kept where it stood, byte for byte";
  EXPECT_NE(lines[0].find("\"id\":\"A\""), std::string::npos);
  EXPECT_NE(lines[3].find("\"id\":\"C\""), std::string::npos);
  const auto noted = f.problems.entries();
  ASSERT_EQ(noted.size(), 1u) << "one note, however many writes";
  EXPECT_EQ(noted[0].area, "looks");
  EXPECT_NE(noted[0].message.find("1 line"), std::string::npos) << noted[0].message;
}

// Each writer uses its own token and spaces its looks an hour apart, so nothing folds and 2 x 20
// looks must survive. A book that wrote only its own memory would wipe out the other's lines.
TEST(LookBook, TwoBooksOrTwoProcessesEachRecordingTwentyLooksKeepAllForty) {
  {
    Fixture f;
    LookBook first = f.open(), second = f.open();
    for (int i = 0; i < 20; ++i) {
      first.record(look("first-" + std::to_string(i), kTen + i * 3600, Source::browser, otherToken()));
      second.record(look("second-" + std::to_string(i), kTen + i * 3600));
    }
    EXPECT_EQ(f.open().all(kTen).size(), 40u);
    // `second` is the one asked because it writes last; the final write of `first` happened before
    // "second-19" existed.
    EXPECT_EQ(second.all(kTen).size(), 40u) << "each write takes in what the other book wrote";
  }
  Fixture f;
  const bool ran = test::inProcesses(2, [&f](int writer) {
    test::FakeClock clock(kTen + 3600);
    // Each process builds its own book and clock, so the two can learn of each other's looks only
    // through the file.
    LookBook book(f.file, clock);
    const AssetID& token = writer == 0 ? tokenT() : otherToken();
    for (int i = 0; i < 20; ++i)
      book.record(look("p" + std::to_string(writer) + "-" + std::to_string(i), kTen + i * 3600, Source::browser, token));
  });
  ASSERT_TRUE(ran);
  EXPECT_EQ(f.open().all(kTen).size(), 40u);
}

// Deleting must clear memory as well as the file: if A stayed in memory, the next `record` would
// write it back, and the file would hold two lines instead of one.
TEST(LookBook, DeleteAllEmptiesTheBookAndRemovesTheFile) {
  Fixture f;
  LookBook book = f.open();
  book.record(look("A", kTen));
  ASSERT_TRUE(fs::exists(f.file));
  book.deleteAll();
  EXPECT_FALSE(fs::exists(f.file));
  EXPECT_TRUE(book.all(kTen).empty());
  book.deleteAll();  // no file: nothing to say
  EXPECT_TRUE(f.problems.entries().empty());

  book.record(look("B", kTen));
  const std::string text = fileText(f.file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_NE(text.find("\"B\""), std::string::npos);
}

// A is 10 seconds short of expiry at first. After the clock moves on 10 seconds its age is exactly
// `keep`, and recording C drops it.
TEST(LookBook, WithoutAFileLooksLiveInMemoryAndStillExpire) {
  test::TempDir dir;
  test::FakeClock clock(kTen);
  LookBook book(std::nullopt, clock);
  book.record(look("A", kTen - LookBook::keep + 10));
  book.record(look("B", kTen));
  EXPECT_EQ(book.all(kTen).size(), 2u);
  clock.advance(10);
  book.record(look("C", kTen + 10, Source::browser, AssetID::native(Network::solana())));
  // Asks with a time at which A would not yet have expired, so its absence proves that it was
  // removed from memory and not just filtered out of the answer.
  EXPECT_EQ(ids(book.all(kTen - LookBook::keep)), (std::vector<std::string>{"B", "C"})) << "A left memory at the write";
  book.deleteAll();
  EXPECT_TRUE(book.all(kTen).empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Opening and reading leave a damaged file where it is and write no note. Only the first change
// moves it to a name ending in the clock's seconds, and then writes a new file in its place.
TEST(LookBook, AnUnreadableFileIsSetAsideBeforeTheFirstWrite) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  };
  const std::vector<Case> cases = {
      {"not UTF-8", [](const fs::path& file) { writeFileText(file, "{\"id\":\"\xff\xfe\"}\n"); }},
      {"a folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.make(f.file);
    const auto before = fs::status(f.file).type();
    LookBook book = f.open();
    EXPECT_TRUE(book.all(kTen).empty());
    EXPECT_EQ(fs::status(f.file).type(), before) << "reading alone changes nothing";
    EXPECT_TRUE(f.problems.entries().empty());

    book.record(look("A", kTen));
    const fs::path aside = f.dir / "Quarvenix/looks-v1.jsonl.bad-1749985200";
    // The type is compared because a folder standing at the path must be moved as a folder, just
    // as a file is moved as a file.
    EXPECT_EQ(fs::status(aside).type(), before);
    EXPECT_TRUE(fs::is_regular_file(f.file));
    EXPECT_NE(fileText(f.file).find("\"A\""), std::string::npos);
    const auto entries = f.problems.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].area, "looks");
    EXPECT_NE(entries[0].message.find("looks-v1.jsonl.bad-1749985200"), std::string::npos) << entries[0].message;
    EXPECT_EQ(entries[0].at, f.clock.now());
  }
}

// When no free name is left, the book keeps the old content and goes on in memory only. It tries
// again at each change, so nothing recorded in between is lost once the move succeeds.
TEST(LookBook, AnUnreadableFileThatCannotBeMovedIsNeverWrittenOver) {
  Fixture f;
  writeFileText(f.file, "\xc3\x28\n");
  // Every name the file could be set aside under is taken.
  writeFileText(f.dir / "Quarvenix/looks-v1.jsonl.bad-1749985200", "");
  // The names tried are the plain one and then -2 to -9, so these nine files block them all.
  for (int n = 2; n <= 9; ++n) writeFileText(f.dir / ("Quarvenix/looks-v1.jsonl.bad-1749985200-" + std::to_string(n)), "");
  LookBook book = f.open();
  book.record(look("A", kTen));
  book.record(look("B", kTen + 3600));
  EXPECT_EQ(fileText(f.file), "\xc3\x28\n");
  EXPECT_EQ(ids(book.all(kTen)), (std::vector<std::string>{"A", "B"})) << "memory goes on";
  ASSERT_EQ(f.problems.entries().size(), 1u) << "one note, not one per change";

  // Once a name is free, the next change moves the file and writes every look.
  fs::remove(f.dir / "Quarvenix/looks-v1.jsonl.bad-1749985200-5");
  book.price("A", std::nullopt, "No prices for that time");
  // -5 is the only free name, so the old content must land there. The second note in the log
  // belongs to this move; the first was for the failed attempts.
  EXPECT_EQ(fileText(f.dir / "Quarvenix/looks-v1.jsonl.bad-1749985200-5"), "\xc3\x28\n");
  const std::string text = fileText(f.file);
  EXPECT_NE(text.find("\"A\""), std::string::npos);
  EXPECT_NE(text.find("\"B\""), std::string::npos);
  EXPECT_EQ(f.problems.entries().size(), 2u);
}

// A failed write leaves the looks in memory, and the next one that succeeds writes them all, so no
// repeat call is needed. A look that cannot be written as JSON is left out of the file without
// holding back the others.
TEST(LookBook, WriteAndEncodingFailuresAreNotedAndTheNextGoodWriteCarriesEverything) {
  Fixture f;
  LookBook book = f.open();
  // A plain file where the folder should be: the folder cannot be made, so nothing can be written.
  writeFileText(f.dir / "Quarvenix", "in the way");
  book.record(look("A", kTen));
  book.record(look("B", kTen + 3600));
  auto entries = f.problems.entries();
  ASSERT_EQ(entries.size(), 1u) << "the same failure twice is one note";
  EXPECT_EQ(entries[0].area, "looks");
  EXPECT_NE(entries[0].message.find("could not be written"), std::string::npos) << entries[0].message;

  fs::remove(f.dir / "Quarvenix");
  Look unwritable = look("NaN", kTen + 7200);
  unwritable.capAtLook = std::numeric_limits<double>::quiet_NaN();
  book.record(unwritable);
  const std::string text = fileText(f.file);
  EXPECT_NE(text.find("\"A\""), std::string::npos);
  EXPECT_NE(text.find("\"B\""), std::string::npos);
  // Both the id and the cap of this look would show up as NaN, so one search covers the two. The
  // search for null below covers JSON writers that turn such numbers into null.
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  EXPECT_EQ(text.find("null"), std::string::npos);
  EXPECT_EQ(book.all(kTen).size(), 3u) << "the look that has no JSON form stays in memory";
  entries = f.problems.entries();
  ASSERT_EQ(entries.size(), 2u);
  // A different failure gets its own note, which names the look by its id.
  EXPECT_NE(entries[1].message.find("look NaN"), std::string::npos) << entries[1].message;
}

}  // namespace
}  // namespace qx
