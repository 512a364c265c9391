#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"

// Expected streams come from a separate reference script written from the descriptions of
// the draws, not from this code.

namespace qx {
namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

std::uint64_t inverseOf(std::uint64_t odd) {
  std::uint64_t inverse = odd;  // Newton's step doubles the correct low bits each time
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

/// The generator whose next draw is exactly `output`: the mixing steps undone.
SplitMix64 generatorGiving(std::uint64_t output) {
  std::uint64_t z = output;
  z ^= (z >> 31) ^ (z >> 62);
  z *= inverseOf(0x94D049BB133111EBULL);
  z ^= (z >> 27) ^ (z >> 54);
  z *= inverseOf(0xBF58476D1CE4E5B9ULL);
  z ^= (z >> 30) ^ (z >> 60);
  SplitMix64 generator(z - kGolden);
  EXPECT_EQ(SplitMix64(generator).next(), output);
  return generator;
}

TEST(DrawTests, NextBelowMatchesTheReferenceStream) {
  SplitMix64 generator(0);
  std::vector<std::uint64_t> dice;
  for (int i = 0; i < 6; ++i) dice.push_back(generator.nextBelow(6));
  EXPECT_EQ(dice, (std::vector<std::uint64_t>{5, 2, 0, 5, 0, 1}));
  EXPECT_EQ(generator.state, 6 * kGolden);  // no rejection for so small a bound here
}

TEST(DrawTests, NextBelowRejectsTheLowStretchAndDrawsAgain) {
  // With a bound of 2^63 + 1 every product whose low half lies below 2^63 − 1 is refused.
  // A small even first draw leaves a low half of itself, so it is refused; pick one whose
  // second draw is accepted.
  __extension__ using Wide = unsigned __int128;
  const std::uint64_t bound = (std::uint64_t{1} << 63) + 1;
  const std::uint64_t threshold = bound - 2;
  for (std::uint64_t first = 2; first < 64; first += 2) {
    ASSERT_LT(static_cast<std::uint64_t>(static_cast<Wide>(first) * bound), threshold);
    SplitMix64 generator = generatorGiving(first);
    SplitMix64 peek = generator;
    peek.next();
    const Wide second = static_cast<Wide>(peek.next()) * bound;
    if (static_cast<std::uint64_t>(second) < threshold) continue;
    const std::uint64_t start = generator.state;
    EXPECT_EQ(generator.nextBelow(bound), static_cast<std::uint64_t>(second >> 64));
    EXPECT_EQ(generator.state, start + 2 * kGolden);
    return;
  }
  FAIL() << "no first draw with an accepted second one";
}

TEST(DrawTests, UniformCoversTheClosedRange) {
  SplitMix64 reference(7);
  EXPECT_EQ(Stats::uniform(reference, 0.3, 0.9), 0.533897849034763);
  EXPECT_EQ(Stats::uniform(reference, 0.3, 0.9), 0.31007297671689366);
  EXPECT_EQ(Stats::uniform(reference, 0.3, 0.9), 0.8404564083641302);

  // The top draw (r = 2^53) gives hi itself, where lo + (hi − lo) would miss it.
  ASSERT_NE(0.3 + (0.9 - 0.3), 0.9);
  SplitMix64 top = generatorGiving(~std::uint64_t{0});
  EXPECT_EQ(Stats::uniform(top, 0.3, 0.9), 0.9);
  SplitMix64 bottom = generatorGiving(1);  // r = 0 (a draw of 0 would be refused)
  EXPECT_EQ(Stats::uniform(bottom, 0.3, 0.9), 0.3);
  SplitMix64 middle = generatorGiving(std::uint64_t{1} << 63);  // r = 2^52
  EXPECT_EQ(Stats::uniform(middle, -2, 2), 0);
  SplitMix64 point(5);
  EXPECT_EQ(Stats::uniform(point, 4, 4), 4);
}

TEST(DrawTests, UnitDrawStaysBelowOne) {
  SplitMix64 top = generatorGiving(~std::uint64_t{0});
  EXPECT_EQ(Stats::unit(top), 1 - 0x1p-53);
  SplitMix64 bottom = generatorGiving(0x7ff);  // the low 11 bits play no part
  EXPECT_EQ(Stats::unit(bottom), 0);
}

TEST(DrawTests, ShuffleIsTheForwardShuffleOfTheReference) {
  std::array<int, 10> items{};
  std::iota(items.begin(), items.end(), 0);
  SplitMix64 generator(42);
  Stats::shuffle(std::span<int>(items), generator);
  EXPECT_EQ(items, (std::array<int, 10>{7, 2, 4, 5, 1, 9, 6, 3, 8, 0}));

  // Nothing to shuffle draws nothing.
  std::array<int, 1> one{3};
  SplitMix64 untouched(42);
  Stats::shuffle(std::span<int>(one), untouched);
  Stats::shuffle(std::span<int>(), untouched);
  EXPECT_EQ(untouched.state, 42u);
}

}  // namespace
}  // namespace qx
