#include "Foundation/BatchShuffle.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "Foundation/EightLanes.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/WideDraws.h"

namespace qx::Stats {
namespace {

constexpr std::uint64_t kDrawGap = SplitMix64::kStep;
constexpr std::uint64_t kFirstMix = SplitMix64::kFirstMix;
constexpr std::uint64_t kSecondMix = SplitMix64::kSecondMix;
constexpr std::size_t kBatchDraws = 256;
constexpr std::size_t kAhead = 16;  // swaps between fetching a far place and swapping it
// The fewest numbers whose eight-lane swaps fetch their far places ahead: 4 MiB of them,
// past the second-level cache (measured on a processor with 1 MiB of it: fetching cost
// 6-23 % of the swaps' time up to 250,000 numbers, broke even at 400,000 and saved about
// 5 % at a million).
constexpr std::uint64_t kFetchAheadFrom = std::uint64_t{1} << 19;

__extension__ using Wide = unsigned __int128;

// The batch's swaps from swap `first` on: swap k takes draw k + 1 after `state` against the
// bound `left` − k and goes to place k + its offset; stops at the first whose product with
// its bound has the low half below the bound, the one case where `nextBelow` may draw
// again. Returns how many swaps it placed in all.
std::size_t placesPlain(std::uint64_t state, std::uint64_t* places, std::size_t count, std::uint64_t left,
                        std::size_t first) {
  for (std::size_t k = first; k < count; ++k) {
    const std::uint64_t z = SplitMix64::mixed(state + (k + 1) * kDrawGap);
    const std::uint64_t bound = left - k;
    const Wide product = static_cast<Wide>(z) * bound;
    if (static_cast<std::uint64_t>(product) < bound) return k;
    places[k] = static_cast<std::uint64_t>(product >> 64) + k;
  }
  return count;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight swaps at a time from swap 0 on: each lane's state, bound and place move on by eight
// swaps in its register. `kNarrow` for bounds below 2^32.
template <bool kNarrow>
class Stretches {
 public:
  QX_EIGHT_LANES Stretches(std::uint64_t state, std::uint64_t left)
      : states_(_mm512_add_epi64(_mm512_set1_epi64(static_cast<long long>(state)), eight_lanes::laneSteps())),
        bound_(_mm512_sub_epi64(_mm512_set1_epi64(static_cast<long long>(left)), lanes())), at_(lanes()) {}

  /// Stores the places of the next eight swaps and moves on past them; false, storing
  /// nothing, where one of them may draw again.
  QX_EIGHT_LANES bool next(std::uint64_t* places) {
    const __m512i z = eight_lanes::mixed(states_);
    __m512i high;
    if constexpr (kNarrow) {
      // With the bounds below 2^32 the product's high half is the top of `middle`, and the
      // low half's top 32 bits are middle's low ones: the low half lies below the bound
      // only where those are all 0, so rarely that the eight are then placed one by one.
      const __m512i lowPart = _mm512_mul_epu32(z, bound_);
      const __m512i middle =
          _mm512_add_epi64(_mm512_mul_epu32(_mm512_srli_epi64(z, 32), bound_), _mm512_srli_epi64(lowPart, 32));
      if (_mm512_testn_epi64_mask(middle, _mm512_set1_epi64(0xFFFFFFFFLL)) != 0) return false;
      high = _mm512_srli_epi64(middle, 32);
    } else {
      if (_mm512_cmplt_epu64_mask(_mm512_mullo_epi64(z, bound_), bound_) != 0) return false;
      high = eight_lanes::highHalves(z, bound_);
    }
    _mm512_storeu_si512(places, _mm512_add_epi64(high, at_));
    const __m512i eight = _mm512_set1_epi64(8);
    states_ = _mm512_add_epi64(states_, _mm512_set1_epi64(static_cast<long long>(8 * kDrawGap)));
    bound_ = _mm512_sub_epi64(bound_, eight);
    at_ = _mm512_add_epi64(at_, eight);
    return true;
  }

 private:
  QX_EIGHT_LANES static __m512i lanes() { return _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0); }

  __m512i states_;
  __m512i bound_;
  __m512i at_;
};

// The same as `placesPlain`, eight swaps at once; the eight that hold a redraw are placed
// one by one.
template <bool kNarrow>
QX_EIGHT_LANES std::size_t placesEight(std::uint64_t state, std::uint64_t* places, std::size_t count,
                                       std::uint64_t left) {
  Stretches<kNarrow> stretches(state, left);
  std::size_t k = 0;
  while (k + 8 <= count && stretches.next(places + k)) k += 8;
  return placesPlain(state, places, count, left, k);
}

// The swaps from swap 0 on, `count` of them (a multiple of eight, below `left`, which is
// below 2^32), made as their places are drawn: each eight swap while the places of up to
// seven eights ahead are drawn, so that the drawing overlaps the swaps. With `kFetch` the
// far places of the eight two ahead are fetched meanwhile, which pays only on a list the
// second-level cache cannot hold (`kFetchAheadFrom`). With `kDeal` each number is also
// written to `into[dealt[k]]` as it comes to rest at place k, while it is at hand. Stops
// before eight that may draw again; returns the swaps made.
template <bool kFetch, bool kDeal>
QX_EIGHT_LANES std::size_t swapsAhead(double* const from, std::uint64_t state, std::uint64_t left, std::size_t count,
                                      double* const into = nullptr, const std::size_t* const dealt = nullptr) {
  constexpr std::size_t kRing = 8;  // eights of places: the one swapping and seven drawn ahead, in a power of two
  alignas(64) std::uint64_t ring[kRing * 8];
  Stretches<true> stretches(state, left);
  const std::size_t eights = count / 8;
  std::size_t drawn = 0;
  std::size_t done = 0;
  bool more = true;
  while (true) {
    while (more && drawn < done + kRing - 1) {
      more = drawn < eights && stretches.next(ring + (drawn % kRing) * 8);
      if (more) ++drawn;
    }
    if (done == drawn) break;
    const std::uint64_t* const places = ring + (done % kRing) * 8;
    double* const at = from + done * 8;
    if (kFetch && done + 2 < drawn) {
      const std::uint64_t* const ahead = ring + ((done + 2) % kRing) * 8;
      for (std::size_t k = 0; k < 8; ++k) {
        __builtin_prefetch(from + ahead[k], 1);
        std::swap(at[k], from[places[k]]);
      }
    } else if constexpr (kDeal) {
      const std::size_t* const to = dealt + done * 8;
      for (std::size_t k = 0; k < 8; ++k) {
        const double resting = from[places[k]];
        from[places[k]] = at[k];
        at[k] = resting;
        into[to[k]] = resting;
      }
    } else {
      for (std::size_t k = 0; k < 8; ++k) std::swap(at[k], from[places[k]]);
    }
    ++done;
  }
  return done * 8;
}

QX_EIGHT_LANES std::size_t placesWide(std::uint64_t state, std::uint64_t* places, std::size_t count,
                                      std::uint64_t left) {
  // Bounds below 2^32 need only two partial products for both halves.
  return left <= 0xFFFFFFFFULL ? placesEight<true>(state, places, count, left) : placesEight<false>(state, places, count, left);
}

// The low half of each lane's product with `by` (whose high 32 bits are `byHigh`), from the
// 32-bit multiplications four-lane arithmetic has.
[[gnu::target("avx2")]] inline __m256i timesLow(__m256i value, __m256i by, __m256i byHigh) {
  const __m256i low = _mm256_mul_epu32(value, by);
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(value, 32), by), _mm256_mul_epu32(value, byHigh));
  return _mm256_add_epi64(low, _mm256_slli_epi64(cross, 32));
}

// Four swaps at a time from swap 0 on, for bounds below 2^32, as `Stretches` makes eight:
// the product's high half is the top of `middle`, and the low half's top 32 bits are
// middle's low ones, so the low half lies below the bound only where those are all 0, so
// rarely that the four are then placed one by one.
class FourStretches {
 public:
  [[gnu::target("avx2")]] FourStretches(std::uint64_t state, std::uint64_t left)
      : first_(_mm256_set1_epi64x(static_cast<long long>(kFirstMix))), firstHigh_(_mm256_srli_epi64(first_, 32)),
        second_(_mm256_set1_epi64x(static_cast<long long>(kSecondMix))), secondHigh_(_mm256_srli_epi64(second_, 32)),
        states_(_mm256_add_epi64(
            _mm256_set1_epi64x(static_cast<long long>(state)),
            _mm256_set_epi64x(static_cast<long long>(4 * kDrawGap), static_cast<long long>(3 * kDrawGap),
                              static_cast<long long>(2 * kDrawGap), static_cast<long long>(kDrawGap)))),
        bound_(_mm256_sub_epi64(_mm256_set1_epi64x(static_cast<long long>(left)), _mm256_set_epi64x(3, 2, 1, 0))),
        at_(_mm256_set_epi64x(3, 2, 1, 0)) {}

  /// Stores the places of the next four swaps and moves on past them; false, storing
  /// nothing, where one of them may draw again.
  [[gnu::target("avx2")]] bool next(std::uint64_t* places) {
    __m256i z = timesLow(_mm256_xor_si256(states_, _mm256_srli_epi64(states_, 30)), first_, firstHigh_);
    z = timesLow(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), second_, secondHigh_);
    z = _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
    const __m256i lowPart = _mm256_mul_epu32(z, bound_);
    const __m256i middle = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(z, 32), bound_), _mm256_srli_epi64(lowPart, 32));
    const __m256i topZero = _mm256_cmpeq_epi64(_mm256_slli_epi64(middle, 32), _mm256_setzero_si256());
    if (_mm256_movemask_pd(_mm256_castsi256_pd(topZero)) != 0) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(places), _mm256_add_epi64(_mm256_srli_epi64(middle, 32), at_));
    const __m256i four = _mm256_set1_epi64x(4);
    states_ = _mm256_add_epi64(states_, _mm256_set1_epi64x(static_cast<long long>(4 * kDrawGap)));
    bound_ = _mm256_sub_epi64(bound_, four);
    at_ = _mm256_add_epi64(at_, four);
    return true;
  }

 private:
  __m256i first_, firstHigh_, second_, secondHigh_;
  __m256i states_;
  __m256i bound_;
  __m256i at_;
};

[[gnu::target("avx2")]] std::size_t placesFourNarrow(std::uint64_t state, std::uint64_t* places, std::size_t count,
                                                     std::uint64_t left) {
  FourStretches stretches(state, left);
  std::size_t k = 0;
  while (k + 4 <= count && stretches.next(places + k)) k += 4;
  return placesPlain(state, places, count, left, k);
}

// `swapsAhead` in four lanes: the swaps from swap 0 on, `count` of them (a multiple of four,
// below `left`, which is below 2^32), each four made while the places of up to seven fours
// ahead are drawn, so that the drawing overlaps the swaps. The far places are not fetched
// ahead: on the four-lane processor measured, asking for them cost about a sixth of each
// swap for lists of 1,000 to 30,000 numbers, which the second-level cache holds, and gained
// nothing at 100,000. Stops before four that may draw again; returns the swaps made.
[[gnu::target("avx2")]] std::size_t swapsAheadFour(double* const from, std::uint64_t state, std::uint64_t left,
                                                   std::size_t count) {
  constexpr std::size_t kRing = 8;  // fours of places: the one swapping and seven drawn ahead, in a power of two
  alignas(32) std::uint64_t ring[kRing * 4];
  FourStretches stretches(state, left);
  const std::size_t fours = count / 4;
  std::size_t drawn = 0;
  std::size_t done = 0;
  bool more = true;
  while (true) {
    while (more && drawn < done + kRing - 1) {
      std::uint64_t* const places = ring + (drawn % kRing) * 4;
      more = drawn < fours && stretches.next(places);
      if (more) ++drawn;
    }
    if (done == drawn) break;
    const std::uint64_t* const places = ring + (done % kRing) * 4;
    double* const at = from + done * 4;
    for (std::size_t k = 0; k < 4; ++k) std::swap(at[k], from[places[k]]);
    ++done;
  }
  return done * 4;
}

// The same, four swaps at once.
[[gnu::target("avx2")]] std::size_t placesFour(std::uint64_t state, std::uint64_t* places, std::size_t count,
                                               std::uint64_t left) {
  if (left <= 0xFFFFFFFFULL) return placesFourNarrow(state, places, count, left);
  const __m256i lanes = _mm256_set_epi64x(3, 2, 1, 0);
  const __m256i halves = _mm256_set1_epi64x(0xFFFFFFFFLL);
  const __m256i sign = _mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ULL));
  const __m256i first = _mm256_set1_epi64x(static_cast<long long>(kFirstMix));
  const __m256i firstHigh = _mm256_srli_epi64(first, 32);
  const __m256i second = _mm256_set1_epi64x(static_cast<long long>(kSecondMix));
  const __m256i secondHigh = _mm256_srli_epi64(second, 32);
  const __m256i gaps = _mm256_set_epi64x(static_cast<long long>(4 * kDrawGap), static_cast<long long>(3 * kDrawGap),
                                         static_cast<long long>(2 * kDrawGap), static_cast<long long>(kDrawGap));
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    __m256i z = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(state + k * kDrawGap)), gaps);
    z = timesLow(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), first, firstHigh);
    z = timesLow(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), second, secondHigh);
    z = _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
    const __m256i bound = _mm256_sub_epi64(_mm256_set1_epi64x(static_cast<long long>(left - k)), lanes);
    const __m256i zHigh = _mm256_srli_epi64(z, 32);
    const __m256i boundHigh = _mm256_srli_epi64(bound, 32);
    const __m256i lowLow = _mm256_mul_epu32(z, bound);
    const __m256i lowHigh = _mm256_mul_epu32(z, boundHigh);
    const __m256i highLow = _mm256_mul_epu32(zHigh, bound);
    const __m256i highHigh = _mm256_mul_epu32(zHigh, boundHigh);
    const __m256i middle = _mm256_add_epi64(_mm256_add_epi64(_mm256_srli_epi64(lowLow, 32), _mm256_and_si256(lowHigh, halves)),
                                            _mm256_and_si256(highLow, halves));
    const __m256i low = _mm256_or_si256(_mm256_slli_epi64(middle, 32), _mm256_and_si256(lowLow, halves));
    // Unsigned low < bound, as a signed comparison with both sign bits flipped.
    const __m256i below = _mm256_cmpgt_epi64(_mm256_xor_si256(bound, sign), _mm256_xor_si256(low, sign));
    if (_mm256_movemask_pd(_mm256_castsi256_pd(below)) != 0) return placesPlain(state, places, count, left, k);
    const __m256i high = _mm256_add_epi64(_mm256_add_epi64(highHigh, _mm256_srli_epi64(middle, 32)),
                                          _mm256_add_epi64(_mm256_srli_epi64(lowHigh, 32), _mm256_srli_epi64(highLow, 32)));
    const __m256i at = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(k)), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(places + k), _mm256_add_epi64(high, at));
  }
  return placesPlain(state, places, count, left, k);
}
#else
template <bool kFetch, bool kDeal>
std::size_t swapsAhead(double*, std::uint64_t, std::uint64_t, std::size_t, double* = nullptr, const std::size_t* = nullptr) {
  return 0;
}
std::size_t swapsAheadFour(double*, std::uint64_t, std::uint64_t, std::size_t) { return 0; }
#endif

std::size_t placesOne(std::uint64_t state, std::uint64_t* places, std::size_t count, std::uint64_t left) {
  return placesPlain(state, places, count, left, 0);
}

using Places = std::size_t (*)(std::uint64_t, std::uint64_t*, std::size_t, std::uint64_t);

Places placesOf(LaneWidth width) {
#if defined(__x86_64__) && defined(__GNUC__)
  switch (lanesOf(width)) {
    case 8:
      return placesWide;
    case 4:
      return placesFour;
    default:
      break;
  }
#endif
  return placesOne;
}

// Each swap takes one draw unless its product with the bound has its low half below the
// bound; that rare swap is made by the generator itself, which draws again as it must. A
// batch is no longer than the swaps still to come, so that no draw is made for nothing.
// The places of a batch's swaps come first, so that each swap can fetch the far place of
// a later one ahead: a long list's far places lie outside the nearest cache. With eight
// (or four) lanes and bounds below 2^32 the swaps are made by eights (fours) as they are
// drawn instead, up to those that may draw again or the last whole eight (four); a batch
// then goes on from there. With `into`, each number is written to `into[dealt[k]]` once
// it is at rest at place k: at once by the eight lanes' swaps, else after each stretch.
void drawSwaps(double* const data, std::size_t count, SplitMix64& generator, LaneWidth width,
               double* const into = nullptr, const std::size_t* const dealt = nullptr) {
  const auto deal = [&](std::size_t first, std::size_t last) {
    if (into)
      for (std::size_t k = first; k < last; ++k) into[dealt[k]] = data[k];
  };
  const Places place = placesOf(width);
#if defined(__x86_64__) && defined(__GNUC__)
  const bool ahead = place == placesWide;
  const bool aheadFour = place == placesFour;
#else
  const bool ahead = false;
  const bool aheadFour = false;
#endif
  std::size_t position = 0;
  std::uint64_t left = count;
  alignas(64) std::uint64_t places[kBatchDraws];
  while (left > 1) {
    if ((ahead || aheadFour) && left > 8 && left <= 0xFFFFFFFFULL) {
      const bool fetch = left >= kFetchAheadFrom;
      const std::size_t made =
          !ahead  ? swapsAheadFour(data + position, generator.state, left, (left - 1) / 4 * 4)
          : fetch ? swapsAhead<true, false>(data + position, generator.state, left, (left - 1) / 8 * 8)
          : into  ? swapsAhead<false, true>(data + position, generator.state, left, (left - 1) / 8 * 8, into,
                                            dealt + position)
                  : swapsAhead<false, false>(data + position, generator.state, left, (left - 1) / 8 * 8);
      if (!ahead || fetch) deal(position, position + made);
      position += made;
      left -= made;
      generator.state += made * kDrawGap;
      if (left <= 1) break;
    }
    const std::size_t batch = left - 1 < kBatchDraws ? static_cast<std::size_t>(left - 1) : kBatchDraws;
    const std::size_t used = place(generator.state, places, batch, left);
    double* const from = data + position;
    std::size_t k = 0;
    for (; k + kAhead < used; ++k) {
      __builtin_prefetch(from + places[k + kAhead], 1);
      std::swap(from[k], from[places[k]]);
    }
    for (; k < used; ++k) std::swap(from[k], from[places[k]]);
    deal(position, position + used);
    position += used;
    left -= used;
    generator.state += used * kDrawGap;
    if (used < batch) {
      const auto offset = static_cast<std::size_t>(generator.nextBelow(left));
      std::swap(data[position], data[position + offset]);
      deal(position, position + 1);
      ++position;
      --left;
    }
  }
  deal(position, count);  // the last place, which no swap moves again
}

}  // namespace

void shuffleInBatches(std::span<double> items, SplitMix64& generator, LaneWidth width) {
  drawSwaps(items.data(), items.size(), generator, width);
}

void shuffleInBatches(std::span<double> items, SplitMix64& generator, std::span<double> into,
                      std::span<const std::size_t> places, LaneWidth width) {
  drawSwaps(items.data(), items.size(), generator, width, into.data(), places.data());
}

/// With nothing to swap only whether a draw is made again matters, not where it lands: a
/// draw is redrawn only where the low half of its product with the bound lies below the
/// bound. A stretch of eight where none does moves the generator on by its draws alone; any
/// other is drawn again one by one. With eight-lane 64-bit arithmetic the stretches known to
/// draw nothing again are found with it first.
void drawShuffle(std::size_t count, SplitMix64& generator, LaneWidth width) {
  constexpr std::uint64_t kStretch = 8;
  const bool wide = lanesOf(width) >= 4;
  std::uint64_t bound = count;
  while (bound >= 2 + kStretch - 1) {
    if (wide) {
      const std::uint64_t clear = wide_draws::clearTailDraws(generator.state, bound, width);
      generator = advanced(generator, clear);
      bound -= clear;
      if (bound < 2 + kStretch - 1) break;
    }
    SplitMix64 ahead = generator;
    bool mayReject = false;
    for (std::uint64_t k = 0; k < kStretch; ++k) mayReject |= ahead.next() * (bound - k) < bound - k;
    if (mayReject) {
      for (std::uint64_t k = 0; k < kStretch; ++k) generator.nextBelow(bound - k);
    } else {
      generator = ahead;
    }
    bound -= kStretch;
  }
  for (; bound >= 2; --bound) generator.nextBelow(bound);
}

}  // namespace qx::Stats
