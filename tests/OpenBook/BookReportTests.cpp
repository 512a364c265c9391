// Which open positions are one bet, and the book as it stood at a past moment.

#include "OpenBook/BookAnalysis.h"
#include "OpenBook/PastBook.h"
#include "Records/BookReport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Records/RoundTrip.h"

namespace qx {
namespace {

using Returns = BookReport::Returns;
using Holders = BookReport::Holders;

/// `n` hourly returns from bucket `first` on, moving with `sign` × a fixed zig-zag.
Returns moving(std::int64_t first, std::int64_t n, double sign = 1) {
  // The values run -0.01, 0, 0.03, -0.04, 0, 0.01 and so on, repeating after 15. The pattern
  // counts from i, not from the bucket, so two calls with the same start agree bucket by bucket,
  // while different starts can put them out of step.
  Returns out;
  for (std::int64_t i = 0; i < n; ++i) out[first + i] = sign * ((i % 3) - 1) * 0.01 * (1 + static_cast<double>(i % 5));
  return out;
}

Holders holders(int from, int count) {
  // Two ranges share the names their numbers share: holders(0, 8) and holders(2, 8) have h2 to h7
  // in common, 6 of 10 distinct names.
  Holders out;
  for (int i = from; i < from + count; ++i) out.insert("h" + std::to_string(i));
  return out;
}

// A bucket includes the multiple of the step that ends it: 7,200 falls in bucket 2 and 7,201 in
// bucket 3. The last price in a bucket stands for it, and a return belongs to the later of two
// neighbouring buckets.
TEST(BookOverlap, ReturnsPerBucket) {
  const double step = 3'600;
  const std::vector<PricePath::Sample> samples{
      {7'200, 1.0},   // bucket 2: at the window's start minus a step, left out
      {7'201, 2.0},   // bucket 3
      {10'800, 3.0},  // bucket 3 again: replaces 2.0
      {14'000, 6.0},  // bucket 4
      {15'000, 0.0},  // not priced
      {21'600, 9.0},  // bucket 6: no price in bucket 5, so no return
      {25'200, 18.0}, // bucket 7
      {25'201, 99.0}, // after `to`
  };
  // Bucket 4 is 6 / 3 - 1 and bucket 7 is 18 / 9 - 1. Had 2.0 stayed in bucket 3, the first would
  // be 2.0; had the sample at 7,200 been let in, bucket 3 would have a return as well. The end at
  // 25,200 is inclusive.
  EXPECT_EQ(BookAnalysis::returns(samples, 10'800, 25'200, step), (Returns{{4, 1.0}, {7, 1.0}}));
  // A step of 0 or NaN can't divide time into buckets, so the result is empty.
  EXPECT_TRUE(BookAnalysis::returns(samples, 0, 30'000, 0).empty());
  EXPECT_TRUE(BookAnalysis::returns(samples, 0, 30'000, std::nan("")).empty());
  EXPECT_TRUE(BookAnalysis::returns({{-7'200, 1}, {-3'600, 2}}, -1e9, 0, 3'600).size() == 1) << "negative buckets count too";
}

TEST(BookOverlap, CorrelationNeedsFortyEightCommonBucketsAndMovement) {
  EXPECT_EQ(BookAnalysis::correlation(moving(0, 47), moving(0, 47)), std::nullopt);
  EXPECT_DOUBLE_EQ(*BookAnalysis::correlation(moving(0, 48), moving(0, 48)), 1.0);
  // Buckets 0 to 99 against 53 to 152 leave 53 to 99: the shared buckets count, not the length of
  // either series.
  EXPECT_EQ(BookAnalysis::correlation(moving(0, 100), moving(53, 100)), std::nullopt) << "47 buckets in common";
  // This 0 is a known link, unlike nullopt, so such a pair counts as compared.
  EXPECT_EQ(*BookAnalysis::correlation(moving(0, 60), moving(0, 60, -1)), 0.0) << "a negative correlation counts as 0";
  Returns flat;
  // A constant series has no variance, and the correlation would divide by 0; it is therefore
  // unknown, not 0.
  for (int i = 0; i < 60; ++i) flat[i] = 0.01;
  EXPECT_EQ(BookAnalysis::correlation(flat, moving(0, 60)), std::nullopt);
}

TEST(BookOverlap, PairPassTable) {
  const std::optional<Returns> none;
  const std::optional<Holders> noHolders;
  // Empty bets or overlap mean that the figure is withheld. clusters holds places in weights, and
  // known counts the pairs that have a link.
  struct Case {
    const char* name;
    std::vector<double> weights;
    std::vector<std::optional<Returns>> hourly, recent;
    std::vector<std::optional<Holders>> holders;
    std::optional<double> bets, overlap;
    std::vector<std::vector<std::int64_t>> clusters;
    std::int64_t known;
  };
  const double q = 0.25;
  // Bets are 1 over the sum of squared weights plus twice each pair's weight product times its
  // link. Two halves linked at 0.6 give 1 / (0.25 + 0.25 + 2 × 0.25 × 0.6) = 1.25. The holder link
  // is shared names over distinct names, so 49 of 100 give 0.49, just short of the 0.5 that joins
  // a cluster; a larger correlation takes its place. Weights are not scaled to sum to 1: a single
  // 0.5 gives 1 / 0.25 = 4.
  const std::vector<Case> cases{
      {"empty book", {}, {}, {}, {}, 0.0, 0.0, {}, 0},
      {"one entry", {1}, {none}, {none}, {noHolders}, 1.0, 1.0, {}, 0},
      {"one light entry", {0.5}, {none}, {none}, {noHolders}, 4.0, 0.5, {}, 0},
      {"all weights zero", {0, 0}, {none, none}, {none, none}, {holders(0, 2), holders(5, 2)}, std::nullopt, 0.0, {}, 1},
      {"four independent", {q, q, q, q}, {none, none, none, none}, {none, none, none, none},
       {holders(0, 3), holders(10, 3), holders(20, 3), holders(30, 3)}, 4.0, q, {}, 6},
      {"four correlated", {q, q, q, q}, {moving(0, 60), moving(0, 60), moving(0, 60), moving(0, 60)}, {none, none, none, none},
       {noHolders, noHolders, noHolders, noHolders}, 1.0, 1.0, {{0, 1, 2, 3}}, 6},
      {"link 0.5 joins", {0.5, 0.5}, {none, none}, {none, none}, {Holders{"a", "b"}, Holders{"b"}}, 1 / (0.5 + 0.25), 1.0, {{0, 1}}, 1},
      {"link 0.49 adds but does not join", {0.5, 0.5}, {none, none}, {none, none}, {holders(0, 74), holders(25, 75)},
       1 / (0.5 + 0.49 * 0.5), 0.5, {}, 1},
      {"holders lift a zero correlation", {0.5, 0.5}, {moving(0, 60), moving(0, 60, -1)}, {none, none},
       {holders(0, 8), holders(2, 8)}, 1 / (0.5 + 0.6 * 0.5), 1.0, {{0, 1}}, 1},
      {"two empty holder sets are known", {0.5, 0.5}, {none, none}, {none, none}, {Holders{}, Holders{}}, 2.0, 0.5, {}, 1},
      {"47 hourly buckets fall back to quarter hours", {0.5, 0.5}, {moving(0, 47), moving(0, 47)},
       {moving(0, 50), moving(0, 50)}, {noHolders, noHolders}, 1.0, 1.0, {{0, 1}}, 1},
      {"an hourly link is used even when the quarter-hour one is larger", {0.5, 0.5}, {moving(0, 60), moving(0, 60, -1)},
       {moving(0, 50), moving(0, 50)}, {noHolders, noHolders}, 2.0, 0.5, {}, 1},
  };
  for (const Case& c : cases) {
    // The recent returns are read where the hourly ones give no correlation. 47 hourly buckets are
    // too few and fall back, while a negative hourly correlation is a known 0 and blocks the
    // fallback.
    const auto result = BookAnalysis::overlap(c.weights, c.hourly, c.recent, c.holders);
    const auto n = static_cast<std::int64_t>(c.weights.size());
    EXPECT_EQ(result.pairs, n * (n - 1) / 2) << c.name;
    EXPECT_EQ(result.pairsKnown, c.known) << c.name;
    EXPECT_EQ(result.clusters, c.clusters) << c.name;
    // Has to be a fatal check, since the comparison below reads the optional and must not reach an
    // empty one.
    ASSERT_EQ(result.effectiveBets.has_value(), c.bets.has_value()) << c.name;
    if (c.bets) {
      EXPECT_NEAR(*result.effectiveBets, *c.bets, 1e-12) << c.name;
    }
    ASSERT_EQ(result.maxOverlap.has_value(), c.overlap.has_value()) << c.name;
    if (c.overlap) {
      EXPECT_NEAR(*result.maxOverlap, *c.overlap, 1e-12) << c.name;
    }
  }
}

// Entries 0 and 4 share no name, yet both link to 2: {a} and {b} each have 1 of 2 distinct names
// in common with {a, b}, exactly 0.5. Joining has to carry through 2 to put all three together.
TEST(BookOverlap, LinksJoinThroughChainsAndClustersListInPlaceOrder) {
  // 0–2 and 2–4 linked, 1–3 linked, the rest apart.
  const std::vector<std::optional<Holders>> sets{Holders{"a"}, Holders{"x"}, Holders{"a", "b"}, Holders{"x"}, Holders{"b"}};
  const std::vector<std::optional<Returns>> none(5);
  const auto result = BookAnalysis::overlap(std::vector<double>(5, 0.2), none, none, sets);
  EXPECT_EQ(result.clusters, (std::vector<std::vector<std::int64_t>>{{0, 2, 4}, {1, 3}}));
  // Three entries of 0.2 against two: the largest cluster's weight is the overlap.
  EXPECT_NEAR(*result.maxOverlap, 0.6, 1e-12);
}

// Buckets 0 to 99 share 50 with each of the two halves, enough for a correlation, whereas the
// halves themselves never meet.
TEST(BookOverlap, UnknownPairsUpToAFifthOfThePairWeight) {
  // Entry 0 compares with 1 and with 2; 1 and 2 share no bucket.
  const std::vector<Returns> hourly{moving(0, 100), moving(0, 50), moving(50, 50)};
  // Pair weights 0.125, 0.125 and 0.0625 unknown: exactly a fifth.
  auto atFifth = BookAnalysis::overlap({0.5, 0.25, 0.25}, hourly);
  // The limit is inclusive and goes by weight product, not by number: one pair of three is
  // unknown, yet 0.0625 / 0.3125 is 0.2.
  EXPECT_TRUE(atFifth.effectiveBets && atFifth.maxOverlap);
  EXPECT_EQ(atFifth.pairsKnown, 2);
  // The products are 0.12, 0.12 and 0.09, so 0.09 / 0.33, about 0.27, is unknown. Both figures are
  // withheld, while pairs still counts all three.
  auto beyond = BookAnalysis::overlap({0.4, 0.3, 0.3}, hourly);
  EXPECT_FALSE(beyond.effectiveBets || beyond.maxOverlap);
  EXPECT_EQ(beyond.pairs, 3);
}

// MARK: - The book at a past moment

constexpr Date kAt = 1'714'550'400;

// Quantities are given as positive numbers for sales and sent tokens too; the side tells the
// direction.
Fill fill(Fill::Side side, Date time, double qty, double usd) {
  Fill f;
  f.side = side;
  f.time = time;
  f.qty = qty;
  f.usd = usd;
  return f;
}

RoundTrip position(std::vector<Fill> fills) {
  RoundTrip trip;
  trip.asset = AssetID{Network::base(), "0xa"};
  // Has to read the first fill before the move below, which leaves the vector's content
  // unspecified. The fills are expected in time order, so that the first one opens the trip.
  trip.openedAt = fills.empty() ? kAt - 100 : fills.front().time;
  trip.fills = std::move(fills);
  return trip;
}

// Each entry is a time with the token reserve and then the cash reserve, the two sides a pool
// state is built from.
PoolTape tape(std::vector<std::pair<Date, std::pair<double, double>>> swaps, bool complete = true,
              PoolTape::Kind kind = PoolTape::Kind::v2) {
  PoolTape out;
  out.pool = "0xpool";
  out.kind = kind;
  out.complete = complete;
  for (const auto& [time, reserves] : swaps) {
    PoolSwap swap;
    swap.time = time;
    swap.token = reserves.first;
    swap.cash = reserves.second;
    out.swaps.push_back(swap);
  }
  return out;
}

TEST(PastBook, HeldAndCostFromTheFillsBeforeTheMoment) {
  const auto atMoment = PastBook::make(position({fill(Fill::Side::buy, kAt, 10, 100)}), kAt);
  EXPECT_EQ(atMoment, std::nullopt) << "a fill exactly at the moment does not count";
  const auto justBefore = PastBook::make(position({fill(Fill::Side::buy, kAt - 1, 10, 100)}), kAt);
  ASSERT_TRUE(justBefore);
  EXPECT_EQ(justBefore->held, 10);
  EXPECT_EQ(justBefore->cost, 100);

  // Partly sold, then topped up by a receipt: only buys set the average price.
  const auto mixed = PastBook::make(position({fill(Fill::Side::buy, kAt - 50, 10, 100), fill(Fill::Side::buy, kAt - 40, 10, 300),
                                                      fill(Fill::Side::sell, kAt - 30, 5, 80), fill(Fill::Side::received, kAt - 20, 3, 0),
                                                      fill(Fill::Side::sent, kAt - 10, 2, 0)}),
                                            kAt);
  ASSERT_TRUE(mixed);
  EXPECT_DOUBLE_EQ(mixed->held, 16);
  EXPECT_DOUBLE_EQ(mixed->cost, 400.0 * 16 / 20);

  // Without a buy there is no average price, so the position is left out and not entered at a cost
  // of 0.
  EXPECT_EQ(PastBook::make(position({fill(Fill::Side::received, kAt - 50, 10, 0)}), kAt), std::nullopt)
      << "received without any buy";
  EXPECT_EQ(PastBook::make(position({fill(Fill::Side::buy, kAt - 50, 10, 100), fill(Fill::Side::sell, kAt - 40, 10, 90)}), kAt),
            std::nullopt)
      << "nothing held";
}

TEST(PastBook, ThePoolIsTheLastCompleteTapeSwapWithReserves) {
  auto trip = position({fill(Fill::Side::buy, kAt - 500, 10, 100)});
  // The swaps lie on both sides of the moment: the one 100 seconds before replaces the older one,
  // and the later one must not leak into the past.
  trip.tape = tape({{kAt - 400, {1'000, 50}}, {kAt - 100, {900, 60}}, {kAt + 100, {800, 70}}}, true, PoolTape::Kind::curve);
  auto past = PastBook::make(trip, kAt);
  ASSERT_TRUE(past && past->pool);
  // Kind and pool name come from the tape, reserves and time from the chosen swap. The cash side
  // is the native coin of the trip's network, and 0.0125 is the fee for the curve kind.
  EXPECT_EQ(*past->pool, (PoolState{PoolState::Kind::curve, "0xpool", 900, 60, AssetID::native(Network::base()), 0.0125, kAt - 100}));

  struct Case {
    const char* name;
    PoolTape tape;
  };
  // None of these tapes removes the position: make still returns a value, and just its pool is
  // empty.
  for (const Case& c : {Case{"incomplete", tape({{kAt - 100, {900, 60}}}, false)}, Case{"first swap later", tape({{kAt + 1, {900, 60}}})},
                        Case{"no token reserve", tape({{kAt - 100, {0, 60}}})}, Case{"no cash reserve", tape({{kAt - 100, {900, 0}}})}}) {
    trip.tape = c.tape;
    EXPECT_EQ(PastBook::make(trip, kAt)->pool, std::nullopt) << c.name;
  }
  EXPECT_EQ(PastBook::fee(PoolState::Kind::v2), 0.003);
  EXPECT_EQ(PastBook::fee(PoolState::Kind::v3), 0.003);
  EXPECT_EQ(PastBook::fee(PoolState::Kind::product), 0.0025);
}

TEST(PastBook, HourlyReturnsOfTheWeekBefore) {
  auto trip = position({fill(Fill::Side::buy, kAt - 900'000, 10, 100)});
  std::vector<PricePath::Sample> samples;
  // Samples start before the week and run two hours past the moment, which tests both edges of the
  // window. Steps of 3,600 through a period of 7,200 make the price alternate between two values,
  // so no return is 0.
  for (Date t = kAt - 800'000; t <= kAt + 7'200; t += 3'600) samples.push_back({t, 1 + std::fmod(t, 7'200) / 7'200});
  trip.path = PricePath::fromSamples(samples, std::vector<double>(samples.size(), 0));
  const auto past = PastBook::make(trip, kAt);
  EXPECT_EQ(past->returns, BookAnalysis::returns(samples, kAt - 604'800, kAt, 3'600));
  // One return for each of the 168 hours. The first hour has one because the bucket ending at the
  // window's start is let in as its predecessor.
  EXPECT_EQ(past->returns.size(), 168u);
  EXPECT_TRUE(PastBook::make(position({fill(Fill::Side::buy, kAt - 10, 1, 1)}), kAt)->returns.empty());
}

BookReport::Past pooled(double cost, std::optional<PoolState::Kind> kind, double held = 10) {
  BookReport::Past past;
  past.held = held;
  past.cost = cost;
  // The reserves give a price of 100 / 1,000 = 0.1, so the ten tokens held by default are marked
  // at 1 dollar. Without a kind the position has a cost but no pool.
  if (kind) past.pool = PoolState{*kind, "p", 1'000, 100, AssetID::native(Network::base()), PastBook::fee(*kind), kAt};
  return past;
}

TEST(PastBook, HaircutWeightsByCostAndNeedsEightyPercentCover) {
  EXPECT_EQ(PastBook::haircut({}), 0.0);
  // A position without a pool has an unknown haircut, whereas an empty book has a known one of 0.
  EXPECT_EQ(PastBook::haircut({pooled(100, std::nullopt)}), std::nullopt);

  // Selling 10 into 1,000 / 100 at price 0.1: what the pool pays against 10 × 0.1.
  auto cut = [](double fee) {
    // The fee comes off the tokens first, and the rest trades against a constant product of the
    // reserves. At 0.0125, 9.875 tokens go in and 987.5 / 1,009.875, about 0.978, comes out
    // against a mark of 1: a cut of about 0.022, made of the fee and the pool's own price move.
    const double sold = (1 - fee) * 10;
    return 1 - (100 * sold / (1'000 + sold)) / 1.0;
  };
  EXPECT_DOUBLE_EQ(*PastBook::haircut({pooled(100, PoolState::Kind::curve)}), cut(0.0125));
  EXPECT_DOUBLE_EQ(*PastBook::haircut({pooled(100, PoolState::Kind::product)}), cut(0.0025));
  // Both positions hold ten tokens, so the 30 to 90 split can come from cost alone.
  EXPECT_DOUBLE_EQ(*PastBook::haircut({pooled(30, PoolState::Kind::v2), pooled(90, PoolState::Kind::curve)}),
                   (30 * cut(0.003) + 90 * cut(0.0125)) / 120);

  // Cover is the share of cost that has a pool: 79 of 100 is too little and 80 is enough. The
  // uncovered 20 also stays out of the average, so the result is the full cut(0.003) and not 0.8
  // of it.
  EXPECT_EQ(PastBook::haircut({pooled(79, PoolState::Kind::v2), pooled(21, std::nullopt)}), std::nullopt);
  EXPECT_DOUBLE_EQ(*PastBook::haircut({pooled(80, PoolState::Kind::v2), pooled(20, std::nullopt)}), cut(0.003));
}

TEST(PastBook, OverlapOfThePastBook) {
  EXPECT_EQ(PastBook::overlap({}), (std::pair{0.0, 0.0}));
  // A lone position has the full weight and needs neither returns nor a pool.
  EXPECT_EQ(PastBook::overlap({pooled(50, std::nullopt)}), (std::pair{1.0, 1.0}));
  auto a = pooled(50, std::nullopt), b = pooled(50, std::nullopt);
  // One bucket short of the 48 a correlation needs. The only pair is then unknown, far past the
  // fifth that is tolerated, so there is no result; with one bucket more the equal series
  // correlate at 1 and the two positions are one bet.
  a.returns = moving(0, 47);
  b.returns = moving(0, 47);
  EXPECT_EQ(PastBook::overlap({a, b}), std::nullopt) << "the one pair is unknown";
  a.returns = moving(0, 48);
  b.returns = moving(0, 48);
  EXPECT_EQ(PastBook::overlap({a, b}), (std::pair{1.0, 1.0}));
}

}  // namespace
}  // namespace qx
