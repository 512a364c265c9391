#pragma once

// The generator's draws eight at a time in 64-bit lanes (AVX-512), for the kernels that draw
// ahead of their sums or swaps. Only for code that has checked the processor has the lanes
// (`lanesOf(LaneWidth::widest) == 8`).

#include <cstdint>

#include "Foundation/SplitMix64.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define QX_EIGHT_LANES __attribute__((target("avx512f,avx512dq")))

namespace qx::eight_lanes {

constexpr std::uint64_t kDrawStep = SplitMix64::kStep;

/// Lane k holds (k + 1) steps: the eight draws after a state are its sum with these, mixed.
QX_EIGHT_LANES inline __m512i laneSteps() {
  const __m512i lanes = _mm512_set_epi64(8, 7, 6, 5, 4, 3, 2, 1);
  return _mm512_mullo_epi64(lanes, _mm512_set1_epi64(static_cast<long long>(kDrawStep)));
}

/// The eight draws after `state` run through the generator's mixing, lane k holding draw k + 1.
QX_EIGHT_LANES inline __m512i mixedDraws(std::uint64_t state, __m512i steps);

/// The generator's mixing of each lane's state into its draw.
QX_EIGHT_LANES inline __m512i mixed(__m512i z) {
  z = _mm512_mullo_epi64(_mm512_xor_si512(z, _mm512_srli_epi64(z, 30)),
                         _mm512_set1_epi64(static_cast<long long>(SplitMix64::kFirstMix)));
  z = _mm512_mullo_epi64(_mm512_xor_si512(z, _mm512_srli_epi64(z, 27)),
                         _mm512_set1_epi64(static_cast<long long>(SplitMix64::kSecondMix)));
  return _mm512_xor_si512(z, _mm512_srli_epi64(z, 31));
}

QX_EIGHT_LANES inline __m512i mixedDraws(std::uint64_t state, __m512i steps) {
  return mixed(_mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(state)), steps));
}

/// The high 64 bits of each lane's 128-bit product, from its four 32-bit partial products.
QX_EIGHT_LANES inline __m512i highHalves(__m512i a, __m512i b) {
  const __m512i low32 = _mm512_set1_epi64(0xFFFFFFFFLL);
  const __m512i aHigh = _mm512_srli_epi64(a, 32);
  const __m512i bHigh = _mm512_srli_epi64(b, 32);
  const __m512i ll = _mm512_mul_epu32(a, b);
  const __m512i lh = _mm512_mul_epu32(a, bHigh);
  const __m512i hl = _mm512_mul_epu32(aHigh, b);
  const __m512i hh = _mm512_mul_epu32(aHigh, bHigh);
  // Below 3 × 2^32, so the carry into the high half is its top bits.
  const __m512i middle = _mm512_add_epi64(_mm512_add_epi64(_mm512_srli_epi64(ll, 32), _mm512_and_si512(lh, low32)),
                                          _mm512_and_si512(hl, low32));
  return _mm512_add_epi64(_mm512_add_epi64(hh, _mm512_srli_epi64(middle, 32)),
                          _mm512_add_epi64(_mm512_srli_epi64(lh, 32), _mm512_srli_epi64(hl, 32)));
}

/// Both halves of each lane's 128-bit product.
struct Product {
  __m512i low;
  __m512i high;
};

/// The product of `a` with `b` whose lanes are all below 2^32: two 32-bit partial products
/// suffice, a's low half by b and its high half by b, the high sum below 2^64.
QX_EIGHT_LANES inline Product productNarrow(__m512i a, __m512i b) {
  const __m512i lowPart = _mm512_mul_epu32(a, b);
  const __m512i highPart = _mm512_mul_epu32(_mm512_srli_epi64(a, 32), b);
  return {_mm512_add_epi64(lowPart, _mm512_slli_epi64(highPart, 32)),
          _mm512_srli_epi64(_mm512_add_epi64(highPart, _mm512_srli_epi64(lowPart, 32)), 32)};
}

/// The high halves of `productNarrow`.
QX_EIGHT_LANES inline __m512i highHalvesNarrow(__m512i a, __m512i b) { return productNarrow(a, b).high; }

}  // namespace qx::eight_lanes

#endif
