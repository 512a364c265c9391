#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Foundation/BatchShuffle.h"
#include "Foundation/SplitMix64.h"

namespace qx {
namespace {
namespace batch_shuffle_tests {  // the file's own names, apart from its folder's in the unity build

constexpr std::uint64_t kGap = 0x9E3779B97F4A7C15ULL;

// Shuffles 0, 1, 2, ... one draw at a time and in batches from `state`, with every kernel this processor has, and
// expects the same order and the same generator after; the draws alone leave the generator there too, and a shuffle
// dealt out to places of a longer list lays the same order there.
void expectSameShuffle(std::size_t size, std::uint64_t state) {
  for (const LaneWidth width : {LaneWidth::widest, LaneWidth::four, LaneWidth::one}) {
    std::vector<double> plain(size);
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<double>(i);
    std::vector<double> batched = plain;
    std::vector<double> dealing = plain;
    SplitMix64 plainGenerator(state);
    SplitMix64 batchedGenerator(state);
    SplitMix64 drawingGenerator(state);
    SplitMix64 dealingGenerator(state);
    // Twice over, so that the second shuffle starts where the first left the generator.
    for (int twice = 0; twice < 2; ++twice) {
      std::size_t position = 0;
      for (std::size_t left = plain.size(); left > 1; --left, ++position)
        std::swap(plain[position], plain[position + plainGenerator.nextBelow(left)]);
      Stats::shuffleInBatches(std::span<double>(batched), batchedGenerator, width);
      ASSERT_EQ(batched, plain) << size << " from " << state << " in " << lanesOf(width) << " lanes";
      ASSERT_EQ(batchedGenerator, plainGenerator) << size << " from " << state << " in " << lanesOf(width) << " lanes";
      Stats::drawShuffle(size, drawingGenerator, width);
      ASSERT_EQ(drawingGenerator, plainGenerator) << "draws alone: " << size << " from " << state << " in " << lanesOf(width) << " lanes";
      // Dealt out to every other place of a longer list as it is shuffled: the same order at
      // those places, the ones between left alone.
      std::vector<double> into(2 * size + 1, -1.0);
      std::vector<std::size_t> places(size);
      for (std::size_t k = 0; k < size; ++k) places[k] = 2 * k + 1;
      Stats::shuffleInBatches(std::span<double>(dealing), dealingGenerator, std::span<double>(into), places, width);
      ASSERT_EQ(dealing, plain) << "dealt: " << size << " from " << state << " in " << lanesOf(width) << " lanes";
      ASSERT_EQ(dealingGenerator, plainGenerator) << "dealt: " << size << " from " << state << " in " << lanesOf(width) << " lanes";
      std::vector<double> laid(2 * size + 1, -1.0);
      for (std::size_t k = 0; k < size; ++k) laid[2 * k + 1] = plain[k];
      ASSERT_EQ(into, laid) << "dealt out: " << size << " from " << state << " in " << lanesOf(width) << " lanes";
    }
  }
}

TEST(BatchShuffle, SameSwapsAndGeneratorAsThePlainShuffle) {
  // Sizes around the lane width and the batch of 256 draws.
  for (const std::size_t size : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 17u, 255u, 256u, 257u, 258u, 513u, 1000u}) {
    for (const std::uint64_t state : {0ULL, 1ULL, 0x5175617276656E69ULL, ~0ULL}) expectSameShuffle(size, state);
  }
  // A list past the second-level cache, whose eight-lane swaps fetch their far places ahead
  // (the fetches are the only difference, so one start will do).
  expectSameShuffle((std::size_t{1} << 19) + 9, 0x5175617276656E69ULL);
}

// The state whose mixing gives `draw`: each step of the generator's mixing undone.
std::uint64_t stateMixingTo(std::uint64_t draw) {
  const auto inverse = [](std::uint64_t odd) {
    std::uint64_t x = odd;  // right in 3 bits; each step doubles them
    for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
    return x;
  };
  const auto unshift = [](std::uint64_t z, int by) {
    std::uint64_t x = z;
    for (int i = by; i < 64; i += by) x = z ^ (x >> by);
    return x;
  };
  std::uint64_t z = unshift(draw, 31) * inverse(SplitMix64::kSecondMix);
  z = unshift(z, 27) * inverse(SplitMix64::kFirstMix);
  return unshift(z, 30);
}

TEST(BatchShuffle, RedrawsLikeThePlainShuffle) {
  // A draw of 0 times a bound that is not a power of two falls in the stretch that is drawn
  // again; a draw of 1 only comes near it (the low half of its product is the bound itself,
  // its top 32 bits 0) and is not drawn again. Draw k is made so by starting k + 1 steps
  // before the state that mixes to it: the first draw, inside the first eight, the last of
  // a batch and the first of the next.
  for (const std::uint64_t value : {0ULL, 1ULL}) {
    for (const std::uint64_t draw : {0ULL, 5ULL, 254ULL, 255ULL, 256ULL}) {
      const std::uint64_t state = stateMixingTo(value) - (draw + 1) * kGap;
      SplitMix64 probe(state);
      for (std::uint64_t k = 0; k < draw; ++k) probe.next();
      ASSERT_EQ(probe.next(), value);
      for (const std::size_t size : {draw + 3, draw + 5, draw + 300})
        expectSameShuffle(static_cast<std::size_t>(size), state);
    }
  }
}

}  // namespace batch_shuffle_tests
}  // namespace
}  // namespace qx
