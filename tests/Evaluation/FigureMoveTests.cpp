/*
 * Pins down how a stored mark of what the rules kept on each trade is compared with the present
 * book. keepsMark turns a book and the ids of the rules in force into amounts by markKey;
 * FigureMove::make sets an older mark against the book and splits the difference into new trades,
 * older trades, arrived paths and changed rules. markOf writes old marks by hand, so each part has
 * a known cause.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Evaluation/FigureMove.h"
#include "Foundation/Stats.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"

namespace qx {
namespace {

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using Kind = FigureMove::Kind;
using Part = FigureMove::Part;

constexpr Date kMarkDate = 10'000;

TEST(KeepsMarks, KeysAreBase36HashesOfTheTripIds) {
  EXPECT_EQ(markKey(""), "33niihzj4ux45");
  EXPECT_EQ(markKey("a"), "2o0ongoiv4rrg");
  std::uint64_t value = 0;
  // Reads the key back, most significant digit first, with a to z standing for 10 to 35, to show
  // that it holds the whole 64-bit seed.
  for (char c : markKey("solana:mint:1700000000.0")) value = value * 36 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  EXPECT_EQ(value, Stats::seed("solana:mint:1700000000.0"));

  std::vector<RoundTrip> trips{trip("A", 1, 10, -20), trip("B", 2, 20, 5), trip("OPEN", 3, std::nullopt, 0)};
  trips[1].path = PricePath{};
  auto book = bookOf(trips, {floorRule("cut", {trips[0].id()}, -5)});
  auto mark = keepsMark(book, {"cut"});
  // The rule floors A's loss of 20 at 5, so 15 is kept. B has no rule yet is listed with 0; the
  // open trip is left out.
  EXPECT_EQ(mark.keeps, (std::map<std::string, double>{{markKey(trips[0].id()), 15}, {markKey(trips[1].id()), 0}}));
  EXPECT_EQ(mark.noPath, std::set<std::string>{markKey(trips[0].id())});
  EXPECT_EQ(nlohmann::json(mark).get<KeepsMark>(), mark);
}

/// A mark built by hand: key → amount, with the keys that had no path.
KeepsMark markOf(std::map<std::string, double> keeps, std::set<std::string> noPath = {}) {
  return KeepsMark{std::move(keeps), std::move(noPath)};
}

TEST(FigureMoves, SplitTheChangeIntoFourParts) {
  // Now: A kept 10 (path arrived since), B kept 8 (rules changed), C new kept 5, D new
  // closed before the mark; E left the book.
  std::vector<RoundTrip> trips{trip("A", 1, 100, -20), trip("B", 2, 200, -20), trip("C", 3, kMarkDate + 1, -20),
                               trip("D", 4, kMarkDate, -20)};
  // With a path on every trip now, only A, listed in the old mark's noPath, can count as a path
  // that arrived.
  for (auto& t : trips) t.path = PricePath{};
  auto book = bookOf(trips, {floorRule("a", {trips[0].id()}, -10), floorRule("b", {trips[1].id()}, -12),
                             floorRule("c", {trips[2].id()}, -15), floorRule("d", {trips[3].id()}, -16)});
  RuleBook::RuleIDs on{"a", "b", "c", "d"};
  const auto key = [&](std::size_t i) { return markKey(trips[i].id()); };
  auto old = markOf({{key(0), 2}, {key(1), 4}, {"gone", 12}}, {key(0)});

  auto move = FigureMove::make(old, kMarkDate, book, on, false);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->paths, (Part{1, 8}));
  // B went from 4 to 8, and the vanished trade takes its 12 away: two trades, -8 together.
  EXPECT_EQ(move->rules, (Part{2, 4 - 12}));
  EXPECT_EQ(move->fresh, (Part{2, 5 + 4})) << "without a reread every trade missing from the mark is new";
  EXPECT_EQ(move->older, (Part{0, 0}));
  EXPECT_EQ(move->total, 8 - 8 + 9);

  auto reread = FigureMove::make(old, kMarkDate, book, on, true);
  ASSERT_TRUE(reread);
  // C closed one second after the mark and is new; D closed exactly at it and counts as older.
  EXPECT_EQ(reread->fresh, (Part{1, 5}));
  EXPECT_EQ(reread->older, (Part{0, 4 - 12})) << "one older trade in, one left: shown as 0 trades";
  EXPECT_EQ(reread->rules, (Part{1, 4}));
}

TEST(FigureMoves, SmallChangesAndEqualMarksGiveNoMove) {
  std::vector<RoundTrip> trips{trip("A", 1, 100, -20)};
  auto book = bookOf(trips, {floorRule("a", {trips[0].id()}, -10)});
  const auto key = markKey(trips[0].id());
  auto now = keepsMark(book, {"a"});
  EXPECT_FALSE(FigureMove::make(now, kMarkDate, book, {"a"}, false));
  // The change of -0.004 is too small to report, while 0.006 below is enough. Passing now.noPath
  // keeps the path state equal, so the difference falls to the rules.
  EXPECT_FALSE(FigureMove::make(markOf({{key, 10.004}}, now.noPath), kMarkDate, book, {"a"}, false));
  auto moved = FigureMove::make(markOf({{key, 9.994}}, now.noPath), kMarkDate, book, {"a"}, false);
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->rules.usd, 0.006, 1e-9);
  // A tiny amount that left the book is ignored; a new trade with an equal and opposite
  // change nets to nothing.
  EXPECT_FALSE(FigureMove::make(markOf({{key, 10}, {"gone", 0.001}}, now.noPath), kMarkDate, book, {"a"}, false));
  // The net total decides: 10 gone and 10 new give no move, although each side alone would be
  // large enough.
  EXPECT_FALSE(FigureMove::make(markOf({{"gone", 10}}), kMarkDate, book, {"a"}, false));
}

TEST(FigureMoves, PartsListTheWorthyOnesLargestFirst) {
  FigureMove move;
  move.fresh = {2, 5};
  move.older = {3, 0};
  move.paths = {1, -8};
  move.rules = {1, 5};
  auto parts = move.parts();
  std::vector<Kind> kinds;
  for (const auto& [kind, part] : parts) kinds.push_back(kind);
  // Order goes by size without sign, so -8 leads; the tie at 5 puts fresh before rules, and older
  // drops out for its zero amount despite its 3 trades.
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::paths, Kind::fresh, Kind::rules}));
}

}  // namespace
}  // namespace qx
