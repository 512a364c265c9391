#include "Foundation/BatchShuffle.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qx::Stats {
namespace {

constexpr std::uint64_t kDrawGap = 0x9E3779B97F4A7C15ULL;  // what each draw adds to the state
constexpr std::size_t kBatchDraws = 256;

// Draws k + 1 after `state` for k below `count`, as `SplitMix64::next` makes them.
[[gnu::always_inline]] inline void mixBatch(std::uint64_t state, std::uint64_t* out, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    std::uint64_t z = state + (k + 1) * kDrawGap;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    out[k] = z ^ (z >> 31);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx512f,avx512dq")]] void mixBatchWide(std::uint64_t state, std::uint64_t* out, std::size_t count) {
  mixBatch(state, out, count);
}

// The low half of each lane's product with `by` (whose high 32 bits are `byHigh`), from the
// 32-bit multiplications four-lane arithmetic has.
[[gnu::target("avx2")]] inline __m256i timesLow(__m256i value, __m256i by, __m256i byHigh) {
  const __m256i low = _mm256_mul_epu32(value, by);
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(value, 32), by), _mm256_mul_epu32(value, byHigh));
  return _mm256_add_epi64(low, _mm256_slli_epi64(cross, 32));
}

[[gnu::target("avx2")]] void mixBatchFour(std::uint64_t state, std::uint64_t* out, std::size_t count) {
  const __m256i first = _mm256_set1_epi64x(static_cast<long long>(0xBF58476D1CE4E5B9ULL));
  const __m256i firstHigh = _mm256_srli_epi64(first, 32);
  const __m256i second = _mm256_set1_epi64x(static_cast<long long>(0x94D049BB133111EBULL));
  const __m256i secondHigh = _mm256_srli_epi64(second, 32);
  const __m256i step = _mm256_set1_epi64x(static_cast<long long>(4 * kDrawGap));
  __m256i z = _mm256_set_epi64x(static_cast<long long>(state + 4 * kDrawGap), static_cast<long long>(state + 3 * kDrawGap),
                                static_cast<long long>(state + 2 * kDrawGap), static_cast<long long>(state + kDrawGap));
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    __m256i m = timesLow(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), first, firstHigh);
    m = timesLow(_mm256_xor_si256(m, _mm256_srli_epi64(m, 27)), second, secondHigh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_xor_si256(m, _mm256_srli_epi64(m, 31)));
    z = _mm256_add_epi64(z, step);
  }
  mixBatch(state + k * kDrawGap, out + k, count - k);
}
#endif
void mixBatchPlain(std::uint64_t state, std::uint64_t* out, std::size_t count) { mixBatch(state, out, count); }

using MixBatch = void (*)(std::uint64_t, std::uint64_t*, std::size_t);

MixBatch batchMixer(LaneWidth width) {
#if defined(__x86_64__) && defined(__GNUC__)
  switch (lanesOf(width)) {
    case 8:
      return mixBatchWide;
    case 4:
      return mixBatchFour;
    default:
      break;
  }
#endif
  return mixBatchPlain;
}

}  // namespace

void shuffleInBatches(std::span<double> items, SplitMix64& generator, LaneWidth width) {
  const MixBatch mix = batchMixer(width);
  __extension__ using Wide = unsigned __int128;
  double* const data = items.data();
  std::size_t position = 0;
  std::uint64_t left = items.size();
  alignas(64) std::uint64_t draws[kBatchDraws];
  // Each swap takes one draw unless its product with the bound has its low half below the
  // bound; that rare swap is made by the generator itself, which draws again as it must. A
  // batch is no longer than the swaps still to come, so that no draw is mixed for nothing.
  while (left > 1) {
    const std::size_t batch = left - 1 < kBatchDraws ? static_cast<std::size_t>(left - 1) : kBatchDraws;
    mix(generator.state, draws, batch);
    std::size_t used = 0;
    bool rare = false;
    for (; used < batch; ++used) {
      const Wide product = static_cast<Wide>(draws[used]) * left;
      if (static_cast<std::uint64_t>(product) < left) {
        rare = true;
        break;
      }
      std::swap(data[position], data[position + static_cast<std::size_t>(product >> 64)]);
      ++position;
      --left;
    }
    generator.state += used * kDrawGap;
    if (rare) {
      std::swap(data[position], data[position + static_cast<std::size_t>(generator.nextBelow(left))]);
      ++position;
      --left;
    }
  }
}

}  // namespace qx::Stats
