#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Habits/Checks.h"
#include "Habits/LineCuts.h"
#include "Habits/SliceCuts.h"
#include "Habits/WorstBucket.h"

// The searches over fixed slices must give the plain searches' answers to the last bit for
// every order of the results, so each case below runs many shuffles of one set of results
// through both. The results mix magnitudes far apart (1e16 beside 1) so that a sum taken in
// another order comes out differently, and hold equal values, −0, NaN and infinities.

namespace qx {
namespace {
namespace slice_cuts_tests {  // the file's own names, apart from its folder's in the unity build

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kShuffles = 60;
// Every kernel this processor has: eight lanes, four and one.
constexpr LaneWidth kWidths[] = {LaneWidth::widest, LaneWidth::four, LaneWidth::one};

std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

// Results drawn from `palette`, `count` of them.
std::vector<double> resultsOf(const std::vector<double>& palette, std::size_t count, SplitMix64& random) {
  std::vector<double> results;
  for (std::size_t i = 0; i < count; ++i) results.push_back(palette[random.nextBelow(palette.size())]);
  return results;
}

const std::vector<std::vector<double>> kPalettes{
    {1e16, 1, -1e16, -1, 0.5, -3.25, 7},      // order-sensitive sums
    {-2, -2, -2, 3, 3},                       // few values, many ties
    {-0.0, 0.0, -1, 1},                       // signed zeros
    {-5, 4, kNaN, -1e16, 1e16, 1},            // a NaN now and then
    {-5, 4, kInf, -kInf, 2, -2, 1e16, -1},    // infinities
};

::testing::AssertionResult sameBucket(const std::optional<Checks::Bucket>& plain, const std::optional<Checks::Bucket>& fixed) {
  if (plain.has_value() != fixed.has_value()) return ::testing::AssertionFailure() << "one has no answer";
  if (plain && (plain->bucket != fixed->bucket || bitsOf(plain->total) != bitsOf(fixed->total)))
    return ::testing::AssertionFailure() << plain->bucket << " " << plain->total << " vs " << fixed->bucket << " "
                                         << fixed->total;
  return ::testing::AssertionSuccess();
}

// The rounds a case has been through so far, the latest `kKeptSets` of them: the searches of
// many sets at once are checked against the one-set searches over them, for every count of
// sets up to that (which the four-lane kernel takes four, two and one at a time, the
// eight-lane one eight, four, two and one).
constexpr std::size_t kKeptSets = 11;

struct KeptSets {
  std::vector<std::vector<double>> sets;

  void keep(const std::vector<double>& results) {
    if (sets.size() == kKeptSets) sets.erase(sets.begin());
    sets.push_back(results);
  }
  std::vector<std::span<const double>> spans() const { return {sets.begin(), sets.end()}; }
};

TEST(SliceCuts, BucketsGiveThePlainWorstBucketAndConcentration) {
  struct Case {
    int keys;     // distinct buckets; more than eight take the path without lanes
    int size;     // pairs
    double reference;
  };
  // Sizes around the counts that decide: 8 trades a bucket, 40 pairs for a concentration.
  const std::vector<Case> cases{{1, 20, -10}, {2, 16, -10}, {3, 23, -50}, {3, 24, -50}, {5, 39, -40},
                                {5, 40, -40}, {6, 41, -1e15}, {7, 120, -100}, {8, 100, -100}, {9, 100, -100},
                                {12, 200, -30}, {6, 0, -1}};
  SplitMix64 random(11);
  for (const Case& c : cases) {
    for (std::size_t p = 0; p < kPalettes.size(); ++p) {
      std::vector<std::int64_t> buckets;
      for (int i = 0; i < c.size; ++i) buckets.push_back(static_cast<std::int64_t>(random.nextBelow(c.keys)) * 3 - 4);
      std::vector<double> results = resultsOf(kPalettes[p], buckets.size(), random);
      const Checks::BucketSlices slices(buckets);
      std::vector<double> totals;
      KeptSets kept;
      for (int round = 0; round < kShuffles; ++round) {
        SCOPED_TRACE(testing::Message() << c.keys << " keys, " << c.size << " pairs, palette " << p << ", round " << round);
        std::vector<std::pair<std::int64_t, double>> pairs;
        for (std::size_t i = 0; i < buckets.size(); ++i) pairs.emplace_back(buckets[i], results[i]);
        kept.keep(results);
        const auto sets = kept.spans();
        for (const LaneWidth width : kWidths) {
          for (const std::int64_t least : {1, 2, 3, 4}) {
            ASSERT_TRUE(sameBucket(Checks::worstBucket(pairs, least), slices.worst(results, least, totals, width))) << least;
          }
          ASSERT_TRUE(sameBucket(Checks::lossConcentration(pairs, c.reference),
                                 slices.concentration(results, c.reference, totals, width)));
          std::vector<std::optional<Checks::Bucket>> worst(sets.size()), concentrated(sets.size());
          slices.worstOfEach(sets, 2, totals, worst, width);
          slices.concentrationOfEach(sets, c.reference, totals, concentrated, width);
          for (std::size_t k = 0; k < sets.size(); ++k) {
            ASSERT_TRUE(sameBucket(slices.worst(sets[k], 2, totals, width), worst[k])) << "set " << k;
            ASSERT_TRUE(sameBucket(slices.concentration(sets[k], c.reference, totals, width), concentrated[k])) << "set " << k;
          }
        }
        Stats::shuffle(std::span<double>(results), random);
      }
    }
  }
}

TEST(SliceCuts, ThresholdsGiveThePlainBestThreshold) {
  const std::vector<double> ages(std::begin(Checks::kAgeCuts), std::end(Checks::kAgeCuts));
  struct Case {
    std::vector<double> candidates;
    int size;
  };
  // The age cuts; unsorted candidates with a repeat and a NaN; more than eight (two passes);
  // sizes at the 5-a-side minimum.
  const std::vector<Case> cases{{ages, 9},
                                {ages, 10},
                                {ages, 11},
                                {ages, 300},
                                {{21600, 3600, kNaN, 3600, 2592000, -kInf}, 60},
                                {{1, 2, 3600, 5, 21600, 8, 86400, 100, 259200, 604800, 2592000}, 200}};
  // Values on the cuts themselves, between them, and not numbers.
  const std::vector<double> valuePalette{3600, 21600, 86400, 1800, 50000, 1e6, 3e6, kNaN, 0, 2, kInf};
  SplitMix64 random(12);
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    for (std::size_t p = 0; p < kPalettes.size(); ++p) {
      const std::vector<double> values = resultsOf(valuePalette, static_cast<std::size_t>(c.size), random);
      std::vector<double> results = resultsOf(kPalettes[p], values.size(), random);
      const Checks::ThresholdSlices slices(values, c.candidates);
      KeptSets kept;
      for (int round = 0; round < kShuffles; ++round) {
        SCOPED_TRACE(testing::Message() << "case " << n << ", palette " << p << ", round " << round);
        std::vector<std::pair<double, double>> pairs;
        for (std::size_t i = 0; i < values.size(); ++i) pairs.emplace_back(values[i], results[i]);
        const auto plain = Checks::bestThreshold(pairs, c.candidates);
        kept.keep(results);
        const auto sets = kept.spans();
        for (const LaneWidth width : kWidths) {
          const auto fixed = slices.best(results, width);
          ASSERT_EQ(plain.has_value(), fixed.has_value());
          if (plain) {
            EXPECT_EQ(bitsOf(plain->cut), bitsOf(fixed->cut));
            EXPECT_EQ(bitsOf(plain->total), bitsOf(fixed->total));
          }
          std::vector<std::optional<Checks::Threshold>> each(sets.size());
          slices.bestOfEach(sets, each, width);
          for (std::size_t k = 0; k < sets.size(); ++k) {
            const auto one = slices.best(sets[k], width);
            ASSERT_EQ(one.has_value(), each[k].has_value()) << "set " << k;
            if (one) {
              EXPECT_EQ(bitsOf(one->cut), bitsOf(each[k]->cut)) << "set " << k;
              EXPECT_EQ(bitsOf(one->total), bitsOf(each[k]->total)) << "set " << k;
            }
          }
        }
        Stats::shuffle(std::span<double>(results), random);
      }
    }
  }
}

TEST(SliceCuts, LineCutsGiveThePlainBestLineCut) {
  SplitMix64 random(13);
  // The five standard cuts over places with lower bounds, and ten made-up cuts (two passes)
  // whose sides overlap freely.
  const std::vector<double> counts{10, 49, 50, 99, 100, 300, 999, 1000, 2999, 3000, 5000};
  for (const int size : {10, 11, 40, 400}) {
    for (std::size_t p = 0; p < kPalettes.size(); ++p) {
      std::vector<Checks::LinePlace> places;
      for (int i = 0; i < size; ++i)
        places.push_back({static_cast<std::int64_t>(counts[random.nextBelow(counts.size())]), random.nextBelow(5) == 0});
      std::vector<Checks::LineCut> madeUp;
      for (std::int64_t cut = 0; cut < 10; ++cut) {
        Checks::LineCut one{cut, {}, {}};
        for (int i = 0; i < size; ++i) {
          const auto side = random.nextBelow(3);
          if (side == 0) one.late.push_back(static_cast<std::size_t>(i));
          if (side == 1) one.early.push_back(static_cast<std::size_t>(i));
        }
        madeUp.push_back(std::move(one));
      }
      std::vector<double> results = resultsOf(kPalettes[p], places.size(), random);
      for (const auto& cuts : {Checks::lineCuts(places), madeUp}) {
        const Checks::LineSlices slices(cuts, places.size());
        KeptSets kept;
        for (int round = 0; round < kShuffles; ++round) {
          SCOPED_TRACE(testing::Message() << size << " places, palette " << p << ", round " << round);
          const auto plain = Checks::bestLineCut(cuts, results);
          kept.keep(results);
          const auto sets = kept.spans();
          for (const LaneWidth width : kWidths) {
            const auto fixed = slices.best(results, width);
            ASSERT_EQ(plain.has_value(), fixed.has_value());
            if (plain) {
              EXPECT_EQ(plain->cut, fixed->cut);
              EXPECT_EQ(bitsOf(plain->lateTotal), bitsOf(fixed->lateTotal));
            }
            std::vector<std::optional<Checks::LateLoss>> each(sets.size());
            slices.bestOfEach(sets, each, width);
            for (std::size_t k = 0; k < sets.size(); ++k) {
              const auto one = slices.best(sets[k], width);
              ASSERT_EQ(one.has_value(), each[k].has_value()) << "set " << k;
              if (one) {
                EXPECT_EQ(one->cut, each[k]->cut) << "set " << k;
                EXPECT_EQ(bitsOf(one->lateTotal), bitsOf(each[k]->lateTotal)) << "set " << k;
              }
            }
          }
          Stats::shuffle(std::span<double>(results), random);
        }
      }
    }
  }
}

// Each group's total and the whole list's, summed in list order as a plain loop sums them;
// set k's at k × (groups + 1).
std::vector<double> plainGroupTotals(const std::vector<std::size_t>& groupOf, std::size_t groups,
                                     const std::vector<std::span<const double>>& sets) {
  std::vector<double> totals;
  for (const std::span<const double> set : sets) {
    std::vector<double> own(groups + 1, 0.0);
    for (std::size_t i = 0; i < std::min(set.size(), groupOf.size()); ++i) {
      own[groupOf[i]] += set[i];
      own[groups] += set[i];
    }
    totals.insert(totals.end(), own.begin(), own.end());
  }
  return totals;
}

TEST(SliceCuts, GroupTotalsAreThePlainListOrderSums) {
  // Groups that take one and two groups of four lanes (all eight of them), and more than
  // seven, which take no lanes; lengths that are not multiples of four, and none.
  struct Case {
    std::size_t groups;
    std::size_t size;
  };
  const std::vector<Case> cases{{1, 9}, {2, 0}, {3, 23}, {4, 30}, {7, 61}, {8, 64}, {15, 99}, {40, 201}};
  SplitMix64 random(15);
  for (const Case& c : cases) {
    for (std::size_t p = 0; p < kPalettes.size(); ++p) {
      std::vector<std::size_t> groupOf;
      for (std::size_t i = 0; i < c.size; ++i) groupOf.push_back(random.nextBelow(c.groups));
      const Checks::GroupSlices slices(groupOf, c.groups);
      ASSERT_EQ(slices.groups(), c.groups);
      std::vector<double> results = resultsOf(kPalettes[p], c.size, random);
      KeptSets kept;
      for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << c.groups << " groups, " << c.size << " trades, palette " << p << ", round "
                                        << round);
        kept.keep(results);
        const auto sets = kept.spans();
        const std::vector<double> plain = plainGroupTotals(groupOf, c.groups, sets);
        for (const LaneWidth width : kWidths) {
          std::vector<double> totals{1, 2, 3};  // scratch left over from before
          slices.totalsOfEach(sets, totals, width);
          ASSERT_EQ(totals.size(), plain.size());
          for (std::size_t t = 0; t < plain.size(); ++t) ASSERT_EQ(bitsOf(plain[t]), bitsOf(totals[t])) << "total " << t;
        }
        Stats::shuffle(std::span<double>(results), random);
      }
    }
  }
}

TEST(SliceCuts, GroupTotalsOfSetsOfOtherLengthsAreSummedAsAlone) {
  // Four sets of which one is shorter keep the four-at-a-time pass of the groups without
  // lanes from summing it over the others' length; one longer is summed over the trades.
  SplitMix64 random(16);
  for (const std::size_t groups : {3u, 20u}) {
    SCOPED_TRACE(testing::Message() << groups << " groups");
    std::vector<std::size_t> groupOf;
    for (int i = 0; i < 50; ++i) groupOf.push_back(random.nextBelow(groups));
    const Checks::GroupSlices slices(groupOf, groups);
    const std::vector<std::vector<double>> sets{resultsOf(kPalettes[0], 50, random), resultsOf(kPalettes[0], 50, random),
                                                resultsOf(kPalettes[3], 31, random), resultsOf(kPalettes[0], 50, random),
                                                resultsOf(kPalettes[0], 64, random), {},
                                                resultsOf(kPalettes[4], 50, random)};
    const std::vector<std::span<const double>> spans(sets.begin(), sets.end());
    const std::vector<double> plain = plainGroupTotals(groupOf, groups, spans);
    for (const LaneWidth width : kWidths) {
      std::vector<double> totals;
      slices.totalsOfEach(spans, totals, width);
      ASSERT_EQ(totals.size(), plain.size());
      for (std::size_t t = 0; t < plain.size(); ++t) EXPECT_EQ(bitsOf(plain[t]), bitsOf(totals[t])) << "total " << t;
    }
  }
}

// Sets of other lengths than the sides' (one shorter, one longer, one empty) are each summed
// over the trades both have, as one set alone is, also where they sit between sets of the
// full length.
TEST(SliceCuts, SetsOfOtherLengthsAreSummedAsAlone) {
  SplitMix64 random(14);
  const std::vector<double> values = resultsOf({3600, 21600, 86400, 1800, 50000, kNaN}, 50, random);
  const Checks::ThresholdSlices slices(values, Checks::kAgeCuts);
  const std::vector<std::vector<double>> sets{resultsOf(kPalettes[0], 50, random), resultsOf(kPalettes[0], 31, random),
                                              resultsOf(kPalettes[3], 50, random), resultsOf(kPalettes[0], 64, random),
                                              {},                                  resultsOf(kPalettes[4], 50, random)};
  const std::vector<std::span<const double>> spans(sets.begin(), sets.end());
  for (const LaneWidth width : kWidths) {
    std::vector<std::optional<Checks::Threshold>> each(spans.size());
    slices.bestOfEach(spans, each, width);
    for (std::size_t k = 0; k < spans.size(); ++k) {
      const auto one = slices.best(spans[k], width);
      ASSERT_EQ(one.has_value(), each[k].has_value()) << "set " << k;
      if (one) {
        EXPECT_EQ(bitsOf(one->total), bitsOf(each[k]->total)) << "set " << k;
      }
    }
  }
}

}  // namespace slice_cuts_tests
}  // namespace
}  // namespace qx
