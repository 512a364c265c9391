/*
 * Exercises the file-backed book of armed positions and the results of their unwinds. Arming adds
 * or replaces a position, recording stores a result and may disarm its position, and two kinds of
 * update change a position that is already armed. The tests look at the outcome through a fresh
 * read, so they check what was saved. They also cover the size limits and files that cannot be
 * read or written.
 */
#include "Unwind/UnwindBook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "Foundation/AtomicFile.h"
#include "Unwind/Unwind.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace unwind_book_tests {

constexpr Date kNow = 1'700'000'000;

// Each call draws a new random id, so two positions for the same vault and token are still
// unequal. That is how a test can tell a replacement from the original.
ArmedPosition armedIn(const std::string& vault, const std::string& token) {
  return ArmedPosition::make(UUID::random(), vault, token, std::nullopt, "0xpool", Attestation::Venue::uniswapV2, kNow,
                             UnwindReading{kNow, 1, 100}, Unwind::always());
}

// With `landed` false the landing time stays empty; callers pass either a failure or a landing.
UnwindResult resultOf(const ArmedPosition& position, std::optional<std::string> failure, bool landed) {
  UnwindResult result;
  result.position = position;
  result.guardTripped = Unwind::always()[0];
  result.trippedAt = kNow + 10;
  result.tries = 1;
  result.failure = std::move(failure);
  if (landed) result.landedAt = kNow + 20;
  return result;
}

std::vector<std::string> tokensOf(const std::vector<ArmedPosition>& armed) {
  std::vector<std::string> out;
  for (const auto& position : armed) out.push_back(position.token);
  return out;
}

TEST(UnwindBook, ArmingKeepsOnePerVaultAndTokenAndTheNewestTen) {
  test::TempDir dir;
  UnwindBook book(dir / "firewall/unwind-v1.json");
  book.arm(armedIn("v1", "a"));
  book.arm(armedIn("v1", "b"));
  ArmedPosition again = armedIn("v1", "a");
  book.arm(again);
  book.arm(armedIn("v2", "a"));  // another vault: its own position
  // Arming the same vault and token again drops the old entry and appends the new one, so "b" now
  // leads.
  EXPECT_EQ(tokensOf(book.read().armed), (std::vector<std::string>{"b", "a", "a"}));
  EXPECT_EQ(book.read().armed[1], again);

  // Three positions plus eight make eleven, so the oldest, "b", drops out here. Arming "eleventh"
  // then pushes out the "a" of "v1", and the "a" left in front is that of "v2".
  for (int i = 0; i < 8; ++i) book.arm(armedIn("v3", "t" + std::to_string(i)));
  EXPECT_EQ(book.read().armed.size(), 10u);
  book.arm(armedIn("v3", "eleventh"));
  auto armed = book.read().armed;
  ASSERT_EQ(armed.size(), 10u);
  EXPECT_EQ(armed.front().token, "a");  // "b", the oldest, went
  EXPECT_EQ(armed.back().token, "eleventh");

  ArmedPosition stranger = armedIn("v9", "z");
  UnwindBook::File before = book.read();
  // Updating a position that is not armed changes nothing; it must not arm it.
  book.update(stranger);
  EXPECT_EQ(book.read(), before);
}

TEST(UnwindBook, ResultsOnePerPositionFiftyAtMostAndWhatDisarms) {
  test::TempDir dir;
  UnwindBook book(dir / "unwind-v1.json");
  ArmedPosition failing = armedIn("v", "f"), empty = armedIn("v", "e"), sold = armedIn("v", "s");
  for (const auto& position : {failing, empty, sold}) book.arm(position);
  // An ordinary failure leaves the position armed. Finding nothing held, or a sale that landed,
  // disarms it, so only "f" remains.
  book.record(resultOf(failing, "The node: busy", false));
  book.record(resultOf(empty, std::string(Unwind::noneHeld), false));
  book.record(resultOf(sold, std::nullopt, true));
  EXPECT_EQ(tokensOf(book.read().armed), (std::vector<std::string>{"f"}));

  UnwindResult second = resultOf(failing, "Failed: again", false);
  // A second result for the same position replaces the first and moves to the end, so the count
  // stays at three.
  book.record(second);
  auto results = book.read().results;
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results.back(), second);

  // These positions were never armed, yet their results are kept. Fifty more on top of three push
  // out the three oldest, which leaves "0" in front.
  for (int i = 0; i < 50; ++i) book.record(resultOf(armedIn("w", std::to_string(i)), "x", false));
  results = book.read().results;
  ASSERT_EQ(results.size(), 50u);
  EXPECT_EQ(results.front().position.token, "0");
}

TEST(UnwindBook, AnUnreadableFileIsSetAsideNotOverwritten) {
  test::TempDir dir;
  const auto path = dir / "unwind-v1.json";
  // This is valid JSON whose entry is not a position, so the failure lies in decoding and not in
  // parsing.
  AtomicFile::write(path, R"({"armed": [{"id": "not a position"}], "results": []})");
  UnwindBook book(path);
  EXPECT_EQ(book.read(), UnwindBook::File{});  // reads empty
  EXPECT_TRUE(std::filesystem::exists(path));  // and reading moves nothing

  book.arm(armedIn("v", "t"));
  EXPECT_EQ(book.read().armed.size(), 1u);
  // The first write moved the old content aside byte for byte, and the book started afresh with
  // one position.
  EXPECT_EQ(*AtomicFile::read(path.string() + ".unreadable"), R"({"armed": [{"id": "not a position"}], "results": []})");
}

TEST(UnwindBook, NoResultsKeyNoLocationAndAValueWithNoNumber) {
  test::TempDir dir;
  const auto path = dir / "unwind-v1.json";
  // A missing "results" key reads as an empty list.
  AtomicFile::write(path, R"({"armed": []})");
  EXPECT_EQ(UnwindBook(path).read(), UnwindBook::File{});

  // Without a location, arming is silently dropped and reading gives an empty book.
  UnwindBook nowhere(std::nullopt);
  nowhere.arm(armedIn("v", "t"));
  EXPECT_EQ(nowhere.read(), UnwindBook::File{});

  // A position whose figures are no numbers has no JSON form: nothing is written, the file
  // keeps what it held.
  UnwindBook book(dir / "other.json");
  ArmedPosition kept = armedIn("v", "kept");
  book.arm(kept);
  ArmedPosition bad = armedIn("v", "bad");
  bad.peak = std::numeric_limits<double>::quiet_NaN();
  book.arm(bad);
  EXPECT_EQ(book.read().armed, (std::vector<ArmedPosition>{kept}));
}

TEST(UnwindBook, ReadingUpdatesKeepLinesSavedMeanwhile) {
  test::TempDir dir;
  UnwindBook book(dir / "unwind-v1.json");
  // Stands for a copy held by a running loop, which goes stale once the guards are changed in the
  // book.
  ArmedPosition loopCopy = armedIn("v", "t");
  book.arm(loopCopy);
  ArmedPosition vetoed = loopCopy;
  vetoed.guards = {{UnwindGuard::Kind::stop, 0.05, 0, "veto"}};
  book.update(vetoed);

  loopCopy.peak = 3;
  loopCopy.entry.poolCash = 42;
  // Saves the peak and the entry figures from the stale copy but leaves the stored guards alone.
  // Writing the whole position would bring back the old guards and lose the "veto" line.
  book.updateReading(loopCopy);
  ArmedPosition stored = book.read().armed.at(0);
  EXPECT_EQ(stored.guards, vetoed.guards);
  EXPECT_EQ(stored.peak, 3);
  EXPECT_EQ(stored.entry.poolCash, 42);
}

}  // namespace unwind_book_tests
}  // namespace
}  // namespace qx
