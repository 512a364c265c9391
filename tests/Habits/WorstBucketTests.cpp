#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Habits/WorstBucket.h"

namespace qx {
namespace {
namespace worst_bucket_tests {  // the file's own names, apart from its folder's in the unity build

using Pairs = std::vector<std::pair<std::int64_t, double>>;

// `count` pairs in `bucket`, each with `result`.
void add(Pairs& pairs, std::int64_t bucket, int count, double result) {
  for (int i = 0; i < count; ++i) pairs.emplace_back(bucket, result);
}

TEST(WorstBucket, NeedsEnoughEligibleBucketsAndCountsEveryOtherPairAsTheRest) {
  Pairs pairs;
  add(pairs, 1, 8, -10);
  add(pairs, 2, 8, 5);
  add(pairs, 3, 7, -20);  // loses more, but 7 trades are not enough to be the worst
  EXPECT_EQ(Checks::worstBucket(pairs, 2), (Checks::Bucket{1, -80}));
  EXPECT_EQ(Checks::worstBucket(pairs, 3), std::nullopt);

  // The ineligible bucket still counts in the rest: at −30 a trade it drags the rest's
  // mean (−11.3) below the worst bucket's (−10).
  Pairs dragged;
  add(dragged, 1, 8, -10);
  add(dragged, 2, 8, 5);
  add(dragged, 3, 7, -30);
  EXPECT_EQ(Checks::worstBucket(dragged, 2), std::nullopt);

  // One eligible bucket: not enough for two, enough for one (the rest being ineligible).
  Pairs single;
  add(single, 4, 8, -10);
  add(single, 5, 3, 20);
  EXPECT_EQ(Checks::worstBucket(single, 2), std::nullopt);
  EXPECT_EQ(Checks::worstBucket(single, 1), (Checks::Bucket{4, -80}));
}

TEST(WorstBucket, TiesGoToTheSmallerBucketAndOnlyAStrictlyWorseMeanCounts) {
  Pairs tied;
  add(tied, 5, 8, -10);
  add(tied, 3, 8, -10);
  add(tied, 0, 8, 10);
  EXPECT_EQ(Checks::worstBucket(tied, 2), (Checks::Bucket{3, -80}));

  Pairs equalMeans;  // the rest does exactly as badly per trade
  add(equalMeans, 1, 8, -5);
  add(equalMeans, 2, 8, -5);
  EXPECT_EQ(Checks::worstBucket(equalMeans, 2), std::nullopt);

  Pairs flat;  // the worst total is 0, not a loss
  add(flat, 1, 8, 0);
  add(flat, 2, 8, 5);
  EXPECT_EQ(Checks::worstBucket(flat, 2), std::nullopt);
}

// Four eligible buckets and one single trade of `other` in bucket 7; the worst bucket loses
// `worst` over 8 trades, the others win.
Pairs concentrated(double worst, double other, int winners = 31) {
  Pairs pairs;
  add(pairs, 1, 8, worst / 8);
  if (other != 0) add(pairs, 7, 1, other);
  add(pairs, 2, 8, 100);
  add(pairs, 3, 8, 100);
  add(pairs, 4, winners - 16, 100);
  return pairs;
}

TEST(LossConcentration, NeedsFortyPairsAQuarterOfTheLosingBucketsAndATenthOfTheReference) {
  // Losing buckets lose 1,400 together, so the worst must lose at least 350.
  EXPECT_EQ(Checks::lossConcentration(concentrated(-300, -1100), -2000), std::nullopt);
  EXPECT_EQ(Checks::lossConcentration(concentrated(-400, -1000), -2000), (Checks::Bucket{1, -400}));

  // A tenth of a −2,000 reference is −200.
  EXPECT_EQ(Checks::lossConcentration(concentrated(-200, 0, 32), -2000), (Checks::Bucket{1, -200}));
  EXPECT_EQ(Checks::lossConcentration(concentrated(-199, 0, 32), -2000), std::nullopt);

  // 39 pairs are never enough.
  const Pairs full = concentrated(-400, -1000);
  ASSERT_EQ(full.size(), 40u);
  EXPECT_EQ(Checks::lossConcentration(Pairs(full.begin(), full.end() - 1), -2000), std::nullopt);

  // Three eligible buckets at least: with two the worst is not searched for.
  Pairs two;
  add(two, 1, 20, -20);
  add(two, 2, 20, 10);
  EXPECT_EQ(Checks::lossConcentration(two, -2000), std::nullopt);
}

}  // namespace worst_bucket_tests
}  // namespace
}  // namespace qx
