/*
 * Checks a seeded random generator, the statistics built on it, the estimate types with their JSON
 * form, and calendar arithmetic. Results are held against fixed numbers, against a plain
 * whole-sort computation kept here, or against a second call that must agree to the bit. The
 * resampling tests fix the seed, so changing how many positions are drawn, or in what order, moves
 * their expected ranges. Mean differences may be kept between calls, so the test of that behaviour
 * empties the store whenever it needs a range computed afresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Estimate.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"

// Expected values of the generator, the seeds and the resamplings come from a separate
// reference script written from the algorithms' descriptions, not from this code.

namespace qx {
namespace {
namespace stats_tests {  // the file's own names, apart from its folder's in the unity build

// Never equal to itself, so a test expecting NaN has to compare bits or go by position, not use
// ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Seconds in a day without a clock change. Dates here count seconds, so adding this moves a UTC
// midnight to the next one.
constexpr double kDay = 86400;

TEST(SplitMix64Tests, PublishedStreamAndBoundedPositions) {
  SplitMix64 zero(0);
  EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ULL);
  EXPECT_EQ(zero.next(), 0x06C45D188009454FULL);

  SplitMix64 other(0x0123456789abcdefULL);
  EXPECT_EQ(other.next(), 0x157a3807a48faa9dULL);
  EXPECT_EQ(other.next(), 0xd573529b34a1d093ULL);
  // The state is a plain counter: two calls have added the same constant twice, wrapping modulo
  // 2^64 in unsigned arithmetic. The mixing touches only the returned value, never the state.
  EXPECT_EQ(other.state, 0x0123456789abcdefULL + 2 * 0x9E3779B97F4A7C15ULL);

  // One generator serves all the calls below, so each expected position depends on the calls
  // before it; reordering or inserting one changes the rest.
  SplitMix64 positions(7);
  EXPECT_EQ(positions.index(10), 3);
  EXPECT_EQ(positions.index(10), 0);
  EXPECT_EQ(positions.index(1000), 900);
  EXPECT_EQ(positions.index(3), 1);
  EXPECT_EQ(positions.index(1), 0);
  // A bound of 0 leaves no valid position, yet the call returns 0 instead of failing; a caller
  // must check for an empty list itself before using the result as an index.
  EXPECT_EQ(positions.index(0), 0);
}

TEST(SplitMix64Tests, SameSeedSameStreamAndStandardGeneratorUse) {
  static_assert(std::uniform_random_bit_generator<SplitMix64>);
  SplitMix64 a(99), b(99);
  // The standard leaves this distribution's algorithm to the library, so the test compares two
  // equal streams instead of naming expected rolls.
  std::uniform_int_distribution<int> die(1, 6);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(die(a), die(b));
  // Equal states also show that both sides took the same number of draws, which equal rolls alone
  // would not.
  EXPECT_EQ(a, b);
  EXPECT_NE(SplitMix64(1).next(), SplitMix64(2).next());
}

TEST(StatsTests, SeedIsFnv1aOfUtf8Bytes) {
  EXPECT_EQ(Stats::seed(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(Stats::seed("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(Stats::seed("quarvenix.ranges"), 0x30d2e1f6317d6078ULL);
  EXPECT_EQ(Stats::seed("\xc3\xa9"), 0x0ac21707b7181e01ULL);  // é: both bytes, unsigned
  EXPECT_EQ(fnv1aHash("quarvenix.ranges"), Stats::seed("quarvenix.ranges"));
  EXPECT_EQ(fnv1aHash("", 5), 5u);
}

TEST(StatsTests, QuantilesInterpolateBetweenClosestRanks) {
  const double three[] = {3, 1, 2};
  const double probabilities[] = {0, 0.5, 1};
  EXPECT_EQ(Stats::quantiles(three, probabilities), (std::vector<double>{1, 2, 3}));
  const double two[] = {1, 2};
  const double quarter[] = {0.25};
  // The rank is (2 - 1) * 0.25 = 0.25, so the result lies a quarter of the way from 1 to 2.
  EXPECT_EQ(Stats::quantiles(two, quarter), (std::vector<double>{1.25}));
  const double one[] = {7};
  EXPECT_EQ(Stats::quantiles(one, probabilities), (std::vector<double>{7, 7, 7}));
  // No values means there is no answer at all, while no probabilities is a valid question with an
  // empty answer.
  EXPECT_EQ(Stats::quantiles({}, probabilities), std::nullopt);
  EXPECT_EQ(Stats::quantiles(three, {}), std::vector<double>{});
  // A NaN among the values sorts last instead of scrambling the order.
  const double withNaN[] = {kNaN, 3, 1, 2};
  // The NaN still counts towards the size: with four values p = 0.5 has rank 1.5, giving 2 + 0.5 *
  // (3 - 2) = 2.5. A probability of 1 would land on the NaN itself.
  const double low[] = {0, 0.5};
  EXPECT_EQ(Stats::quantiles(withNaN, low), (std::vector<double>{1, 2.5}));
}

// What the quantiles must equal bit for bit: a whole sort with NaN after every number, then
// the interpolation between closest ranks.
std::vector<double> quantilesBySorting(std::vector<double> values, std::span<const double> probabilities) {
  // NaN is less than nothing and every number is less than NaN, which keeps this a strict weak
  // ordering. A bare < would break that rule as soon as a NaN appears, and std::sort would then be
  // undefined.
  std::sort(values.begin(), values.end(), [](double a, double b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
  });
  std::vector<double> result;
  for (double p : probabilities) {
    // NaN is replaced first because std::clamp would let it through, and converting a NaN rank to
    // an index is undefined. So NaN and -1 both ask for the minimum, and 2 asks for the maximum.
    p = std::clamp(std::isnan(p) ? 0.0 : p, 0.0, 1.0);
    // Needs at least one value: for an empty list size() - 1 would wrap to a huge number.
    const double h = static_cast<double>(values.size() - 1) * p;
    const auto lo = static_cast<std::size_t>(std::floor(h));
    const auto hi = static_cast<std::size_t>(std::ceil(h));
    // Kept in this exact form because the comparison is by bits. At a whole rank lo equals hi, and
    // an infinity there turns into NaN, as infinity minus itself is NaN. Zeros of either sign come
    // out as +0, so the order in which the sort leaves them, which it does not promise, cannot
    // show.
    result.push_back(values[lo] + (h - static_cast<double>(lo)) * (values[hi] - values[lo]));
  }
  return result;
}

// Bits tell +0 from -0 and let identical NaNs match, both of which == gets wrong for this purpose.
// Copying with memcpy avoids reading a double through an integer pointer, which is undefined.
std::uint64_t bitsOf(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The selection reads only the ranks it needs; lists with ties, zeros of both signs,
// infinities and NaNs, probabilities out of order, repeated, next to each other and out of
// range must still give the sort's values, sign of zero included.
TEST(StatsTests, QuantilesEqualThoseOfAWholeSort) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<double> probabilities = {0.95, 0.05, 0.5, 0.5, 0, 1, 0.001, 0.999, 0.25, 0.2501, -1, 2, kNaN};
  SplitMix64 generator(7);
  // Draws multiples of 0.5 centred near zero; with specials on, five extra positions stand for the
  // odd values. For spread 4, picks 0 to 3 give -1, -0.5, 0 and 0.5, and picks 4 to 8 index the
  // specials. A spread small against the count forces many ties.
  const auto drawn = [&](std::size_t count, std::int64_t spread, bool specials) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
      const std::int64_t pick = generator.index(spread + (specials ? 5 : 0));
      const double specialsOf[] = {-0.0, 0.0, kInf, -kInf, kNaN};
      values.push_back(pick < spread ? static_cast<double>(pick - spread / 2) * 0.5
                                     : specialsOf[static_cast<std::size_t>(pick - spread)]);
    }
    return values;
  };
  // The elements of a braced list are evaluated left to right, so the drawn lists take the shared
  // generator's stream in a fixed order and are the same on each run.
  const std::vector<std::vector<double>> lists = {
      {-0.0, 0.0, -0.0, 0.0},  {0.0, -0.0}, {kNaN, kNaN, 1}, {kNaN},       {kInf, -kInf, 1, kNaN},
      drawn(1, 10, false),     drawn(2, 3, true), drawn(17, 4, true), drawn(1000, 1000, false),
      drawn(1001, 7, true),    drawn(4096, 50, true),
  };
  for (const auto& values : lists) {
    const auto expected = quantilesBySorting(values, probabilities);
    const auto got = Stats::quantiles(values, probabilities);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(bitsOf((*got)[k]), bitsOf(expected[k])) << values.size() << " values, p = " << probabilities[k];
      EXPECT_EQ(bitsOf(*Stats::quantileOne(values, probabilities[k])), bitsOf(expected[k]));
    }
  }
}

TEST(StatsTests, QuantileOneIsTheSingleQuantile) {
  const std::vector<double> holds = {2, 1};
  EXPECT_EQ(Stats::quantileOne(holds, 0.5), 1.5);
  EXPECT_EQ(Stats::quantileOne(holds, 0.0), 1.0);
  EXPECT_EQ(Stats::quantileOne(std::vector<double>{3, 1, 2}, 0.5), 2.0);
  // An empty list has no quantile, so the result is empty and must be checked before it is read.
  EXPECT_FALSE(Stats::quantileOne({}, 0.5));
}

TEST(StatsTests, ByDaySumsPerCalendarDay) {
  const Calendar utc = Calendar::utc();
  const Date day1 = 1709596800;  // 2024-03-05
  const Date day2 = day1 + kDay;
  // Out of order and with a repeated day, to show that the sums follow the order asked for, not
  // the calendar's.
  const Date days[] = {day2, day1, day2};
  const std::pair<Date, double> values[] = {
      {day1 + 3600, 5}, {day1 + 80000, 2.5}, {day2 + 10, -1}, {day2 + kDay, 100}, {day1 - 1, 50}};
  // The first day2 gets -1 and day1 gets 5 + 2.5 = 7.5. A day asked for twice is credited once, at
  // its first place, so the last entry is 0. The values 100 and 50 fall on days not asked for and
  // are dropped.
  EXPECT_EQ(Stats::byDay(values, days, utc), (std::vector<double>{-1, 7.5, 0}));

  // The day boundary is the calendar's: 23:30 UTC on the 5th is the 6th in Berlin.
  const Calendar berlin("Europe/Berlin");
  const Date berlin6th = 1709679600;  // 2024-03-06 00:00 +01:00
  const Date berlinDays[] = {berlin6th};
  const std::pair<Date, double> late[] = {{1709681400, 4}};
  EXPECT_EQ(Stats::byDay(late, berlinDays, berlin), (std::vector<double>{4}));
  // In UTC the same moment belongs to day1, the second entry.
  EXPECT_EQ(Stats::byDay(late, days, utc), (std::vector<double>{0, 4, 0}));
}

TEST(StatsTests, BootstrapDrawsMatchesReferenceAndRepeats) {
  const std::vector<std::vector<double>> series = {{1.5, -2.0, 3.25, 0.0, 4.0, -1.0, 2.5}, {10, 20, 30, 40, 50, 60, 70}};
  const auto ranges = Stats::bootstrapDraws(series, 200, 42, 0.9);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_DOUBLE_EQ(ranges[0].low, -0.5);
  EXPECT_DOUBLE_EQ(ranges[0].high, 17.25);
  // The ranges are of resampled sums, not means: the series adds up to 280, which lies between 200
  // and 370.
  EXPECT_DOUBLE_EQ(ranges[1].low, 200);
  EXPECT_DOUBLE_EQ(ranges[1].high, 370);
  ASSERT_TRUE(ranges[0].draws.has_value());
  // In order: the sums counted, those above zero, the bins, the smallest and the largest sum. The
  // bins add up to 200 and each spans (23.5 + 8) / 20 = 1.575. The smallest sum, -8, lies well
  // below the range's low of -0.5 because a 0.9 range leaves out both tails.
  const Estimate::Draws expected{200, 188, {1, 0, 2, 3, 5, 11, 14, 15, 18, 26, 19, 21, 14, 27, 6, 7, 6, 2, 1, 2}, -8.0, 23.5};
  EXPECT_EQ(*ranges[0].draws, expected);

  EXPECT_EQ(Stats::bootstrapDraws(series, 200, 42, 0.9), ranges);
  EXPECT_NE(Stats::bootstrapDraws(series, 200, 43, 0.9), ranges);
  // The variant without histograms must give the same ends for the same seed.
  const auto plain = Stats::bootstrap(series, 200, 42, 0.9);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[1], (Stats::Range{200, 370}));
}

TEST(StatsTests, BootstrapDrawsEmptyAndShortSeries) {
  EXPECT_TRUE(Stats::bootstrapDraws({}, 100, 1, 0.9).empty());
  const std::vector<std::vector<double>> empty = {{}, {}};
  // Series without values keep their places, two in and two default ranges out, so results can
  // still be matched to series by index.
  EXPECT_EQ(Stats::bootstrapDraws(empty, 100, 1, 0.9), (std::vector<Stats::RangeWithDraws>(2)));
  // A series shorter than the first gets an empty range; the others are unaffected.
  const std::vector<std::vector<double>> ragged = {{1, 2, 3}, {1}};
  const auto ranges = Stats::bootstrapDraws(ragged, 50, 1, 0.9);
  EXPECT_EQ(ranges[1], Stats::RangeWithDraws{});
  EXPECT_TRUE(ranges[0].draws.has_value());
  // No resamples asked while there is data: one is drawn all the same.
  EXPECT_EQ(Stats::bootstrapDraws(ragged, 0, 1, 0.9)[0].draws->count, 1);
}

// Resampled sums can lie further apart than the largest double; each finite one still
// lands in a bin, the smallest in the first and the largest in the last.
TEST(StatsTests, BootstrapDrawsBinSumsWiderApartThanTheLargestDouble) {
  // Two like picks of 1e308 in a row already pass the largest double, about 1.8e308, and become
  // infinite. The finite sums reach from -1e308 to 1e308, so even high - low overflows, and a bin
  // width computed that way would be infinite.
  const std::vector<std::vector<double>> series = {{-1e308, 0, 1e308}};
  const auto ranges = Stats::bootstrapDraws(series, 200, 7, 0.9);
  ASSERT_EQ(ranges.size(), 1u);
  ASSERT_TRUE(ranges[0].draws.has_value());
  const auto& draws = *ranges[0].draws;
  ASSERT_LE(draws.low, -1e308) << "the fixture must reach both ends";
  ASSERT_GE(draws.high, 1e308);
  ASSERT_EQ(draws.counts.size(), static_cast<std::size_t>(Estimate::Draws::bins));
  EXPECT_GT(draws.count, 0);
  EXPECT_LT(draws.count, 200) << "sums past the largest double are not finite and not counted";
  std::int64_t binned = 0;
  for (auto count : draws.counts) binned += count;
  // No finite sum may be lost or counted twice while binning.
  EXPECT_EQ(binned, draws.count);
  EXPECT_GT(draws.counts.front(), 0);
  EXPECT_GT(draws.counts.back(), 0);
}

// A large resampling asked again is answered from the range kept of the first ask, and
// only for the very same inputs: one value, the seed, the level or the number of draws
// changed gives what a first ask of it gives.
TEST(StatsTests, AKeptMeanDifferenceAnswersOnlyTheSameQuestion) {
  std::vector<double> a(900), b(300);
  SplitMix64 random(8);
  for (double& v : a) v = Stats::unit(random) * 10 - 4;
  for (double& v : b) v = Stats::unit(random) * 6 - 4;
  // One question put to the function. The defaults repeat the first ask, so each entry differs
  // from it only in what its name says.
  struct Ask {
    const char* change;
    std::vector<double> a, b;
    std::int64_t draws = 1000;
    std::uint64_t seed = 5;
    double level = 0.9;
  };
  std::vector<Ask> asks;
  asks.push_back({"none", a, b});
  asks.push_back({"one value of a", a, b});
  asks.back().a[17] += 1;
  asks.push_back({"the last value of b", a, b});
  asks.back().b.back() -= 3;
  asks.push_back({"the seed", a, b});
  asks.back().seed = 6;
  asks.push_back({"the level", a, b});
  asks.back().level = 0.8;
  asks.push_back({"the draws", a, b});
  asks.back().draws = 1001;
  asks.push_back({"a and b swapped", b, a});

  // Starts from an empty store, so that nothing kept by an earlier test in the same process can
  // answer.
  Stats::forgetKeptDifferences();
  const auto first = Stats::bootstrapMeanDifference(a, b, 1000, 5, 0.9);
  ASSERT_TRUE(first.has_value());
  for (const Ask& ask : asks) {
    SCOPED_TRACE(ask.change);
    // Asked while the first range is still kept, then once more after the store is emptied. If a
    // changed input were missing from the lookup, the first answer would hold the old range and
    // differ from the fresh one.
    const auto asked = Stats::bootstrapMeanDifference(ask.a, ask.b, ask.draws, ask.seed, ask.level);
    Stats::forgetKeptDifferences();
    const auto fresh = Stats::bootstrapMeanDifference(ask.a, ask.b, ask.draws, ask.seed, ask.level);
    ASSERT_TRUE(asked.has_value());
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(std::memcmp(&*asked, &*fresh, sizeof(Stats::Range)), 0);
    // Guards the fixture: if a change left the range as it was, a wrongly reused answer would look
    // right.
    if (std::string(ask.change) != "none") {
      EXPECT_NE(std::memcmp(&*fresh, &*first, sizeof(Stats::Range)), 0);
    }
    (void)Stats::bootstrapMeanDifference(a, b, 1000, 5, 0.9);  // kept again for the next ask
  }
}

TEST(StatsTests, MeanDifferenceAndMatchedGroups) {
  const double a[] = {1, 2, 3, 4, 5};
  const double b[] = {2, 2.5, 7};
  const auto difference = Stats::bootstrapMeanDifference(a, b, 300, 9, 0.8);
  ASSERT_TRUE(difference);
  // The difference is the mean of a minus the mean of b: 3 - 3.83 = -0.83 for the values as given,
  // which lies inside this range. Swapping the groups would flip the signs.
  EXPECT_DOUBLE_EQ(difference->low, -2.8100000000000005);
  EXPECT_DOUBLE_EQ(difference->high, 1.0333333333333337);
  EXPECT_EQ(Stats::bootstrapMeanDifference(a, {}, 300, 9, 0.8), std::nullopt);

  using P = Stats::MatchedPair;
  const std::vector<std::vector<P>> groups = {
      {P{{1, 2, 3}, {0.5}}, P{{4}, {1, 1}}},
      {P{{}, {3}}, P{{2, 2}, {5, 6, 7}}},
      {P{{1}, {}}},  // no usable pair: drops out
      {P{{9, 1}, {2}}},
  };
  const auto matched = Stats::bootstrapMatched(groups, 250, 5, 0.9);
  ASSERT_TRUE(matched);
  // A pair with n and m values weighs n * m / (n + m). The differences 1.5, 3, -4 and 3 with
  // weights 0.75, 2/3, 1.2 and 2/3 give 0.325 / 3.2833, about 0.099. The pair with an empty side
  // adds nothing.
  EXPECT_DOUBLE_EQ(matched->value, 0.09898477157360414);
  EXPECT_DOUBLE_EQ(matched->low, -2.4782608695652173);
  EXPECT_DOUBLE_EQ(matched->high, 2.5909090909090913);
  // Counts the groups that keep a usable pair, three of the four here.
  EXPECT_EQ(matched->days, 3);
  EXPECT_FALSE(matched->upperBound || matched->known || matched->draws);
  const std::vector<std::vector<P>> unusable = {{P{{1}, {}}}, {}};
  EXPECT_EQ(Stats::bootstrapMatched(unusable, 250, 5, 0.9), std::nullopt);
}

TEST(StatsTests, ClearOfZeroIsWhatTheWholeRangeSays) {
  // b moved from well above a to well below it, so that ranges lie above zero, straddle it
  // and lie below it, some just touching it; with infinities (differences that are infinite
  // or not a number) and a NaN among the values; at several levels, draw counts and ways of
  // sharing the resamples out.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  SplitMix64 random(31);
  std::vector<double> a(25), b(15);
  for (double& v : a) v = Stats::unit(random) * 8 - 4;
  for (double& v : b) v = Stats::unit(random) * 6 - 3;
  struct Odd {
    const char* name;
    double value;
  };
  // The value 0 is a marker for leaving the list as it is; the other two overwrite one element of
  // a.
  const Odd odds[] = {{"finite", 0}, {"infinite", kInf}, {"not a number", kNaN}};
  const RoundBlocks sharings[] = {RoundBlocks{1, 32}, RoundBlocks{3, 5}, RoundBlocks{1, 1}};
  int clear = 0;
  int straddling = 0;
  for (const Odd& odd : odds) {
    for (const double level : {0.9, 0.5}) {
      for (const std::int64_t draws : {1, 7, 120}) {
        // Nine shifts of b, from -3 to 3. As the difference is a minus b, raising b pushes the
        // range below zero.
        for (int step = -8; step <= 8; step += 2) {
          std::vector<double> shifted = b;
          for (double& v : shifted) v += step * 0.375;
          std::vector<double> withOdd = a;
          if (odd.value != 0) withOdd[3] = odd.value;
          for (const RoundBlocks& blocks : sharings) {
            SCOPED_TRACE(testing::Message() << odd.name << ", level " << level << ", " << draws << " draws, shift "
                                            << step << ", " << blocks.workers << " workers of " << blocks.block);
            const auto range = Stats::bootstrapMeanDifference(withOdd, shifted, draws, 77, level, blocks);
            ASSERT_TRUE(range);
            // Strict on both sides: a range that ends exactly at zero is not clear of it. A NaN
            // end fails both comparisons and so does not count as clear by itself. The shortcut
            // has to reach the same verdict in all these cases.
            const bool expected = range->low > 0 || range->high < 0;
            EXPECT_EQ(Stats::meanDifferenceClearOfZero(withOdd, shifted, draws, 77, level, blocks), expected);
            (expected ? clear : straddling) += 1;
          }
        }
      }
    }
  }
  // Of the 486 cases a fair share must fall on each side; otherwise a function that always gave
  // one answer could nearly pass.
  EXPECT_GT(clear, 50);
  EXPECT_GT(straddling, 50);
  // With an empty group there is no range, and the answer is false, not an error.
  EXPECT_FALSE(Stats::meanDifferenceClearOfZero(a, {}, 1000, 77, 0.9, RoundBlocks{1, 32}));
  EXPECT_FALSE(Stats::meanDifferenceClearOfZero({}, b, 1000, 77, 0.9, RoundBlocks{1, 32}));
}

TEST(StatsTests, BootstrapMeanUsesKeyedSeedAndFixedPositions) {
  const double values[] = {3, -1, 4, 1, -5, 9, 2, 6};
  // The mean comes first, 19 / 8 = 2.375, then the low and high ends.
  EXPECT_EQ(Stats::bootstrapMean(values, "habit.mean"), (MeanRange{2.375, -0.125, 4.625}));
  const double four[] = {1, 2, 3, 4};
  // Four values are too few for a range, while the five below are enough.
  EXPECT_EQ(Stats::bootstrapMean(four, "k"), std::nullopt);
  const double twos[] = {2, 2, 2, 2, 2};
  // Each resample of equal values has the same mean, so the range shrinks to a point instead of
  // being refused.
  EXPECT_EQ(Stats::bootstrapMean(twos, "k"), (MeanRange{2, 2, 2}));
}

TEST(StatsTests, InverseNormalWithinAcklamAccuracy) {
  struct Row {
    double p, z;
  };
  // The outermost rows are not exact mirrors in their last digits: 0.999999 is rounded as a
  // double, and so far out in the tail that tiny error shows in z.
  const Row rows[] = {{1e-6, -4.753424308822899}, {0.01, -2.3263478740408408}, {0.02425, -1.9729610513118845},
                      {0.05, -1.6448536269514726}, {0.3, -0.5244005127080407},  {0.5, 0.0},
                      {0.9, 1.2815515655446008},   {0.975, 1.9599639845400536}, {0.999999, 4.753424308817089}};
  // The tolerance grows with z: at p = 1e-6 it is about 5.7e-9. The small fixed part is for p =
  // 0.5, where z is 0 and a purely relative bound would allow no error at all.
  for (const auto& row : rows) EXPECT_NEAR(Stats::inverseNormal(row.p), row.z, 1.2e-9 * std::abs(row.z) + 1e-15) << row.p;
}

TEST(StatsTests, SampleVariance) {
  const double values[] = {2, 4, 4, 4, 5, 5, 7, 9};
  // The mean is 5 and the squared deviations add up to 32, divided by n - 1 = 7. A single value
  // would make that divisor 0, hence the empty result below.
  EXPECT_DOUBLE_EQ(*Stats::sampleVariance(values), 32.0 / 7);
  const double one[] = {3};
  EXPECT_EQ(Stats::sampleVariance(one), std::nullopt);
}

TEST(StatsTests, SignTailAndBinomialTail) {
  struct Row {
    std::int64_t n, k;
    double tail;
  };
  // The tail is the chance of at least k heads in n fair tosses: for 10 and 7 it is (120 + 45 + 10
  // + 1) / 1024 = 0.171875. With k = 0 it is certain, and with k above n impossible.
  const Row rows[] = {{10, 0, 1},
                      {3, 4, 0},
                      {2, 1, 0.75},
                      {10, 7, 0.171875},
                      {20, 15, 0.020694732666015625},
                      {1000, 530, 0.03101159754918159},
                      // Beyond about 1,074 tosses 2^-n is no longer a double; the tail is not 0.
                      {1100, 1, 1.0},
                      {1200, 630, 0.04424585133812413},
                      {5000, 2600, 0.002441824868758759}};
  for (const auto& row : rows) {
    EXPECT_NEAR(Stats::signTail(row.n, row.k), row.tail, 1e-12 + 1e-9 * row.tail) << row.n << " " << row.k;
    // Called with just n and k, the general tail means a fair coin and must agree exactly, not
    // merely closely.
    EXPECT_EQ(Stats::binomialTail(row.n, row.k), Stats::signTail(row.n, row.k));
  }
}

TEST(StatsTests, KnownByFollowsThePaceOfTheDays) {
  const Calendar utc = Calendar::utc();
  const Date now = 1709596800 + 15 * 3600;  // 2024-03-05 15:00 UTC
  const double equal[] = {3, 3, 3};
  // Equal values have no spread, so a mean other than zero is already settled.
  EXPECT_EQ(Stats::knownBy(equal, now - 10 * kDay, now, now, utc), Known::now());
  const double single[] = {3};
  // One value gives no variance to judge by, and below a mean of exactly zero gives nothing to
  // wait for; both count as no effect.
  EXPECT_EQ(Stats::knownBy(single, now - 10 * kDay, now, now, utc), Known::noEffect());
  const double balanced[] = {1, -1, 2, -2};
  EXPECT_EQ(Stats::knownBy(balanced, now - 10 * kDay, now, now, utc), Known::noEffect());

  // Ten days, mean 1, sample deviation 2, spread over twenty days: needed ≈ 10.82 values,
  // half a value per day, so 1.64 more days: the start of the day two days from now.
  const double noisy[] = {1 + 2 * std::sqrt(0.9), 1 - 2 * std::sqrt(0.9), 1 + 2 * std::sqrt(0.9), 1 - 2 * std::sqrt(0.9),
                          1 + 2 * std::sqrt(0.9), 1 - 2 * std::sqrt(0.9), 1 + 2 * std::sqrt(0.9), 1 - 2 * std::sqrt(0.9),
                          1 + 2 * std::sqrt(0.9), 1 - 2 * std::sqrt(0.9)};
  // Checks the fixture: each squared deviation is 4 * 0.9 = 3.6, and ten of them over 9 make 4.
  ASSERT_NEAR(*Stats::sampleVariance(noisy), 4, 1e-9);
  // The 10.82 is (1.645 * 2 / 1) squared, with 1.645 the normal quantile at 0.95. At 15:00 another
  // 1.64 days ends early on the 7th, and the answer is cut back to that day's start.
  EXPECT_EQ(Stats::knownBy(noisy, now - 20 * kDay, now, now, utc), Known::by(1709596800 + 2 * kDay));

  const double weak[] = {0.1, -0.09, 0.1, -0.09};
  // The mean is 0.005 and the variance about 0.012, so some 1,300 values are needed; at one a day
  // that is far more than a year.
  EXPECT_EQ(Stats::knownBy(weak, now - 4 * kDay, now, now, utc), Known::notWithinYear());
}

TEST(EstimateTests, DrawsHistogram) {
  const double values[] = {1, 2, kNaN, 3, std::numeric_limits<double>::infinity()};
  // NaN and infinity are left out, even of the count. From 1 to 3 each bin is 0.1 wide, so 2 opens
  // bin 10, and 3, which would land at 20, is put into the last bin.
  const auto draws = Estimate::Draws::of(values);
  EXPECT_EQ(draws.count, 3);
  EXPECT_EQ(draws.aboveZero, 3);
  EXPECT_EQ(draws.low, 1);
  EXPECT_EQ(draws.high, 3);
  ASSERT_EQ(draws.counts.size(), 20u);
  EXPECT_EQ(draws.counts[0], 1);
  EXPECT_EQ(draws.counts[10], 1);
  EXPECT_EQ(draws.counts[19], 1);

  const double same[] = {-4, -4};
  const auto flat = Estimate::Draws::of(same);
  // Equal values make the bin width zero; they all go to the first bin.
  EXPECT_EQ(flat.counts[0], 2);
  EXPECT_EQ(flat.aboveZero, 0);
  // With nothing to count, the bins are still there as twenty zeros and both ends are 0.
  EXPECT_EQ(Estimate::Draws::of({}), (Estimate::Draws{0, 0, std::vector<std::int64_t>(20), 0, 0}));
}

TEST(EstimateTests, RangeSidesEqualityAndJson) {
  EXPECT_TRUE((Estimate{5, 1, 9, 3, false}).excludesZero());
  EXPECT_TRUE((Estimate{-5, -9, -1, 3, false}).excludesZero());
  // An end lying exactly on zero does not exclude it.
  EXPECT_FALSE((Estimate{5, 0, 9, 3, false}).excludesZero());
  // Equality follows that of doubles, so an estimate holding NaN differs even from an identical
  // one.
  EXPECT_NE((Estimate{kNaN, 0, 0, 0, false}), (Estimate{kNaN, 0, 0, 0, false}));
  EXPECT_EQ(Known::by(100), Known::by(100));
  EXPECT_NE(Known::by(100), Known::by(200));
  EXPECT_NE(Known::now(), Known::noEffect());

  const double values[] = {-1, 2, 3};
  Estimate estimate(1.5, -1, 3, 4, true);
  estimate.known = Known::by(kReferenceDateOffset + 86400);
  estimate.draws = Estimate::Draws::of(values);
  const nlohmann::json json = estimate;
  // In JSON a date counts seconds from the reference date, which is why the offset added above is
  // gone and a single day, 86400, remains.
  EXPECT_EQ(json["known"], nlohmann::json::parse(R"({"by":{"_0":86400.0}})"));
  EXPECT_EQ(json.get<Estimate>(), estimate);
  const nlohmann::json bare = Estimate{1, 0, 2, 1, false};
  // Parts that are not set are left out altogether, not written as null, and reading them back
  // leaves them unset.
  EXPECT_FALSE(bare.contains("known") || bare.contains("draws"));
  EXPECT_EQ(bare.get<Estimate>(), (Estimate{1, 0, 2, 1, false}));
  EXPECT_THROW(nlohmann::json::parse(R"({"later":{}})").get<Known>(), DecodingError);
  // JSON has no number for NaN, so encoding throws instead of letting the library print null.
  EXPECT_THROW((void)nlohmann::json(Estimate{kNaN, 0, 0, 0, false}), EncodingError);
}

TEST(CalendarTests, StartOfDayInTheCalendarsZone) {
  EXPECT_EQ(Calendar::utc().startOfDay(1709681400), 1709596800);
  EXPECT_EQ(Calendar::utc().startOfDay(1709596800), 1709596800);
  // A fraction of a second before midnight still belongs to the day before; rounding to whole
  // seconds first would move it a day on.
  EXPECT_EQ(Calendar::utc().startOfDay(1709596800 - 0.25), 1709596800 - kDay);
  EXPECT_EQ(Calendar("Europe/Berlin").startOfDay(1709681400), 1709679600);
  // São Paulo skipped its midnight on 2018-11-04: the day began at 01:00 (03:00 UTC).
  EXPECT_EQ(Calendar("America/Sao_Paulo").startOfDay(1541332800), 1541300400);
  // An unknown zone fails on construction, not at the first question put to the calendar.
  EXPECT_THROW(Calendar("Mars/Olympus_Mons"), CalendarError);
  EXPECT_EQ(Calendar("UTC"), Calendar::utc());
}

TEST(CalendarTests, HourAndWeekdayInTheCalendarsZone) {
  // 2024-03-06 00:30 UTC, a Wednesday; still Tuesday 19:30 in New York.
  const Date moment = 1709685000;
  EXPECT_EQ(Calendar::utc().hour(moment), 0);
  // Weekdays count from Sunday as 1, so Wednesday is 4 and Tuesday 3.
  EXPECT_EQ(Calendar::utc().weekday(moment), 4);
  EXPECT_EQ(Calendar("America/New_York").hour(moment), 19);
  EXPECT_EQ(Calendar("America/New_York").weekday(moment), 3);
  EXPECT_EQ(Calendar::utc().hour(1709683200 - 0.25), 23);  // just before midnight stays on its day
  // A moment that is not finite has no hour or weekday, so the result is empty.
  EXPECT_FALSE(Calendar::utc().hour(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(Calendar::utc().weekday(std::numeric_limits<double>::infinity()));
}

}  // namespace stats_tests
}  // namespace
}  // namespace qx
