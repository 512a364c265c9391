#include <gtest/gtest.h>

#include <cstdint>

#include "Foundation/SplitMix64.h"

// Expected values come from a separate reference script written from the algorithm's
// description (draw, 128-bit product, reject while the low half is below (2^64 − m) mod m).

namespace qx {
namespace {
namespace next_below_tests {  // the file's own names, apart from its folder's in the unity build

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

TEST(NextBelow, KnownAnswersOfTheChanceTestSeeds) {
  SplitMix64 shuffles(0x5175617276656E69ULL);
  EXPECT_EQ(shuffles.nextBelow(2), 0u);
  EXPECT_EQ(shuffles.nextBelow(3), 0u);
  EXPECT_EQ(shuffles.nextBelow(10), 7u);
  EXPECT_EQ(shuffles.nextBelow(1000), 862u);
  EXPECT_EQ(shuffles.nextBelow(7), 0u);
  EXPECT_EQ(shuffles.nextBelow(1), 0u);  // a bound of 1 still takes its draw
  EXPECT_EQ(shuffles.state, 0x5175617276656E69ULL + 6 * kGolden);

  SplitMix64 samples(0x5772697474656EULL);
  EXPECT_EQ(samples.nextBelow(5), 3u);
  EXPECT_EQ(samples.nextBelow(17), 3u);
  EXPECT_EQ(samples.nextBelow((std::uint64_t{1} << 40) + 3), 992632899968u);
}

TEST(NextBelow, RejectsWhereThePositionDrawWouldNot) {
  // With a bound just above 2^63 about half of all draws fall in the rejected stretch; from
  // seed 0 the first two do, so the answer comes from the third draw.
  const std::uint64_t half = (std::uint64_t{1} << 63) + 1;
  SplitMix64 rejecting(0);
  EXPECT_EQ(rejecting.nextBelow(half), 243808509735772839u);
  EXPECT_EQ(rejecting.state, 3 * kGolden);

  // Above 2^62 a quarter of the draws are rejected; from seed 2 the position draw keeps the
  // first, rejected draw and the two part ways.
  const std::uint64_t quarter = (std::uint64_t{1} << 62) + 1;
  SplitMix64 uniform(2);
  SplitMix64 position(2);
  EXPECT_EQ(uniform.nextBelow(quarter), 2746895812035318988u);
  EXPECT_EQ(position.index(static_cast<std::int64_t>(quarter)), 2726381431439087028);
  EXPECT_EQ(uniform.state, 2 + 3 * kGolden);
  EXPECT_EQ(position.state, 2 + kGolden);
}

}  // namespace next_below_tests
}  // namespace
}  // namespace qx
