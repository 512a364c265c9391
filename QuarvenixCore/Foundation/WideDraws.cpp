#include "Foundation/WideDraws.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "Foundation/LaneWidth.h"
#include "Foundation/EightLanes.h"
#include "Foundation/FourLanes.h"
#include "Foundation/RoundBlocks.h"

namespace qx::wide_draws {
namespace {

constexpr std::uint64_t kDrawStep = SplitMix64::kStep;
constexpr std::uint64_t kLanes = 8;

// The loops draw from a copy of the generator, which then keeps its state in a register.
double sumOfPicksOneByOne(SplitMix64& generator, std::span<const double> values, std::size_t count) {
  const auto size = static_cast<std::int64_t>(values.size());
  SplitMix64 local = generator;
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += values[static_cast<std::size_t>(local.index(size))];
  generator = local;
  return sum;
}

// The residues by the reciprocal, as the eight lanes take them: a division waits far longer.
double sumOfResiduesOneByOne(SplitMix64& generator, std::span<const double> values, std::size_t count) {
  const Divisor divisor(values.size());
  SplitMix64 local = generator;
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += values[static_cast<std::size_t>(divisor.residue(local.next()))];
  generator = local;
  return sum;
}

void indexesOneByOne(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out) {
  for (std::uint64_t& value : out) value = static_cast<std::uint64_t>(generator.index(static_cast<std::int64_t>(bound)));
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QX_WIDE QX_EIGHT_LANES

using eight_lanes::highHalves;
using eight_lanes::laneSteps;
using eight_lanes::mixed;
using eight_lanes::mixedDraws;

// The sums below add each eight picks one after another, as the draws came.
QX_WIDE double sumOfResiduesWide(SplitMix64& generator, std::span<const double> values, std::size_t count) {
  const __m512i steps = laneSteps();
  const std::uint64_t size = values.size();
  const Divisor divisor(size);
  alignas(64) std::uint64_t drawn[kLanes];
  double sum = 0;
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    _mm512_store_si512(drawn, mixedDraws(generator.state, steps));
    generator.state += kLanes * kDrawStep;
    for (const std::uint64_t draw : drawn) sum += values[static_cast<std::size_t>(divisor.residue(draw))];
  }
  for (; i < count; ++i) sum += values[static_cast<std::size_t>(generator.next() % size)];
  return sum;
}

template <bool kNarrow>
QX_WIDE void indexesIn(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out) {
  const __m512i steps = laneSteps();
  const __m512i bounds = _mm512_set1_epi64(static_cast<long long>(bound));
  std::size_t i = 0;
  for (; i + kLanes <= out.size(); i += kLanes) {
    const __m512i draws = mixedDraws(generator.state, steps);
    _mm512_storeu_si512(out.data() + i, kNarrow ? eight_lanes::highHalvesNarrow(draws, bounds) : highHalves(draws, bounds));
    generator.state += kLanes * kDrawStep;
  }
  indexesOneByOne(generator, bound, out.subspan(i));
}

QX_WIDE void indexesWide(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out) {
  // Bounds below 2^32 need only two of the four partial products.
  if (bound <= 0xFFFFFFFFULL) indexesIn<true>(generator, bound, out);
  else indexesIn<false>(generator, bound, out);
}

QX_WIDE void belowWide(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out) {
  const __m512i steps = laneSteps();
  const __m512i bounds = _mm512_set1_epi64(static_cast<long long>(bound));
  std::size_t i = 0;
  for (; i + kLanes <= out.size(); i += kLanes) {
    const __m512i draws = mixedDraws(generator.state, steps);
    // Only a draw whose product has its low half below the bound can be drawn again.
    if (_mm512_cmplt_epu64_mask(_mm512_mullo_epi64(draws, bounds), bounds) != 0) {
      for (std::size_t k = i; k < i + kLanes; ++k) out[k] = generator.nextBelow(bound);
      continue;
    }
    _mm512_storeu_si512(out.data() + i, highHalves(draws, bounds));
    generator.state += kLanes * kDrawStep;
  }
  for (; i < out.size(); ++i) out[i] = generator.nextBelow(bound);
}

/// One draw of eight chains: each lane's state moves one step and its pick is added to its
/// sum. Picks are loaded one by one rather than gathered: on some processors that have the
/// lanes a gather is slower than eight loads. A lane whose sum is already not a number
/// keeps that one, as `sum += value` does on this processor whatever the value; the
/// compiler may take the operands of an addition in either order, which only matters when
/// both are not numbers (the first one's is kept), so `kAnyNaN` false, for values that are
/// all numbers, adds without keeping.
template <bool kNarrow, bool kAnyNaN>
QX_WIDE inline void addPicks(__m512i& states, __m512d& sum, __m512i drawStep, __m512i bounds, const double* values) {
  states = _mm512_add_epi64(states, drawStep);
  const __m512i positions = kNarrow ? eight_lanes::highHalvesNarrow(mixed(states), bounds) : highHalves(mixed(states), bounds);
  alignas(64) std::uint64_t at[kLanes];
  _mm512_store_si512(at, positions);
  const __m512d picked = _mm512_set_pd(values[at[7]], values[at[6]], values[at[5]], values[at[4]], values[at[3]],
                                       values[at[2]], values[at[1]], values[at[0]]);
  if constexpr (kAnyNaN) {
    sum = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(sum, sum, _CMP_UNORD_Q), _mm512_add_pd(sum, picked), sum);
  } else {
    sum = _mm512_add_pd(sum, picked);
  }
}

/// Lane j draws chain j: its state starts j strides on and moves one step per draw.
template <bool kNarrow, bool kAnyNaN>
QX_WIDE std::size_t sumsOfPicksIn(SplitMix64 first, std::uint64_t stride, std::span<const double> values,
                                  std::size_t count, std::span<double> sums) {
  const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i chainSteps = _mm512_mullo_epi64(lanes, _mm512_set1_epi64(static_cast<long long>(stride * kDrawStep)));
  const __m512i drawStep = _mm512_set1_epi64(static_cast<long long>(kDrawStep));
  const __m512i bounds = _mm512_set1_epi64(static_cast<long long>(values.size()));
  std::size_t j = 0;
  for (; j + kLanes <= sums.size(); j += kLanes) {
    __m512i states = _mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(advanced(first, j * stride).state)),
                                      chainSteps);
    __m512d sum = _mm512_setzero_pd();
    for (std::size_t i = 0; i < count; ++i) addPicks<kNarrow, kAnyNaN>(states, sum, drawStep, bounds, values.data());
    _mm512_storeu_pd(sums.data() + j, sum);
  }
  return j;
}

QX_WIDE std::size_t sumsOfPicksWide(SplitMix64 first, std::uint64_t stride, std::span<const double> values,
                                    std::size_t count, std::span<double> sums) {
  // Positions below 2^32 need only two of the four partial products.
  const bool narrow = values.size() <= 0xFFFFFFFFULL;
  if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) {
    return narrow ? sumsOfPicksIn<true, true>(first, stride, values, count, sums)
                  : sumsOfPicksIn<false, true>(first, stride, values, count, sums);
  }
  return narrow ? sumsOfPicksIn<true, false>(first, stride, values, count, sums)
                : sumsOfPicksIn<false, false>(first, stride, values, count, sums);
}

/// Whether any of the eight draws after `state`, each against its bound (`bound`, `bound`
/// − 1, …), has the low half of its product below the bound.
QX_WIDE inline bool mayRedraw(std::uint64_t state, std::uint64_t bound, __m512i steps, __m512i lanes) {
  const __m512i bounds = _mm512_sub_epi64(_mm512_set1_epi64(static_cast<long long>(bound)), lanes);
  const __m512i low = _mm512_mullo_epi64(mixedDraws(state, steps), bounds);
  return _mm512_cmplt_epu64_mask(low, bounds) != 0;
}

/// Four stretches of eight are tested together while they can be.
QX_WIDE std::uint64_t clearTailWide(std::uint64_t state, std::uint64_t bound) {
  const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i steps = laneSteps();
  constexpr std::uint64_t kStretchStep = kLanes * kDrawStep;
  std::uint64_t done = 0;
  while (bound - done >= 1 + 4 * kLanes) {
    const std::uint64_t at = state + done * kDrawStep;
    const std::uint64_t from = bound - done;
    if (mayRedraw(at, from, steps, lanes) || mayRedraw(at + kStretchStep, from - kLanes, steps, lanes) ||
        mayRedraw(at + 2 * kStretchStep, from - 2 * kLanes, steps, lanes) ||
        mayRedraw(at + 3 * kStretchStep, from - 3 * kLanes, steps, lanes))
      break;
    done += 4 * kLanes;
  }
  while (bound - done >= 1 + kLanes && !mayRedraw(state + done * kDrawStep, bound - done, steps, lanes)) {
    done += kLanes;
  }
  return done;
}

#undef QX_WIDE

// The same kernels in four 64-bit lanes, for processors that have them but not eight: the
// lanes have no 64-bit multiplication, so each of the mixing's is made of three 32-bit
// ones, and the bounds are taken below 2^32 only, where a bound's product needs two.
#define QX_FOUR [[gnu::target("avx2")]]

using four_lanes::timesLow;

/// The generator's mixing in four lanes.
struct FourMixing {
  QX_FOUR FourMixing()
      : first(_mm256_set1_epi64x(static_cast<long long>(SplitMix64::kFirstMix))),
        firstHigh(_mm256_srli_epi64(first, 32)),
        second(_mm256_set1_epi64x(static_cast<long long>(SplitMix64::kSecondMix))),
        secondHigh(_mm256_srli_epi64(second, 32)) {}

  QX_FOUR __m256i operator()(__m256i z) const {
    z = timesLow(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), first, firstHigh);
    z = timesLow(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), second, secondHigh);
    return _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
  }

  __m256i first, firstHigh, second, secondHigh;
};

/// One draw of four chains, as `addPicks` makes one of eight, with bounds below 2^32.
template <bool kAnyNaN>
QX_FOUR inline void addFourPicks(__m256i& states, __m256d& sum, __m256i drawStep, __m256i bounds,
                                 const FourMixing& mix, const double* values) {
  states = _mm256_add_epi64(states, drawStep);
  const __m256i z = mix(states);
  const __m256i lowPart = _mm256_mul_epu32(z, bounds);
  const __m256i highPart = _mm256_mul_epu32(_mm256_srli_epi64(z, 32), bounds);
  const __m256i positions = _mm256_srli_epi64(_mm256_add_epi64(highPart, _mm256_srli_epi64(lowPart, 32)), 32);
  // The four values in one gather: the same loads as four of their own, in fewer steps.
  const __m256d picked = _mm256_i64gather_pd(values, positions, 8);
  if constexpr (kAnyNaN) {
    sum = _mm256_blendv_pd(_mm256_add_pd(sum, picked), sum, _mm256_cmp_pd(sum, sum, _CMP_UNORD_Q));
  } else {
    sum = _mm256_add_pd(sum, picked);
  }
}

/// Eight chains at a time in two sets of four lanes, whose additions then overlap, and four
/// at a time after; returns the chains summed.
template <bool kAnyNaN>
QX_FOUR std::size_t sumsOfPicksFourIn(SplitMix64 first, std::uint64_t stride, std::span<const double> values,
                                      std::size_t count, std::span<double> sums) {
  const FourMixing mix;
  const __m256i chainSteps = _mm256_set_epi64x(static_cast<long long>(3 * stride * kDrawStep),
                                               static_cast<long long>(2 * stride * kDrawStep),
                                               static_cast<long long>(stride * kDrawStep), 0);
  const __m256i fourChains = _mm256_set1_epi64x(static_cast<long long>(4 * stride * kDrawStep));
  const __m256i drawStep = _mm256_set1_epi64x(static_cast<long long>(kDrawStep));
  const __m256i bounds = _mm256_set1_epi64x(static_cast<long long>(values.size()));
  std::size_t j = 0;
  // Four more chains one draw at a time beside the lanes' eight: their multiplications go to
  // the processor's integer units, which the lanes leave idle.
  const auto size = static_cast<std::int64_t>(values.size());
  constexpr std::size_t kBeside = 4;
  for (; j + 2 * 4 + kBeside <= sums.size(); j += 2 * 4 + kBeside) {
    __m256i low = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(advanced(first, j * stride).state)), chainSteps);
    __m256i high = _mm256_add_epi64(low, fourChains);
    __m256d lowSum = _mm256_setzero_pd();
    __m256d highSum = _mm256_setzero_pd();
    SplitMix64 beside[kBeside];
    double besideSums[kBeside] = {};
    for (std::size_t k = 0; k < kBeside; ++k) beside[k] = advanced(first, (j + 8 + k) * stride);
    for (std::size_t i = 0; i < count; ++i) {
      addFourPicks<kAnyNaN>(low, lowSum, drawStep, bounds, mix, values.data());
      addFourPicks<kAnyNaN>(high, highSum, drawStep, bounds, mix, values.data());
      for (std::size_t k = 0; k < kBeside; ++k) besideSums[k] += values[static_cast<std::size_t>(beside[k].index(size))];
    }
    _mm256_storeu_pd(sums.data() + j, lowSum);
    _mm256_storeu_pd(sums.data() + j + 4, highSum);
    for (std::size_t k = 0; k < kBeside; ++k) sums[j + 8 + k] = besideSums[k];
  }
  for (; j + 2 * 4 <= sums.size(); j += 2 * 4) {
    __m256i low = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(advanced(first, j * stride).state)), chainSteps);
    __m256i high = _mm256_add_epi64(low, fourChains);
    __m256d lowSum = _mm256_setzero_pd();
    __m256d highSum = _mm256_setzero_pd();
    for (std::size_t i = 0; i < count; ++i) {
      addFourPicks<kAnyNaN>(low, lowSum, drawStep, bounds, mix, values.data());
      addFourPicks<kAnyNaN>(high, highSum, drawStep, bounds, mix, values.data());
    }
    _mm256_storeu_pd(sums.data() + j, lowSum);
    _mm256_storeu_pd(sums.data() + j + 4, highSum);
  }
  for (; j + 4 <= sums.size(); j += 4) {
    __m256i states = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(advanced(first, j * stride).state)), chainSteps);
    __m256d sum = _mm256_setzero_pd();
    for (std::size_t i = 0; i < count; ++i) addFourPicks<kAnyNaN>(states, sum, drawStep, bounds, mix, values.data());
    _mm256_storeu_pd(sums.data() + j, sum);
  }
  return j;
}

std::size_t sumsOfPicksFour(SplitMix64 first, std::uint64_t stride, std::span<const double> values, std::size_t count,
                            std::span<double> sums) {
  if (values.size() > 0xFFFFFFFFULL) return 0;
  if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
    return sumsOfPicksFourIn<true>(first, stride, values, count, sums);
  return sumsOfPicksFourIn<false>(first, stride, values, count, sums);
}

/// `sumOfResiduesOneByOne` with the draws mixed eight at a time in two sets of four lanes:
/// the residues need the high half of a 64-bit product, which the four lanes lack, so they
/// are taken one by one with the processor's own multiplication, which the mixing then
/// leaves to them.
QX_FOUR double sumOfResiduesFour(SplitMix64& generator, std::span<const double> values, std::size_t count) {
  const FourMixing mix;
  const Divisor divisor(values.size());
  const __m256i steps = _mm256_set_epi64x(static_cast<long long>(4 * kDrawStep), static_cast<long long>(3 * kDrawStep),
                                          static_cast<long long>(2 * kDrawStep), static_cast<long long>(kDrawStep));
  const __m256i fourSteps = _mm256_set1_epi64x(static_cast<long long>(4 * kDrawStep));
  alignas(32) std::uint64_t drawn[kLanes];
  double sum = 0;
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    const __m256i states = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(generator.state)), steps);
    _mm256_store_si256(reinterpret_cast<__m256i*>(drawn), mix(states));
    _mm256_store_si256(reinterpret_cast<__m256i*>(drawn + 4), mix(_mm256_add_epi64(states, fourSteps)));
    generator.state += kLanes * kDrawStep;
    for (const std::uint64_t draw : drawn) sum += values[static_cast<std::size_t>(divisor.residue(draw))];
  }
  for (; i < count; ++i) sum += values[static_cast<std::size_t>(divisor.residue(generator.next()))];
  return sum;
}

/// `indexesOneByOne` four at a time, for bounds below 2^32.
QX_FOUR void indexesFour(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out) {
  const FourMixing mix;
  const __m256i steps = _mm256_set_epi64x(static_cast<long long>(4 * kDrawStep), static_cast<long long>(3 * kDrawStep),
                                          static_cast<long long>(2 * kDrawStep), static_cast<long long>(kDrawStep));
  const __m256i bounds = _mm256_set1_epi64x(static_cast<long long>(bound));
  std::size_t i = 0;
  for (; i + 4 <= out.size(); i += 4) {
    const __m256i z = mix(_mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(generator.state)), steps));
    const __m256i lowPart = _mm256_mul_epu32(z, bounds);
    const __m256i highPart = _mm256_mul_epu32(_mm256_srli_epi64(z, 32), bounds);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.data() + i),
                        _mm256_srli_epi64(_mm256_add_epi64(highPart, _mm256_srli_epi64(lowPart, 32)), 32));
    generator.state += 4 * kDrawStep;
  }
  indexesOneByOne(generator, bound, out.subspan(i));
}

/// Whether any of the four draws after `state` against the bounds `bounds` (below 2^32) may
/// draw again: where the low half of its product with its bound lies below the bound, whose
/// top 32 bits are then 0.
QX_FOUR inline bool mayRedrawFour(__m256i states, __m256i bounds, const FourMixing& mix) {
  const __m256i z = mix(states);
  const __m256i lowPart = _mm256_mul_epu32(z, bounds);
  const __m256i middle = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(z, 32), bounds), _mm256_srli_epi64(lowPart, 32));
  // The low half's top 32 bits are middle's low ones.
  const __m256i topZero = _mm256_cmpeq_epi64(_mm256_slli_epi64(middle, 32), _mm256_setzero_si256());
  return _mm256_movemask_pd(_mm256_castsi256_pd(topZero)) != 0;
}

/// `clearTailWide` in four lanes, eight draws (two sets of four) a stretch.
QX_FOUR std::uint64_t clearTailFour(std::uint64_t state, std::uint64_t bound) {
  if (bound > 0xFFFFFFFFULL) return 0;
  const FourMixing mix;
  const __m256i lanes = _mm256_set_epi64x(3, 2, 1, 0);
  const __m256i steps = _mm256_set_epi64x(static_cast<long long>(4 * kDrawStep), static_cast<long long>(3 * kDrawStep),
                                          static_cast<long long>(2 * kDrawStep), static_cast<long long>(kDrawStep));
  const __m256i fourSteps = _mm256_set1_epi64x(static_cast<long long>(4 * kDrawStep));
  const __m256i four = _mm256_set1_epi64x(4);
  __m256i states = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(state)), steps);
  __m256i bounds = _mm256_sub_epi64(_mm256_set1_epi64x(static_cast<long long>(bound)), lanes);
  std::uint64_t done = 0;
  while (bound - done >= 1 + kLanes) {
    const __m256i nextStates = _mm256_add_epi64(states, fourSteps);
    const __m256i nextBounds = _mm256_sub_epi64(bounds, four);
    if (mayRedrawFour(states, bounds, mix) || mayRedrawFour(nextStates, nextBounds, mix)) break;
    states = _mm256_add_epi64(nextStates, fourSteps);
    bounds = _mm256_sub_epi64(nextBounds, four);
    done += kLanes;
  }
  return done;
}

#undef QX_FOUR

bool haveWideDraws() { return lanesOf(LaneWidth::widest) == 8; }
bool haveFourDraws() { return lanesOf(LaneWidth::four) == 4; }
#else
bool haveWideDraws() { return false; }
bool haveFourDraws() { return false; }
std::size_t sumsOfPicksFour(SplitMix64, std::uint64_t, std::span<const double>, std::size_t, std::span<double>) {
  return 0;
}
std::uint64_t clearTailFour(std::uint64_t, std::uint64_t) { return 0; }
double sumOfResiduesFour(SplitMix64& generator, std::span<const double> values, std::size_t count) {
  return sumOfResiduesOneByOne(generator, values, count);
}
void indexesFour(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out) {
  indexesOneByOne(generator, bound, out);
}
double sumOfResiduesWide(SplitMix64& generator, std::span<const double> values, std::size_t count) {
  return sumOfResiduesOneByOne(generator, values, count);
}
std::size_t sumsOfPicksWide(SplitMix64, std::uint64_t, std::span<const double>, std::size_t, std::span<double>) {
  return 0;
}
void indexesWide(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out) {
  indexesOneByOne(generator, bound, out);
}
void belowWide(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out) {
  for (std::uint64_t& value : out) value = generator.nextBelow(bound);
}
std::uint64_t clearTailWide(std::uint64_t, std::uint64_t) { return 0; }
#endif

}  // namespace

bool available() { return haveWideDraws(); }

void sumsOfPicks(SplitMix64 first, std::uint64_t stride, std::span<const double> values, std::size_t count,
                 std::span<double> sums, LaneWidth width) {
  // The chains past the last whole eight (or four) go one by one.
  const int lanes = lanesOf(width);
  std::size_t j = lanes == 8 && available() ? sumsOfPicksWide(first, stride, values, count, sums)
                  : lanes >= 4 && haveFourDraws() ? sumsOfPicksFour(first, stride, values, count, sums)
                                                 : 0;
  for (; j < sums.size(); ++j) {
    SplitMix64 generator = advanced(first, j * stride);
    sums[j] = sumOfPicksOneByOne(generator, values, count);
  }
}

double sumOfResidues(SplitMix64& generator, std::span<const double> values, std::size_t count, LaneWidth width) {
  // Fewer draws than this cost more to set the four lanes up for than they save.
  constexpr std::size_t kLeastFour = 32;
  const int lanes = lanesOf(width);
  if (lanes == 8 && available()) return sumOfResiduesWide(generator, values, count);
  if (lanes >= 4 && haveFourDraws() && count >= kLeastFour) return sumOfResiduesFour(generator, values, count);
  return sumOfResiduesOneByOne(generator, values, count);
}

void indexes(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out, LaneWidth width) {
  const int lanes = lanesOf(width);
  if (lanes == 8 && available()) indexesWide(generator, bound, out);
  else if (lanes >= 4 && haveFourDraws() && bound <= 0xFFFFFFFFULL) indexesFour(generator, bound, out);
  else indexesOneByOne(generator, bound, out);
}

void below(SplitMix64& generator, std::uint64_t bound, std::span<std::uint64_t> out, bool wide) {
  if (wide && available()) {
    belowWide(generator, bound, out);
  } else {
    for (std::uint64_t& value : out) value = generator.nextBelow(bound);
  }
}

std::uint64_t clearTailDraws(std::uint64_t state, std::uint64_t bound, LaneWidth width) {
  const int lanes = lanesOf(width);
  if (lanes == 8 && available()) return clearTailWide(state, bound);
  return lanes >= 4 && haveFourDraws() ? clearTailFour(state, bound) : 0;
}

}  // namespace qx::wide_draws
