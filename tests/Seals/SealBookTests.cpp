/*
 * Runs a book of seals against real temporary files and two scripted calendars, and checks what it
 * keeps in memory, what it writes and when it asks the network. A seal starts out local, becomes
 * pending when a calendar's promise is stored, and is anchored once an upgrade brings a Bitcoin
 * block. Each run of stampAndUpgrade gets the time as an argument, so the tests step through
 * waiting periods without sleeping. Opening a second book on the same file is the usual way to see
 * what was really saved.
 */
#include "Seals/SealBook.h"

#include <gtest/gtest.h>

#include <atomic>

#include "Foundation/Hex.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "Seals/OtsHelpers.h"
#include "Seals/Seals.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace seal_book_tests {

using namespace seal_test;
using test::FakeClock;
using test::fileText;
using test::TempDir;
using test::writeFileText;

constexpr Date kNow = 1'700'000'000;

// The number goes into both the reference and the body, so different numbers give different seals.
// By default a seal is made 5,000 seconds before the tests' present.
Seal sealOf(int n, Date at = kNow - 5000) {
  return Seals::make(Seal::Kind::plan, "plan/" + std::to_string(n), nlohmann::json{{"n", n}}, at);
}

// Both calendar addresses lie under the one upgrade host suffix, so promises from either may be
// followed up.
OTS::CalendarSettings testCalendars() {
  OTS::CalendarSettings settings;
  settings.calendars = {"https://a.cal.test", "https://b.cal.test"};
  settings.upgradeHosts = {".cal.test"};
  return settings;
}

/// Two calendars that take every submission, and answer upgrades with a block once one is
/// set.
class Calendars {
 public:
  // The lambda keeps the address of this object, so a Calendars has to stay where it was
  // constructed for as long as its client is used.
  Calendars()
      : client_([this](const HttpRequest& request) {
          // Runs before any answer is computed and after the client has let go of its own lock, so
          // a test can do other work here as though the network were slow.
          if (onRequest) onRequest(request);
          const std::string host = request.url.substr(8, request.url.find('/', 8) - 8);
          if (request.method == "POST") {
            // The body of a submission is the raw commitment. A different salt for each host gives
            // the two answers separate paths, so both promises survive when they are merged into
            // one proof.
            const auto promise = calendarPromise(bytes(request.body), "https://" + host, host[0] == 'a' ? 1 : 2);
            return HttpResponse{200, {}, text(promise.serialized())};
          }
          const auto at = request.url.find("/timestamp/");
          // Zero means that no block exists yet, and an upgrade then gets a 404, the answer for a
          // promise not yet kept.
          if (block.load() == 0 || at == std::string::npos) return HttpResponse{404, {}, ""};
          // "/timestamp/" is 11 characters long and the message follows it in hex. The answer must
          // start from exactly this message or it could not be joined to the proof.
          const auto message = bytesFromHex(request.url.substr(at + 11));
          return HttpResponse{200, {}, text(blockAnswer(*message, block.load()).serialized())};
        }) {}

  const HttpClient& client() const { return client_; }
  std::size_t posts() const { return count("POST"); }
  std::size_t gets() const { return count("GET"); }

  std::atomic<std::uint64_t> block{0};
  std::function<void(const HttpRequest&)> onRequest;

 private:
  std::size_t count(const std::string& method) const {
    std::size_t n = 0;
    for (const auto& request : client_.requests()) n += request.method == method ? 1 : 0;
    return n;
  }
  ScriptedClient client_;
};

// A final newline does not produce an empty last line, but a blank line in the middle does come
// back as an empty string, so line counts reveal blanks left in a file.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(SealBook, WithoutALocationItKeepsSealsInMemory) {
  SealBook book(std::nullopt);
  book.add(sealOf(1));
  book.add(book.all()[0]);  // the same seal again is appended, not replaced
  EXPECT_EQ(book.all().size(), 2u);
  Calendars calendars;
  // True reports that the run tried something and changed a seal, even with no file to write to.
  EXPECT_TRUE(book.stampAndUpgrade(true, kNow, calendars.client(), testCalendars()));
  EXPECT_EQ(book.all()[0].state, Seal::State::pending());
}

TEST(SealBook, WritesOneLinePerSealWithSlashesEscaped) {
  TempDir dir;
  const auto file = dir / "seals-v1.jsonl";
  const Seal seal = sealOf(1);
  {
    SealBook book(file);
    EXPECT_FALSE(std::filesystem::exists(file));  // nothing written before there is something
    book.add(seal);
  }
  const std::string text = fileText(file);
  ASSERT_TRUE(text.ends_with("\n"));
  const auto lines = linesOf(text);
  ASSERT_EQ(lines.size(), 1u);
  // The keys are written in alphabetical order, which puts bodyDigest first.
  EXPECT_TRUE(lines[0].starts_with(R"({"bodyDigest":")")) << lines[0];
  // The body is JSON text stored inside a JSON string, hence the backslashes before its quotes.
  // Its slash is escaped once, by the outer writing.
  EXPECT_NE(lines[0].find(R"(\"ref\":\"plan\/1\")"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("plan/1"), std::string::npos);
  // 1,700,000,000 less 5,000. The comma directly after the digits shows that a whole number of
  // seconds is written without a fraction.
  EXPECT_NE(lines[0].find(R"("madeAt":1699995000,)"), std::string::npos);
  EXPECT_EQ(SealBook(file).all(), std::vector<Seal>{seal});
}

TEST(SealBook, KeepsLinesItCannotReadWhereTheyStood) {
  TempDir dir;
  const auto file = dir / "seals-v1.jsonl";
  SystemLogMemory log;
  const ProblemLog problems(dir / "problems.json", log);
  const Seal first = sealOf(1);
  const std::string newer = R"({"id":"later","kind":"thesis","from":"a newer build"})";
  // One good line, one of an unknown kind, a blank one and one that is not JSON. Only the blank
  // may disappear when the file is rewritten.
  writeFileText(file, nlohmann::json(first).dump() + "\n" + newer + "\n\n{broken\n");

  SealBook book(file, Clock::system(), &problems);
  EXPECT_EQ(book.all(), std::vector<Seal>{first});
  // Two lines could not be read, yet the log holds a single entry for them.
  ASSERT_EQ(problems.entries().size(), 1u);
  EXPECT_EQ(problems.entries()[0].area, "seals");

  const Seal second = sealOf(2);
  book.add(second);
  const auto lines = linesOf(fileText(file));
  // The unreadable lines keep their places between the two seals, so a build that does understand
  // them finds them in order.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], newer);
  EXPECT_EQ(lines[2], "{broken");
  EXPECT_EQ(SealBook(file).all(), (std::vector<Seal>{first, second}));
}

TEST(SealBook, SetsAnUnreadableFileAsideBeforeItsFirstWrite) {
  TempDir dir;
  const auto file = dir / "seals-v1.jsonl";
  SystemLogMemory log;
  const ProblemLog problems(dir / "problems.json", log);
  FakeClock clock(kNow);
  // The first line alone would be a valid seal, but the bytes ff fe are not UTF-8. That makes the
  // file as a whole unreadable, unlike a single broken line in otherwise good text.
  const std::string damaged = nlohmann::json(sealOf(1)).dump() + "\n\xff\xfe proofs\n";
  writeFileText(file, damaged);

  SealBook book(file, clock, &problems);
  EXPECT_TRUE(book.all().empty());
  EXPECT_EQ(fileText(file), damaged);  // reading moves nothing

  book.add(sealOf(2));
  // The suffix is the clock's time in whole seconds, which is why this test uses a fake clock.
  const auto aside = dir / "seals-v1.jsonl.bad-1700000000";
  EXPECT_EQ(fileText(aside), damaged);
  // The new file starts with the added seal alone. The old ones are not carried over and remain in
  // the file set aside.
  EXPECT_EQ(linesOf(fileText(file)).size(), 1u);
  EXPECT_FALSE(problems.entries().empty());
}

TEST(SealBook, DoesNothingWhenTheTraderKeepsSealsHere) {
  TempDir dir;
  const auto file = dir / "seals-v1.jsonl";
  SealBook book(file);
  book.add(sealOf(1));
  // With the file gone, its absence after the run proves that nothing was written, which unchanged
  // contents could not.
  std::filesystem::remove(file);
  Calendars calendars;
  EXPECT_FALSE(book.stampAndUpgrade(false, kNow, calendars.client(), testCalendars()));
  EXPECT_EQ(calendars.posts(), 0u);
  EXPECT_EQ(book.all()[0].triedAt, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SealBook, PacesItsTries) {
  TempDir dir;
  const auto file = dir / "seals-v1.jsonl";
  Calendars calendars;
  SealBook book(file);
  // Stamp two seals, so that they are pending, then put every seal at its place in time.
  for (int i = 0; i < 7; ++i) book.add(sealOf(i));
  // All seven fit in one run, so each seal has a real proof that a pending or anchored row can
  // keep.
  ASSERT_TRUE(book.stampAndUpgrade(true, kNow - 10'000, calendars.client(), testCalendars()));

  struct Row {
    const char* name;
    Seal::State state;
    std::optional<double> triedAgo;
    bool tried;
  };
  const std::vector<Row> rows{
      {"local, never tried", Seal::State::local(), std::nullopt, true},
      {"local, 599 s ago", Seal::State::local(), 599, false},
      {"local, 600 s ago", Seal::State::local(), 600, true},
      {"pending, 1,799 s ago", Seal::State::pending(), 1799, false},
      {"pending, 1,800 s ago", Seal::State::pending(), 1800, true},
      {"pending, never tried", Seal::State::pending(), std::nullopt, true},
      {"anchored", Seal::State::anchored(1), std::nullopt, false},
  };
  // A fresh book over a file whose seals stand as the rows say.
  std::string text;
  auto seals = book.all();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Seal& seal = seals[i];
    // A local seal has no proof yet; leaving the stamped one in place would describe a state that
    // the book does not produce here.
    if (rows[i].state.kind == Seal::State::Kind::local) seal.proof.reset();
    seal.state = rows[i].state;
    seal.triedAt = rows[i].triedAgo ? std::optional<Date>(kNow - *rows[i].triedAgo) : std::nullopt;
    text += nlohmann::json(seal).dump() + "\n";
  }
  writeFileText(file, text);
  SealBook paced(file);
  // Set before the run, so a pending seal that stays pending was held back by its waiting time and
  // not by a missing block.
  calendars.block = 840'000;
  EXPECT_TRUE(paced.stampAndUpgrade(true, kNow, calendars.client(), testCalendars()));
  const auto after = paced.all();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(after[i].triedAt == kNow, rows[i].tried);
    // A seal that is not due must be untouched in every field, not merely lack a new time.
    if (!rows[i].tried) { EXPECT_EQ(after[i], seals[i]); }
  }
  // The block is already there, but a seal stamped in this run is not upgraded in the same run. It
  // waits as pending for its own turn.
  EXPECT_EQ(after[0].state, Seal::State::pending());
  EXPECT_EQ(after[2].state, Seal::State::pending());
  EXPECT_EQ(after[4].state, Seal::State::anchored(840'000));
  EXPECT_EQ(after[5].state, Seal::State::anchored(840'000));
  EXPECT_EQ(Seals::timestamp(after[4])->bitcoinHeight(), 840'000u);
  EXPECT_EQ(SealBook(file).all(), after);

  // Nothing due now: nothing asked, nothing written.
  std::filesystem::remove(file);
  const std::size_t asked = calendars.posts() + calendars.gets();
  // Half a second brings the waiting seals to 599.5 and 1,799.5 seconds, still short of 600 and
  // 1,800. The others were tried just now or are anchored.
  EXPECT_FALSE(paced.stampAndUpgrade(true, kNow + 0.5, calendars.client(), testCalendars()));
  EXPECT_EQ(calendars.posts() + calendars.gets(), asked);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SealBook, StampsTwentySealsARun) {
  Calendars calendars;
  SealBook book(std::nullopt);
  for (int i = 0; i < 25; ++i) book.add(sealOf(i));
  EXPECT_TRUE(book.stampAndUpgrade(true, kNow, calendars.client(), testCalendars()));
  auto seals = book.all();
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seals[i].state, i < 20 ? Seal::State::pending() : Seal::State::local());
    EXPECT_EQ(seals[i].triedAt, i < 20 ? std::optional<Date>(kNow) : std::nullopt);
  }
  // Twenty seals sent to two calendars each.
  EXPECT_EQ(calendars.posts(), 40u);
  // A second later the first twenty are pending and not yet due, so the run reaches the five that
  // were left over.
  EXPECT_TRUE(book.stampAndUpgrade(true, kNow + 1, calendars.client(), testCalendars()));
  seals = book.all();
  for (int i = 20; i < 25; ++i) EXPECT_EQ(seals[i].state, Seal::State::pending());
}

TEST(SealBook, AStampOrUpgradeThatBringsNothingOnlyPacesTheNextTry) {
  TempDir dir;
  const auto file = dir / "seals-v1.jsonl";
  Calendars calendars;
  SealBook book(file);
  book.add(sealOf(1));

  // No calendars at all: tried, still local, written.
  OTS::CalendarSettings none = testCalendars();
  none.calendars.clear();
  // An attempt without a calendar still counts as a change, because the new triedAt has to be
  // saved for the waiting period to hold.
  EXPECT_TRUE(book.stampAndUpgrade(true, kNow, calendars.client(), none));
  EXPECT_EQ(book.all()[0].state, Seal::State::local());
  EXPECT_EQ(book.all()[0].triedAt, kNow);
  EXPECT_EQ(SealBook(file).all(), book.all());

  // Stamped, then an upgrade with no block yet: the proof and the state stay.
  EXPECT_TRUE(book.stampAndUpgrade(true, kNow + 600, calendars.client(), testCalendars()));
  const Seal pending = book.all()[0];
  ASSERT_EQ(pending.state, Seal::State::pending());
  EXPECT_EQ(Seals::timestamp(pending)->pending().size(), 2u);
  // The stamp was at 600 seconds and a pending seal waits 1,800, so 2,400 is the earliest moment
  // for the upgrade. It sends one request for each of the two promises.
  EXPECT_TRUE(book.stampAndUpgrade(true, kNow + 2400, calendars.client(), testCalendars()));
  EXPECT_EQ(calendars.gets(), 2u);
  EXPECT_EQ(book.all()[0].proof, pending.proof);
  EXPECT_EQ(book.all()[0].state, Seal::State::pending());
  EXPECT_EQ(book.all()[0].triedAt, kNow + 2400);

  // A pending seal whose proof does not read is passed over without a try.
  Seal unreadable = sealOf(2);
  unreadable.state = Seal::State::pending();
  unreadable.proof = Bytes{0xff, 0xff};
  book.add(unreadable);
  // The first seal was tried a second ago and the second offers no promise to follow, so the run
  // has nothing to do. Leaving triedAt empty shows that the second was skipped rather than tried
  // in vain.
  EXPECT_FALSE(book.stampAndUpgrade(true, kNow + 2401, calendars.client(), testCalendars()));
  EXPECT_EQ(book.all()[1].triedAt, std::nullopt);
}

TEST(SealBook, ASealAddedWhileARunWaitsIsKeptAndWritten) {
  TempDir dir;
  const auto file = dir / "seals-v1.jsonl";
  Calendars calendars;
  SealBook book(file);
  book.add(sealOf(1));
  const Seal late = sealOf(2);
  std::atomic<bool> added{false};
  // Starts as true so that the test fails if the callback never gets as far as the second run.
  std::atomic<bool> overlapped{true};
  // The calendar answers only after the trader has sealed something else: the book must not
  // be held while it waits. A second run asked for meanwhile does nothing.
  calendars.onRequest = [&](const HttpRequest&) {
    // Only the first request does the extra work; without this the second calendar's request would
    // add the late seal again.
    if (added.exchange(true)) return;
    book.add(late);
    overlapped = book.stampAndUpgrade(true, kNow, calendars.client(), testCalendars());
  };
  EXPECT_TRUE(book.stampAndUpgrade(true, kNow, calendars.client(), testCalendars()));
  EXPECT_FALSE(overlapped.load());
  // One request per calendar for the first seal. The late one is not picked up by the run already
  // under way, so it must come out unchanged.
  EXPECT_EQ(calendars.posts(), 2u);
  const auto seals = book.all();
  ASSERT_EQ(seals.size(), 2u);
  EXPECT_EQ(seals[0].state, Seal::State::pending());
  EXPECT_EQ(seals[1], late);
  EXPECT_EQ(SealBook(file).all(), seals);
}

TEST(SealBook, TakesInSealsAnotherBookWrote) {
  TempDir dir;
  const auto file = dir / "seals-v1.jsonl";
  // Both books are opened before the file exists, so neither can know the other's seals from
  // loading.
  SealBook mine(file);
  SealBook other(file);
  mine.add(sealOf(1));
  other.add(sealOf(2));
  mine.add(sealOf(3));
  const auto seals = SealBook(file).all();
  ASSERT_EQ(seals.size(), 3u);
  // Adding the third seal made the first book read the second from disk and keep it in the order
  // of writing. Without that step its write would have erased the other book's seal.
  EXPECT_EQ(seals, mine.all());
  EXPECT_EQ(seals[1].ref, "plan/2");
}

}  // namespace seal_book_tests
}  // namespace
}  // namespace qx
