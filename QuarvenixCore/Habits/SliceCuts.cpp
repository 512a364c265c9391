#include "Habits/SliceCuts.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qx::Checks {
namespace {

// The most sets of results `sideSumsOfEach` sums in one pass over the trades (with eight
// lanes); its callers hand it as many at a time.
constexpr std::size_t kMostSetsAtOnce = 8;

// The kernels add a trade's result to the sums of the lanes it is on and leave the others.
// The lane arithmetic of the middle kernel adds +0 to the others instead, which leaves every
// sum as skipping would: a sum that starts at +0 never becomes −0 (two addends of opposite
// signs that cancel give +0), and x + (+0) is x for every other x, infinities and NaN
// included.

void addLanesPlain(const CutSides& sides, const double* results, std::size_t count, double* sums) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned bits = sides.bits[i];
    const double result = results[i];
    for (std::size_t lane = 0; lane < sides.lanes; ++lane) {
      if ((bits >> lane) & 1u) sums[lane] += result;
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen bits of lane masks for a group of four lanes, one row per value of its four bits.
struct NibbleMasks {
  alignas(32) std::uint64_t rows[16][4];
  constexpr NibbleMasks() : rows{} {
    for (unsigned nibble = 0; nibble < 16; ++nibble)
      for (unsigned lane = 0; lane < 4; ++lane) rows[nibble][lane] = (nibble >> lane) & 1u ? ~std::uint64_t{0} : 0;
  }
};
constexpr NibbleMasks kNibbleMasks{};

template <int Groups>
[[gnu::target("avx2")]] void addLanesMiddleOf(const CutSides& sides, const double* results, std::size_t count,
                                              double* sums) {
  __m256d lanes[Groups];
  for (int g = 0; g < Groups; ++g) lanes[g] = _mm256_setzero_pd();
  const char* const masks = reinterpret_cast<const char*>(kNibbleMasks.rows);
  const std::uint16_t* nibbles = sides.nibbles.data();
  for (std::size_t i = 0; i < count; ++i, nibbles += 4) {
    const __m256d result = _mm256_broadcast_sd(results + i);
    for (int g = 0; g < Groups; ++g) {
      const __m256d mask = _mm256_load_pd(reinterpret_cast<const double*>(masks + nibbles[g]));
      lanes[g] = _mm256_add_pd(lanes[g], _mm256_and_pd(result, mask));
    }
  }
  for (int g = 0; g < Groups; ++g) _mm256_storeu_pd(sums + 4 * g, lanes[g]);
}

// The same for `Sets` sets of results in one pass: each trade's masks are loaded once for
// all of them, and the sets' additions, each waiting only for its own lane's last, overlap.
// Every loop over the sets and groups is unrolled whole (GCC otherwise keeps the loop that
// stores the sums when there are four sets, and with it the sums in memory, storing them on
// every trade), so that each sum lives in a register of its own.
template <int Groups, int Sets>
[[gnu::target("avx2")]] void addSetsMiddleOf(const CutSides& sides, const double* const* results, std::size_t count,
                                             std::array<double, 16>* sums) {
  __m256d lanes[Sets][Groups];
#pragma GCC unroll 4
  for (int s = 0; s < Sets; ++s)
#pragma GCC unroll 4
    for (int g = 0; g < Groups; ++g) lanes[s][g] = _mm256_setzero_pd();
  const char* const masks = reinterpret_cast<const char*>(kNibbleMasks.rows);
  const std::uint16_t* nibbles = sides.nibbles.data();
  for (std::size_t i = 0; i < count; ++i, nibbles += 4) {
    __m256d result[Sets];
#pragma GCC unroll 4
    for (int s = 0; s < Sets; ++s) result[s] = _mm256_broadcast_sd(results[s] + i);
#pragma GCC unroll 4
    for (int g = 0; g < Groups; ++g) {
      const __m256d mask = _mm256_load_pd(reinterpret_cast<const double*>(masks + nibbles[g]));
#pragma GCC unroll 4
      for (int s = 0; s < Sets; ++s) lanes[s][g] = _mm256_add_pd(lanes[s][g], _mm256_and_pd(result[s], mask));
    }
  }
#pragma GCC unroll 4
  for (int s = 0; s < Sets; ++s)
#pragma GCC unroll 4
    for (int g = 0; g < Groups; ++g) _mm256_storeu_pd(sums[s].data() + 4 * g, lanes[s][g]);
}

// Up to four sets at a time with one or two groups of lanes, two with more, whose
// registers the sets' sums then fill; returns the sets summed.
template <int Groups>
[[gnu::target("avx2")]] std::size_t addSetsMiddle(const CutSides& sides, const double* const* results,
                                                  std::size_t sets, std::size_t count, std::array<double, 16>* sums) {
  if (Groups <= 2 && sets >= 4) {
    addSetsMiddleOf<Groups, 4>(sides, results, count, sums);
    return 4;
  }
  if (sets >= 2) {
    addSetsMiddleOf<Groups, 2>(sides, results, count, sums);
    return 2;
  }
  addSetsMiddleOf<Groups, 1>(sides, results, count, sums);
  return 1;
}

[[gnu::target("avx2")]] void addLanesMiddle(const CutSides& sides, const double* results, std::size_t count,
                                            double* sums) {
  switch ((sides.lanes + 3) / 4) {
    case 0:
      return;
    case 1:
      return addLanesMiddleOf<1>(sides, results, count, sums);
    case 2:
      return addLanesMiddleOf<2>(sides, results, count, sums);
    case 3:
      return addLanesMiddleOf<3>(sides, results, count, sums);
    default:
      return addLanesMiddleOf<4>(sides, results, count, sums);
  }
}

[[gnu::target("avx512f")]] void addLanesWide(const CutSides& sides, const double* results, std::size_t count,
                                             double* sums) {
  const std::uint16_t* bits = sides.bits.data();
  __m512d low = _mm512_setzero_pd();
  __m512d high = _mm512_setzero_pd();
  if (sides.lanes <= 8) {
    for (std::size_t i = 0; i < count; ++i) {
      low = _mm512_mask_add_pd(low, static_cast<__mmask8>(bits[i]), low, _mm512_set1_pd(results[i]));
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const __m512d result = _mm512_set1_pd(results[i]);
      low = _mm512_mask_add_pd(low, static_cast<__mmask8>(bits[i]), low, result);
      high = _mm512_mask_add_pd(high, static_cast<__mmask8>(bits[i] >> 8), high, result);
    }
  }
  _mm512_storeu_pd(sums, low);
  _mm512_storeu_pd(sums + 8, high);
}

// The same for `Sets` sets of results in one pass, `High` with lanes past the eighth: each
// lane's masked additions wait for the one before it, a few cycles each, so one set alone
// runs at that wait per trade; the other sets' additions, each waiting only for its own,
// fill it. Each lane still adds its trades in list order, as one set alone does.
template <int Sets, bool High>
[[gnu::target("avx512f")]] void addSetsWideOf(const CutSides& sides, const double* const* results, std::size_t count,
                                              std::array<double, 16>* sums) {
  __m512d low[Sets];
  __m512d high[Sets];
#pragma GCC unroll 8
  for (int s = 0; s < Sets; ++s) {
    low[s] = _mm512_setzero_pd();
    high[s] = _mm512_setzero_pd();
  }
  const std::uint16_t* bits = sides.bits.data();
  for (std::size_t i = 0; i < count; ++i) {
    const auto lowMask = static_cast<__mmask8>(bits[i]);
    const auto highMask = static_cast<__mmask8>(bits[i] >> 8);
#pragma GCC unroll 8
    for (int s = 0; s < Sets; ++s) {
      const __m512d result = _mm512_set1_pd(results[s][i]);
      low[s] = _mm512_mask_add_pd(low[s], lowMask, low[s], result);
      if constexpr (High) high[s] = _mm512_mask_add_pd(high[s], highMask, high[s], result);
    }
  }
#pragma GCC unroll 8
  for (int s = 0; s < Sets; ++s) {
    _mm512_storeu_pd(sums[s].data(), low[s]);
    _mm512_storeu_pd(sums[s].data() + 8, high[s]);
  }
}

// Up to eight sets at a time with eight lanes or fewer, four with more (two sums a set);
// returns the sets summed.
[[gnu::target("avx512f")]] std::size_t addSetsWide(const CutSides& sides, const double* const* results,
                                                   std::size_t sets, std::size_t count, std::array<double, 16>* sums) {
  if (sides.lanes > 8) {
    if (sets >= 4) return addSetsWideOf<4, true>(sides, results, count, sums), 4;
    if (sets >= 2) return addSetsWideOf<2, true>(sides, results, count, sums), 2;
    return addSetsWideOf<1, true>(sides, results, count, sums), 1;
  }
  if (sets >= 8) return addSetsWideOf<8, false>(sides, results, count, sums), 8;
  if (sets >= 4) return addSetsWideOf<4, false>(sides, results, count, sums), 4;
  if (sets >= 2) return addSetsWideOf<2, false>(sides, results, count, sums), 2;
  return addSetsWideOf<1, false>(sides, results, count, sums), 1;
}
#endif

using AddLanes = void (*)(const CutSides&, const double*, std::size_t, double*);

AddLanes lanesKernel(LaneWidth width) {
#if defined(__x86_64__) && defined(__GNUC__)
  switch (lanesOf(width)) {
    case 8:
      return addLanesWide;
    case 4:
      return addLanesMiddle;
    default:
      break;
  }
#endif
  return addLanesPlain;
}

// `lanes` lanes over `size` trades, `bitsOf(i)` telling which lanes trade i is on.
template <typename Bits>
CutSides lanesOf(std::size_t size, std::size_t cuts, std::size_t lanes, Bits&& bitsOf) {
  CutSides made;
  made.cuts = cuts;
  made.lanes = lanes;
  made.bits.assign(size, 0);
  made.nibbles.assign(4 * size, 0);
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned bits = bitsOf(i);
    made.bits[i] = static_cast<std::uint16_t>(bits);
    for (unsigned g = 0; g < 4; ++g) made.nibbles[4 * i + g] = static_cast<std::uint16_t>(((bits >> (4 * g)) & 15u) * 32);
  }
  return made;
}

// The sides of cuts [from, from + 8) of `inFirst`/`inSecond` (each telling whether trade i is
// on that side of cut c): the first sides in lanes 0, 1, ..., the second sides after them.
template <typename First, typename Second>
CutSides sidesOf(std::size_t size, std::size_t from, std::size_t cuts, First&& inFirst, Second&& inSecond) {
  const std::size_t taken = std::min(CutSides::kMost, cuts - from);
  return lanesOf(size, taken, 2 * taken, [&](std::size_t i) {
    unsigned bits = 0;
    for (std::size_t k = 0; k < taken; ++k) {
      if (inFirst(from + k, i)) bits |= 1u << k;
      if (inSecond(from + k, i)) bits |= 1u << (taken + k);
    }
    return bits;
  });
}

// Group totals and the whole list's for `Sets` sets of `count` results each, at `totals` as
// `GroupSlices::totalsOfEach` lays them out, without lanes: each set's totals grow in memory,
// and the sets' additions, each waiting only for its own, overlap.
template <std::size_t Sets>
void addGroupsPlain(const std::uint32_t* groupOf, std::size_t groups, const double* const* results, std::size_t count,
                    double* totals) {
  double all[Sets] = {};
  for (std::size_t i = 0; i < count; ++i) {
    double* const at = totals + groupOf[i];
    for (std::size_t k = 0; k < Sets; ++k) {
      all[k] += results[k][i];
      at[k * (groups + 1)] += results[k][i];
    }
  }
  for (std::size_t k = 0; k < Sets; ++k) totals[k * (groups + 1) + groups] = all[k];
}

}  // namespace

std::array<double, 16> sideSums(const CutSides& sides, std::span<const double> results, LaneWidth width) {
  std::array<double, 16> sums{};
  lanesKernel(width)(sides, results.data(), std::min(sides.bits.size(), results.size()), sums.data());
  return sums;
}

void sideSumsOfEach(const CutSides& sides, ResultSets results, std::span<std::array<double, 16>> sums,
                    LaneWidth width) {
  const std::size_t sets = std::min(results.size(), sums.size());
  std::size_t k = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  const int lanes = lanesOf(width);
  if (lanes == 4 || lanes == 8) {
    // Sets summed in one pass take as many trades each: each alone takes as many as it and
    // the sides both have.
    const std::size_t mostSets = lanes == 8 ? kMostSetsAtOnce : 4;
    const auto lengthOf = [&](std::size_t set) { return std::min(sides.bits.size(), results[set].size()); };
    while (k < sets) {
      const std::size_t count = lengthOf(k);
      std::size_t take = 1;
      while (take < mostSets && k + take < sets && lengthOf(k + take) == count) ++take;
      const double* from[kMostSetsAtOnce] = {};
      for (std::size_t set = 0; set < take; ++set) from[set] = results[k + set].data();
      std::array<double, 16>* const into = sums.data() + k;
      for (std::size_t set = 0; set < take; ++set) into[set] = {};
      if (lanes == 8) {
        k += addSetsWide(sides, from, take, count, into);
        continue;
      }
      switch ((sides.lanes + 3) / 4) {
        case 0:
          k += take;
          break;
        case 1:
          k += addSetsMiddle<1>(sides, from, take, count, into);
          break;
        case 2:
          k += addSetsMiddle<2>(sides, from, take, count, into);
          break;
        case 3:
          k += addSetsMiddle<3>(sides, from, take, count, into);
          break;
        default:
          k += addSetsMiddle<4>(sides, from, take, count, into);
          break;
      }
    }
    return;
  }
#endif
  for (; k < sets; ++k) sums[k] = sideSums(sides, results[k], width);
}

BucketSlices::BucketSlices(std::span<const std::int64_t> buckets) {
  keys_.assign(buckets.begin(), buckets.end());
  std::sort(keys_.begin(), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
  counts_.assign(keys_.size(), 0);
  indices_.reserve(buckets.size());
  for (const std::int64_t bucket : buckets) {
    const auto at = static_cast<std::size_t>(std::lower_bound(keys_.begin(), keys_.end(), bucket) - keys_.begin());
    indices_.push_back(static_cast<std::uint32_t>(at));
    ++counts_[at];
  }
  for (const std::int64_t count : counts_) {
    if (count >= 8) ++eligible_;
  }
  if (keys_.size() <= CutSides::kMost) {
    lanes_ = sidesOf(
        indices_.size(), 0, keys_.size(), [this](std::size_t k, std::size_t i) { return indices_[i] == k; },
        [this](std::size_t k, std::size_t i) { return indices_[i] != k; });
  }
}

std::optional<Bucket> BucketSlices::worstWith(std::span<const double> results, const std::array<double, 16>& sums,
                                              std::vector<double>& totals) const {
  const std::size_t keys = keys_.size();
  const bool laned = keys <= CutSides::kMost;
  totals.assign(keys, 0.0);
  if (laned) {
    std::copy_n(sums.begin(), keys, totals.begin());
  } else {
    for (std::size_t i = 0; i < results.size(); ++i) totals[indices_[i]] += results[i];
  }
  std::optional<std::size_t> worst;
  for (std::size_t k = 0; k < keys; ++k) {
    if (counts_[k] < 8) continue;
    if (!worst || totals[k] < totals[*worst]) worst = k;
  }
  const std::size_t w = *worst;
  const double total = totals[w];
  if (!(total < 0)) return std::nullopt;

  double rest = 0;
  if (laned) {
    rest = sums[keys + w];
  } else {
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (indices_[i] != w) rest += results[i];
    }
  }
  const auto restCount = static_cast<std::int64_t>(results.size()) - counts_[w];
  if (restCount == 0) return std::nullopt;
  const double worstMean = total / static_cast<double>(counts_[w]);
  if (!(rest / static_cast<double>(restCount) > worstMean)) return std::nullopt;
  return Bucket{keys_[w], total};
}

std::optional<Bucket> BucketSlices::worst(std::span<const double> results, std::int64_t minBuckets,
                                          std::vector<double>& totals, LaneWidth width) const {
  std::optional<Bucket> found;
  const std::span<const double> one[] = {results};
  judgeEach(one, minBuckets, nullptr, totals, std::span(&found, 1), width);
  return found;
}

std::optional<Bucket> BucketSlices::concentration(std::span<const double> results, double reference,
                                                  std::vector<double>& totals, LaneWidth width) const {
  std::optional<Bucket> found;
  const std::span<const double> one[] = {results};
  judgeEach(one, 3, &reference, totals, std::span(&found, 1), width);
  return found;
}

void BucketSlices::worstOfEach(ResultSets results, std::int64_t minBuckets, std::vector<double>& totals,
                               std::span<std::optional<Bucket>> found, LaneWidth width) const {
  judgeEach(results, minBuckets, nullptr, totals, found, width);
}

void BucketSlices::concentrationOfEach(ResultSets results, double reference, std::vector<double>& totals,
                                       std::span<std::optional<Bucket>> found, LaneWidth width) const {
  judgeEach(results, 3, &reference, totals, found, width);
}

void BucketSlices::judgeEach(ResultSets results, std::int64_t minBuckets, const double* reference,
                             std::vector<double>& totals, std::span<std::optional<Bucket>> found,
                             LaneWidth width) const {
  const std::size_t sets = std::min(results.size(), found.size());
  constexpr std::size_t kAtOnce = kMostSetsAtOnce;
  std::array<std::array<double, 16>, kAtOnce> sums{};
  for (std::size_t from = 0; from < sets; from += kAtOnce) {
    const std::size_t take = std::min(kAtOnce, sets - from);
    const bool eachEligible = eligible(minBuckets);
    bool anyLongEnough = false;
    for (std::size_t k = 0; k < take; ++k) anyLongEnough = anyLongEnough || !reference || results[from + k].size() >= 40;
    if (eachEligible && anyLongEnough && keys_.size() <= CutSides::kMost)
      sideSumsOfEach(lanes_, results.subspan(from, take), sums, width);
    for (std::size_t k = 0; k < take; ++k) {
      const std::span<const double> set = results[from + k];
      std::optional<Bucket>& answer = found[from + k];
      answer.reset();
      if (reference && set.size() < 40) continue;
      if (!eachEligible) continue;
      answer = worstWith(set, sums[k], totals);
      if (!answer || !reference) continue;
      // A concentration: the worst bucket holds a quarter or more of the losing buckets'
      // losses and a tenth or more of the reference.
      double losing = 0;
      for (const double total : totals) {
        if (total < 0) losing += total;
      }
      if (!(answer->total <= 0.25 * losing) || !(answer->total <= 0.1 * *reference)) answer.reset();
    }
  }
}

GroupSlices::GroupSlices(std::span<const std::size_t> groupOf, std::size_t groups) : groups_(groups) {
  // Up to two groups of four lanes take four sets a pass, with as many additions per trade
  // and set as the totals in memory; more lanes would take more (a group of lanes each).
  if (groups + 1 <= CutSides::kMost) {
    lanes_ = lanesOf(groupOf.size(), 0, groups + 1,
                     [&](std::size_t i) { return (1u << groupOf[i]) | (1u << groups); });
  } else {
    groupOf_.assign(groupOf.begin(), groupOf.end());
  }
}

void GroupSlices::totalsOfEach(ResultSets results, std::vector<double>& totals, LaneWidth width) const {
  const std::size_t stride = groups_ + 1;
  totals.assign(results.size() * stride, 0.0);
  if (lanes_.lanes > 0) {
    // The lanes' sums, as many sets at a time as `sideSumsOfEach` takes in one pass.
    constexpr std::size_t kAtOnce = kMostSetsAtOnce;
    std::array<std::array<double, 16>, kAtOnce> sums{};
    for (std::size_t from = 0; from < results.size(); from += kAtOnce) {
      const std::size_t take = std::min(kAtOnce, results.size() - from);
      sideSumsOfEach(lanes_, results.subspan(from, take), sums, width);
      for (std::size_t k = 0; k < take; ++k) std::copy_n(sums[k].begin(), stride, totals.begin() + (from + k) * stride);
    }
    return;
  }
  // Four sets of one length at a time, else one.
  const auto lengthOf = [&](std::size_t set) { return std::min(groupOf_.size(), results[set].size()); };
  for (std::size_t k = 0; k < results.size();) {
    double* const into = totals.data() + k * stride;
    const std::size_t count = lengthOf(k);
    if (k + 4 <= results.size() && lengthOf(k + 1) == count && lengthOf(k + 2) == count && lengthOf(k + 3) == count) {
      const double* const from[] = {results[k].data(), results[k + 1].data(), results[k + 2].data(),
                                    results[k + 3].data()};
      addGroupsPlain<4>(groupOf_.data(), groups_, from, count, into);
      k += 4;
    } else {
      const double* const from[] = {results[k].data()};
      addGroupsPlain<1>(groupOf_.data(), groups_, from, count, into);
      k += 1;
    }
  }
}

ThresholdSlices::ThresholdSlices(std::span<const double> values, std::span<const double> candidates) {
  for (const double cut : candidates) {
    std::size_t below = 0;
    std::size_t rest = 0;
    for (const double value : values) {
      // A value that is not a number compares false both ways and falls on neither side.
      if (value < cut) {
        ++below;
      } else if (value >= cut) {
        ++rest;
      }
    }
    if (below < 5 || rest < 5) continue;
    cuts_.push_back({cut, static_cast<double>(below), static_cast<double>(rest)});
  }
  for (std::size_t from = 0; from < cuts_.size(); from += CutSides::kMost) {
    passes_.push_back(sidesOf(
        values.size(), from, cuts_.size(), [&](std::size_t k, std::size_t i) { return values[i] < cuts_[k].cut; },
        [&](std::size_t k, std::size_t i) { return values[i] >= cuts_[k].cut; }));
  }
}

namespace {

/// Calls `take(set, cut, firstSum, secondSum)` for every result set and every cut of `passes`,
/// with that set's sums of the cut's two sides: the sets several at a time, so that each pass
/// over the trades sums several of them.
template <typename Take>
void eachCutsSums(const std::vector<CutSides>& passes, ResultSets results, std::size_t sets, LaneWidth width,
                  Take&& take) {
  constexpr std::size_t kAtOnce = kMostSetsAtOnce;
  std::array<std::array<double, 16>, kAtOnce> sums{};
  for (std::size_t from = 0; from < sets; from += kAtOnce) {
    const std::size_t count = std::min(kAtOnce, sets - from);
    for (std::size_t pass = 0; pass < passes.size(); ++pass) {
      sideSumsOfEach(passes[pass], results.subspan(from, count), sums, width);
      for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t c = 0; c < passes[pass].cuts; ++c) {
          take(from + k, pass * CutSides::kMost + c, sums[k][c], sums[k][passes[pass].cuts + c]);
        }
      }
    }
  }
}

}  // namespace

std::optional<Threshold> ThresholdSlices::best(std::span<const double> results, LaneWidth width) const {
  std::optional<Threshold> found;
  const std::span<const double> one[] = {results};
  bestOfEach(one, std::span(&found, 1), width);
  return found;
}

void ThresholdSlices::bestOfEach(ResultSets results, std::span<std::optional<Threshold>> found, LaneWidth width) const {
  const std::size_t sets = std::min(results.size(), found.size());
  for (std::size_t k = 0; k < sets; ++k) found[k].reset();
  eachCutsSums(passes_, results, sets, width, [&](std::size_t set, std::size_t at, double belowSum, double restSum) {
    const Cut& cut = cuts_[at];
    std::optional<Threshold>& best = found[set];
    if (!(belowSum < 0)) return;
    if (!(belowSum / cut.below < restSum / cut.rest)) return;
    if (!best || belowSum < best->total) best = Threshold{cut.cut, belowSum};
  });
}

LineSlices::LineSlices(const std::vector<LineCut>& cuts, std::size_t size) {
  std::vector<const LineCut*> kept;
  for (const LineCut& cut : cuts) {
    if (cut.late.size() < 5 || cut.early.size() < 5) continue;
    kept.push_back(&cut);
    cuts_.push_back({cut.cut, static_cast<double>(cut.late.size()), static_cast<double>(cut.early.size())});
  }
  // Per cut, which trades are on each side, read once from its position lists.
  std::vector<std::vector<char>> late(kept.size(), std::vector<char>(size, 0));
  std::vector<std::vector<char>> early(kept.size(), std::vector<char>(size, 0));
  for (std::size_t k = 0; k < kept.size(); ++k) {
    for (const std::size_t i : kept[k]->late) late[k][i] = 1;
    for (const std::size_t i : kept[k]->early) early[k][i] = 1;
  }
  for (std::size_t from = 0; from < cuts_.size(); from += CutSides::kMost) {
    passes_.push_back(sidesOf(
        size, from, cuts_.size(), [&](std::size_t k, std::size_t i) { return late[k][i] != 0; },
        [&](std::size_t k, std::size_t i) { return early[k][i] != 0; }));
  }
}

std::optional<LateLoss> LineSlices::best(std::span<const double> results, LaneWidth width) const {
  std::optional<LateLoss> found;
  const std::span<const double> one[] = {results};
  bestOfEach(one, std::span(&found, 1), width);
  return found;
}

void LineSlices::bestOfEach(ResultSets results, std::span<std::optional<LateLoss>> found, LaneWidth width) const {
  const std::size_t sets = std::min(results.size(), found.size());
  for (std::size_t k = 0; k < sets; ++k) found[k].reset();
  eachCutsSums(passes_, results, sets, width, [&](std::size_t set, std::size_t at, double lateTotal, double earlyTotal) {
    const Cut& cut = cuts_[at];
    std::optional<LateLoss>& best = found[set];
    if (!(lateTotal < 0)) return;
    const double lateMean = lateTotal / cut.late;
    const double earlyMean = earlyTotal / cut.early;
    if (!(earlyMean > lateMean)) return;
    if (!best || lateTotal < best->lateTotal) best = LateLoss{cut.cut, lateTotal};
  });
}

}  // namespace qx::Checks
