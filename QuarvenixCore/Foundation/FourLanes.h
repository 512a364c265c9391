#pragma once

// Arithmetic in four 64-bit lanes (AVX2), for the kernels that run on processors with four
// lanes but not eight. Only for code that has checked the processor has the lanes
// (`lanesOf(LaneWidth::widest) >= 4`).

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define QX_FOUR_LANES __attribute__((target("avx2")))

namespace qx::four_lanes {

/// Each lane's product with `by` (whose high 32 bits are `byHigh`), its low 64 bits: the lanes
/// have no 64-bit multiplication, so it is made of three 32-bit ones.
QX_FOUR_LANES inline __m256i timesLow(__m256i value, __m256i by, __m256i byHigh) {
  const __m256i low = _mm256_mul_epu32(value, by);
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(value, 32), by), _mm256_mul_epu32(value, byHigh));
  return _mm256_add_epi64(low, _mm256_slli_epi64(cross, 32));
}

}  // namespace qx::four_lanes

#undef QX_FOUR_LANES
#endif
