#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <vector>

#include "Foundation/EightLanes.h"
#include "Foundation/LaneWidth.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Foundation/WideDraws.h"

// Each kernel against the one-at-a-time calls it stands for, written out here as the
// resamplings made them before the draws went eight at a time.

namespace qx {
namespace {
namespace wide_draws_tests {  // the file's own names, apart from its folder's in the unity build

constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ULL;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// A seed whose draw number `draw` (from 1) is 0: a draw of 0 is redrawn by `nextBelow`
/// for every bound that is no power of two.
constexpr std::uint64_t zeroAtDraw(std::uint64_t draw) { return 0 - draw * kStep; }

std::vector<std::uint64_t> bitsOf(std::span<const double> values) {
  std::vector<std::uint64_t> bits;
  for (const double v : values) bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

/// The bits, with every NaN as one: which NaN a sum meeting two of them ends in depends on
/// the order the compiler gives each addition's operands, and the unoptimised build orders
/// them otherwise than the optimised one.
std::vector<std::uint64_t> bitsAnyNaN(std::span<const double> values) {
  std::vector<std::uint64_t> bits;
  for (const double v : values) bits.push_back(std::isnan(v) ? 0x7FF8000000000000ULL : std::bit_cast<std::uint64_t>(v));
  return bits;
}

// Counts around the eight lanes, and the seeds: plain, and one drawing 0 in the first lanes,
// in a later stretch and in the draws past the last whole stretch.
const std::size_t kCounts[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000};
const std::uint64_t kSeeds[] = {1, 0x4C6F6F6B73, zeroAtDraw(1), zeroAtDraw(12), zeroAtDraw(66)};

TEST(WideDraws, IndexDrawsAndSumsOfResiduesAreTheOneByOneDrawsAndLeaveTheGeneratorAlike) {
  const std::uint64_t bounds[] = {1, 2, 3, 1000, 0xFFFFFFFFULL, 0x100000001ULL, (1ULL << 62) + 12345,
                                  std::uint64_t{std::numeric_limits<std::int64_t>::max()}};
  // Values no sum would mistake for one another: both zeros, infinities and NaN, and sums
  // whose value depends on the order of their additions.
  const std::vector<double> values = {1.5, -0.0, 1e16, -1e16, 0.1, 0.0, kInf, -kInf, kNaN, 5e-324, 3.0};
  for (const std::uint64_t seed : kSeeds) {
    for (const std::size_t count : kCounts) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", count " << count);
      for (const std::uint64_t bound : bounds) {
        SCOPED_TRACE(testing::Message() << "bound " << bound);
        SplitMix64 oneByOne(seed);
        std::vector<std::uint64_t> indexes(count);
        for (auto& value : indexes) value = static_cast<std::uint64_t>(oneByOne.index(static_cast<std::int64_t>(bound)));
        for (const LaneWidth width : {LaneWidth::one, LaneWidth::four, LaneWidth::widest}) {
          SplitMix64 generator(seed);
          std::vector<std::uint64_t> out(count);
          wide_draws::indexes(generator, bound, out, width);
          EXPECT_EQ(out, indexes) << lanesOf(width) << " lanes";
          EXPECT_EQ(generator, oneByOne) << lanesOf(width) << " lanes";
        }
      }
      // Draws below a bound, with the bounds above where a draw is often taken again.
      for (const std::uint64_t bound :
           {bounds[0], bounds[2], bounds[3], bounds[6], bounds[7], std::uint64_t{(1ULL << 63) + 1}, ~std::uint64_t{0}}) {
        SCOPED_TRACE(testing::Message() << "below " << bound);
        SplitMix64 rejecting(seed);
        std::vector<std::uint64_t> below(count);
        for (auto& value : below) value = rejecting.nextBelow(bound);
        for (const bool wide : {false, true}) {
          SplitMix64 generator(seed);
          std::vector<std::uint64_t> out(count);
          wide_draws::below(generator, bound, out, wide);
          EXPECT_EQ(out, below);
          EXPECT_EQ(generator, rejecting);
        }
      }
      // 1 value, 5 finite ones (sums that round differently in another order), then with
      // the infinities, and all of them with NaN.
      for (const std::size_t size : {1u, 5u, 8u, 11u}) {
        const std::span<const double> from(values.data(), size);
        SplitMix64 dividing(seed);
        double residues = 0;
        for (std::size_t i = 0; i < count; ++i) residues += from[static_cast<std::size_t>(dividing.next() % size)];
        for (const LaneWidth width : {LaneWidth::one, LaneWidth::four, LaneWidth::widest}) {
          SCOPED_TRACE(testing::Message() << size << " values, " << lanesOf(width) << " lanes");
          SplitMix64 generator(seed);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(wide_draws::sumOfResidues(generator, from, count, width)),
                    std::bit_cast<std::uint64_t>(residues));
          EXPECT_EQ(generator, dividing);
        }
      }
    }
  }
}

TEST(WideDraws, ChainsOfPicksEachSumAsOneGeneratorDrawingAlone) {
  const std::vector<double> values = {1.5, -0.0, 1e16, -1e16, 0.1, 0.0, kInf, -kInf, kNaN, 5e-324, 3.0};
  // Chains around the eight lanes, strides longer than a chain (a bootstrap's resamples of
  // two samples), as long and shorter (overlapping draws), and chains of 0 draws.
  struct Case {
    std::size_t chains;
    std::uint64_t stride;
    std::size_t count;
  };
  const Case cases[] = {{0, 5, 5}, {1, 5, 5}, {7, 13, 9}, {8, 13, 9}, {9, 13, 9}, {17, 40, 33},
                        {32, 7, 7}, {16, 3, 10}, {12, 13, 9}, {8, 1, 0}};
  for (const std::uint64_t seed : kSeeds) {
    for (const auto& [chains, stride, count] : cases) {
      // Finite values, then with both infinities (sums that become NaN from values that are
      // all numbers), then with a NaN among the values.
      for (const std::size_t size : {1u, 5u, 8u, 11u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << chains << " chains of " << count << " by "
                                        << stride << ", " << size << " values");
        const std::span<const double> from(values.data(), size);
        std::vector<double> expected(chains, 0.0);
        for (std::size_t j = 0; j < chains; ++j) {
          SplitMix64 generator(seed);
          for (std::uint64_t skip = 0; skip < j * stride; ++skip) generator.next();
          for (std::size_t i = 0; i < count; ++i)
            expected[j] += from[static_cast<std::size_t>(generator.index(static_cast<std::int64_t>(size)))];
        }
        for (const LaneWidth width : {LaneWidth::one, LaneWidth::four, LaneWidth::widest}) {
          std::vector<double> sums(chains, -1.0);
          wide_draws::sumsOfPicks(SplitMix64(seed), stride, from, count, sums, width);
          EXPECT_EQ(bitsAnyNaN(sums), bitsAnyNaN(expected)) << lanesOf(width) << " lanes";
        }
      }
    }
  }
}

TEST(WideDraws, AShuffleSwapsAsTheForwardShuffleOneDrawAtATime) {
  // Lengths around a lane and around the stretch of offsets drawn ahead of the swaps.
  for (const std::uint64_t seed : kSeeds) {
    for (const std::size_t count : {0u, 1u, 2u, 9u, 255u, 256u, 257u, 258u, 600u}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", count " << count);
      std::vector<double> expected(count);
      std::iota(expected.begin(), expected.end(), 0.0);
      std::vector<double> items = expected;
      SplitMix64 oneByOne(seed);
      SplitMix64 generator(seed);
      for (int round = 0; round < 2; ++round) {  // the second starts from the order the first left
        std::size_t position = 0;
        for (std::size_t left = expected.size(); left > 1; --left, ++position)
          std::swap(expected[position], expected[position + oneByOne.nextBelow(left)]);
        Stats::shuffle(std::span<double>(items), generator);
        EXPECT_EQ(items, expected);
        EXPECT_EQ(generator, oneByOne);
      }
    }
  }
}

TEST(WideDraws, ResiduesByReciprocalAreTheResiduesOfDivision) {
  // Divisors from 1 to the largest, at the powers of two and either side, and residues at
  // either side of each multiple, at the top of the range, and of plain draws.
  std::vector<std::uint64_t> divisors = {1, 2, 3, 5, 7, 11, 1000, 3000, 0xFFFFFFFFULL, 0x100000000ULL, 0x100000001ULL,
                                         (1ULL << 63) - 1, 1ULL << 63, (1ULL << 63) + 1, ~std::uint64_t{0}};
  SplitMix64 random(0x52657369);
  for (int i = 0; i < 40; ++i) divisors.push_back(1 + (random.next() >> (random.next() % 64)));
  for (const std::uint64_t divisor : divisors) {
    const wide_draws::Divisor reciprocal(divisor);
    std::vector<std::uint64_t> xs = {0, 1, ~std::uint64_t{0}, ~std::uint64_t{0} - 1, divisor - 1, divisor, divisor + 1};
    const std::uint64_t top = ~std::uint64_t{0} / divisor;  // the last multiple's quotient
    for (const std::uint64_t k : {std::uint64_t{2}, std::uint64_t{3}, top / 2 + 1, top - 1, top}) {
      if (k == 0 || k > top) continue;
      for (const std::uint64_t x : {k * divisor - 1, k * divisor, k * divisor + 1}) xs.push_back(x);  // the last may wrap to 0
    }
    for (int i = 0; i < 200; ++i) xs.push_back(random.next());
    for (const std::uint64_t x : xs) ASSERT_EQ(reciprocal.residue(x), x % divisor) << x << " % " << divisor;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
/// Each lane's high half of a × b, from the four partial products and from the two that
/// serve a b below 2^32.
// GCC 12's optimiser takes the intrinsics' "undefined" pass-through operand for an
// uninitialised read once they are inlined here (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
QX_EIGHT_LANES void highHalvesOf(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t* full,
                                 std::uint64_t* narrow) {
  const __m512i x = _mm512_loadu_si512(a);
  const __m512i y = _mm512_loadu_si512(b);
  _mm512_storeu_si512(full, eight_lanes::highHalves(x, y));
  _mm512_storeu_si512(narrow, eight_lanes::highHalvesNarrow(x, y));
}
#pragma GCC diagnostic pop
#endif

TEST(WideDraws, HighHalvesOfProductsWithBoundsBelowTwoToThe32TakeTwoPartialProducts) {
  if (lanesOf(LaneWidth::widest) != 8) GTEST_SKIP() << "no eight-lane arithmetic here";
#if defined(__x86_64__) && defined(__GNUC__)
  // Draws at the carries' edges (all ones in either half, the top bit alone) and plain ones,
  // against bounds from 1 up to the largest below 2^32.
  std::vector<std::uint64_t> draws = {0, 1, ~std::uint64_t{0}, 0xFFFFFFFFULL, 0x100000000ULL, 1ULL << 63,
                                      0xFFFFFFFF00000000ULL, 0x80000000FFFFFFFFULL};
  std::vector<std::uint64_t> bounds = {1, 2, 3, 1000, 7001, 1ULL << 31, 0xFFFFFFFEULL, 0xFFFFFFFFULL};
  SplitMix64 random(0x4C616E6573);
  for (int i = 0; i < 4000; ++i) draws.push_back(random.next());
  for (int i = 0; i < 56; ++i) bounds.push_back(1 + random.next() % 0xFFFFFFFFULL);
  __extension__ using Wide = unsigned __int128;
  for (std::size_t d = 0; d + 8 <= draws.size(); d += 8) {
    for (std::size_t b = 0; b + 8 <= bounds.size(); b += 8) {
      std::uint64_t full[8], narrow[8];
      highHalvesOf(draws.data() + d, bounds.data() + b, full, narrow);
      for (std::size_t k = 0; k < 8; ++k) {
        const auto expected = static_cast<std::uint64_t>(static_cast<Wide>(draws[d + k]) * bounds[b + k] >> 64);
        ASSERT_EQ(full[k], expected) << draws[d + k] << " × " << bounds[b + k];
        ASSERT_EQ(narrow[k], expected) << draws[d + k] << " × " << bounds[b + k];
      }
    }
  }
#endif
}

/// The resamplings as they drew one value at a time, with the ranges taken as `Stats` takes them.
std::vector<double> rangeOf(const std::vector<double>& resampled, double level) {
  const double p = (1 - level) / 2;
  const double probabilities[] = {p, 1 - p};
  return *Stats::quantiles(resampled, probabilities);
}

double resampledMean(std::span<const double> values, SplitMix64& generator) {
  double sum = 0;
  for (std::size_t i = 0; i < values.size(); ++i)
    sum += values[static_cast<std::size_t>(generator.index(static_cast<std::int64_t>(values.size())))];
  return sum / static_cast<double>(values.size());
}

/// Results of `count` trades: spread values with a NaN or an infinity at `odd` when it is set.
std::vector<double> sampleOf(std::size_t count, std::uint64_t seed, double odd = 0) {
  SplitMix64 generator(seed);
  std::vector<double> values(count);
  for (double& v : values) v = static_cast<double>(generator.index(2001) - 1000) / 7;
  if (odd != 0 && count > 3) values[3] = odd;
  return values;
}

TEST(WideDraws, BootstrapsGiveTheRangesOfTheirOneByOneDraws) {
  // Sizes around a lane, with NaN and infinite results in the sums.
  for (const std::size_t size : {1u, 5u, 7u, 8u, 9u, 17u, 64u, 301u}) {
    for (const double odd : {0.0, kNaN, kInf}) {
      SCOPED_TRACE(testing::Message() << size << " values, odd " << odd);
      const std::vector<double> a = sampleOf(size, 3, odd);
      const std::vector<double> b = sampleOf(size + 3, 4);

      SplitMix64 generator(99);
      std::vector<double> differences(200);
      for (double& difference : differences) {
        const double meanA = resampledMean(a, generator);
        difference = meanA - resampledMean(b, generator);
      }
      const auto expected = rangeOf(differences, 0.9);
      for (const RoundBlocks& blocks : {RoundBlocks{1}, RoundBlocks{3, 7}}) {
        const auto range = Stats::bootstrapMeanDifference(a, b, 200, 99, 0.9, blocks);
        ASSERT_TRUE(range);
        EXPECT_EQ(bitsAnyNaN(std::vector{range->low, range->high}), bitsAnyNaN(expected));
      }

      const std::vector<std::vector<double>> series = {a, sampleOf(size, 5)};
      SplitMix64 days(7);
      std::vector<std::vector<double>> sums(2, std::vector<double>(100));
      for (std::size_t r = 0; r < 100; ++r) {
        std::vector<std::size_t> positions(size);
        for (auto& p : positions) p = static_cast<std::size_t>(days.index(static_cast<std::int64_t>(size)));
        for (std::size_t s = 0; s < 2; ++s)
          for (const std::size_t p : positions) sums[s][r] += series[s][p];
      }
      const auto ranges = Stats::bootstrapDraws(series, 100, 7, 0.8);
      for (std::size_t s = 0; s < 2; ++s)
        EXPECT_EQ(bitsOf(std::vector{ranges[s].low, ranges[s].high}), bitsOf(rangeOf(sums[s], 0.8))) << "series " << s;

      if (size < 5) continue;
      SplitMix64 keyed(Stats::seed("wide.draws"));
      std::vector<double> means(1000);
      for (double& m : means) {
        double sum = 0;
        for (std::size_t i = 0; i < size; ++i) sum += a[static_cast<std::size_t>(keyed.next() % size)];
        m = sum / static_cast<double>(size);
      }
      std::sort(means.begin(), means.end(), [](double x, double y) { return !std::isnan(x) && (std::isnan(y) || x < y); });
      const auto mean = Stats::bootstrapMean(a, "wide.draws");
      ASSERT_TRUE(mean);
      EXPECT_EQ(bitsOf(std::vector{mean->low, mean->high}), bitsOf(std::vector{means[50], means[949]}));
    }
  }
}

}  // namespace wide_draws_tests
}  // namespace
}  // namespace qx
