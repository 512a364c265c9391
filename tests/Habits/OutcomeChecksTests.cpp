/*
 * Pins down when the sample and edge checks speak up and what they say, word for word. Trades come
 * from a small builder, and the edge cases pair them with statistics filled in by hand, so one
 * figure can cross a limit while the rest stand still. The two need not agree: counts and totals
 * in the expected texts follow the trades, rates and averages the statistics.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CheckTrips.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using namespace test;

std::vector<RoundTrip> scoredTrades(int count, double result = -1) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) trips.push_back(closedTrip("0x" + std::to_string(i), kMonday + i * kDay, kHour, result));
  return trips;
}

// Takes the statistics as given instead of deriving them from the trips, which lets a test put a
// losing average over winning trades.
Checks::Context with(const std::vector<RoundTrip>& trips, const ReviewStats& stats) {
  return Checks::Context::make(trips, stats, Calendar::utc(), kMonday);
}

TEST(SampleCheck, WarnsBelowTenClosedTrades) {
  test::LocaleScope english;
  const auto none = Checks::sample(contextOf({}));
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].kind, Insight::Kind::note);
  EXPECT_EQ(none[0].title, "No closed trades");
  EXPECT_EQ(none[0].detail, "Vornacle counts a trade once you close the full position.");
  EXPECT_FALSE(none[0].impactUSD.has_value());

  const auto four = Checks::sample(contextOf(scoredTrades(4)));
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].title, "Only 4 closed trades");
  EXPECT_EQ(four[0].detail, "Not enough round trips to spot patterns. Treat these results with caution.");
  EXPECT_EQ(Checks::sample(contextOf(scoredTrades(9))).size(), 1u);
  EXPECT_TRUE(Checks::sample(contextOf(scoredTrades(10))).empty());
}

// A negative expectancy outranks the rest, then a win rate close to breakeven, then a profit
// factor of at least 1.5. The cases change copies of one set of figures to show that order.
TEST(EdgeCheck, TheAverageTradeDecidesLeakNoteStrengthOrNothing) {
  test::LocaleScope english;
  ReviewStats stats;
  stats.winRate = 0.6;
  stats.expectancy = 2;
  stats.avgWin = 10;
  stats.avgLoss = -5;
  stats.breakEvenWinRate = 1.0 / 3;
  stats.profitFactor = 1.5;
  const auto five = scoredTrades(5, 2);

  EXPECT_TRUE(Checks::edge(with(scoredTrades(4, 2), stats)).empty());  // fewer than 5
  ReviewStats noExpectancy = stats;
  noExpectancy.expectancy.reset();
  EXPECT_TRUE(Checks::edge(with(five, noExpectancy)).empty());

  const auto strength = Checks::edge(with(five, stats));
  ASSERT_EQ(strength.size(), 1u);
  EXPECT_EQ(strength[0].id, "edge");
  EXPECT_EQ(strength[0].kind, Insight::Kind::strength);
  EXPECT_EQ(strength[0].title, "Your wins are much larger than your losses");
  // The record and $10.00 come from five trades of $2. Breakeven is 5 / (10 + 5), or 33%.
  EXPECT_EQ(strength[0].detail,
            "5 closed trades: 5–0 for $10.00. Average win $10.00, average loss −$5.00. Breakeven win rate is 33%; "
            "yours is 60%. Profit factor: 1.50.");
  EXPECT_FALSE(strength[0].advice || strength[0].network || strength[0].replay || strength[0].spec);

  ReviewStats weaker = stats;
  weaker.profitFactor = 1.49;
  EXPECT_TRUE(Checks::edge(with(five, weaker)).empty());

  ReviewStats nearBreakeven = stats;
  nearBreakeven.expectancy = 0;  // not a leak
  // About 38.2% against 33.3%, a gap just under five points. The profit factor is still 1.5, so
  // the note replaces the strength.
  nearBreakeven.winRate = 1.0 / 3 + 0.049;
  const auto note = Checks::edge(with(five, nearBreakeven));
  ASSERT_EQ(note.size(), 1u);
  EXPECT_EQ(note[0].kind, Insight::Kind::note);
  EXPECT_EQ(note[0].title, "Your win rate is near breakeven");
  EXPECT_TRUE(note[0].detail.ends_with(" If your win rate drops even slightly, you're net negative."));
  // The first sentence, all a tile shows, is the one the title promises: the two rates.
  EXPECT_TRUE(note[0].detail.starts_with("Breakeven win rate is 33%; yours is 38%. 5 closed trades: ")) << note[0].detail;

  ReviewStats losing = stats;
  losing.expectancy = -3;
  losing.profitFactor = 4;  // whatever the profit factor
  const auto leak = Checks::edge(with(scoredTrades(6, -3), losing));
  ASSERT_EQ(leak.size(), 1u);
  EXPECT_EQ(leak[0].kind, Insight::Kind::leak);
  EXPECT_EQ(leak[0].title, "Your average is −$3.00 per trade");
  EXPECT_EQ(leak[0].impactUSD, -18);  // the total result, not the expectancy

  ReviewStats noLosses;  // no loss: no average loss, break-even rate or profit factor
  noLosses.winRate = 1;
  noLosses.expectancy = 2;
  noLosses.avgWin = 2;
  EXPECT_TRUE(Checks::edge(with(five, noLosses)).empty());
  noLosses.expectancy = -1;
  // The negative expectancy brings an insight back, but its text shrinks to the record: without an
  // average loss, even the known average win of $2 is left out.
  EXPECT_EQ(Checks::edge(with(five, noLosses))[0].detail, "5 closed trades: 5–0 for $10.00.");
}

}  // namespace
}  // namespace qx
