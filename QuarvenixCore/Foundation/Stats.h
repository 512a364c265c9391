#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/BatchShuffle.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Estimate.h"
#include "Foundation/RoundBlocks.h"
#include "Foundation/SplitMix64.h"

namespace qx {

/// A mean with the low and high ends of its resampled range.
struct MeanRange {
  double value = 0;
  double low = 0;
  double high = 0;
  friend bool operator==(const MeanRange&, const MeanRange&) = default;
};

/// The shared statistics behind the system's ranges. Pure functions; every resampling
/// draws from one SplitMix64 stream started at the given seed, so the same data and seed
/// always give the same range.
namespace Stats {

struct Range {
  double low = 0;
  double high = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

struct RangeWithDraws {
  double low = 0;
  double high = 0;
  std::optional<Estimate::Draws> draws;
  friend bool operator==(const RangeWithDraws&, const RangeWithDraws&) = default;
};

/// One (a, b) pair of samples of a matched group.
using MatchedPair = std::pair<std::vector<double>, std::vector<double>>;

/// Linear interpolation between closest ranks, one value per probability (each in
/// [0, 1]); empty when there are no values.
std::optional<std::vector<double>> quantiles(std::span<const double> values, std::span<const double> probabilities);
/// The one p-quantile of `quantiles` (p = 0.5 is the median, the mean of the two middle
/// values of an even count); none for no values.
std::optional<double> quantileOne(std::span<const double> values, double p);

/// One sum per entry of `days` (start-of-day instants of `calendar`), adding each amount
/// to the slot of its date's start of day; amounts on unlisted days are dropped.
std::vector<double> byDay(std::span<const std::pair<Date, double>> values, std::span<const Date> days,
                          const Calendar& calendar);

/// Resamples the days of several equally long series together (the same positions for
/// every series) and gives each series' range of resampled sums at `level`.
std::vector<RangeWithDraws> bootstrapDraws(std::span<const std::vector<double>> series, std::int64_t draws,
                                           std::uint64_t seed, double level);
/// The same ranges without the histograms.
std::vector<Range> bootstrap(std::span<const std::vector<double>> series, std::int64_t draws, std::uint64_t seed,
                             double level);

/// The range of mean(a) − mean(b); empty when either sample is empty. The ranges of large
/// resamplings (a million draws or more) are kept: asked again with the very same inputs,
/// the kept range is given without drawing.
std::optional<Range> bootstrapMeanDifference(std::span<const double> a, std::span<const double> b,
                                             std::int64_t draws, std::uint64_t seed, double level);
/// The same with the resamples shared out among `blocks`' workers: every resample takes as
/// many draws as a and b have values, so each block of them starts its generator where the
/// resamples before it leave it, and the range is the same for any number of workers.
/// Nothing is kept.
std::optional<Range> bootstrapMeanDifference(std::span<const double> a, std::span<const double> b,
                                             std::int64_t draws, std::uint64_t seed, double level,
                                             const RoundBlocks& blocks);
/// Whether the range of that `bootstrapMeanDifference` (with `blocks`) gives lies wholly on one
/// side of zero (its low end above 0 or its high end below 0); false when either sample is
/// empty. The resamples are drawn a wave of blocks at a time, and once enough of them lie at
/// or below zero to put the low end there and enough at or above it (or not a number) to put
/// the high end there, the answer is no and the rest are not drawn: nothing else reads this
/// resampling's generator. Likewise the answer is yes, the rest not drawn, once the resamples
/// still to draw could not move a range end that is then certain to lie on one side of zero.
/// Nothing is kept.
bool meanDifferenceClearOfZero(std::span<const double> a, std::span<const double> b, std::int64_t draws,
                               std::uint64_t seed, double level, const RoundBlocks& blocks);
/// Lets go of the kept ranges; the next ask draws afresh.
void forgetKeptDifferences();

/// Each side's mean over matched groups, every usable pair weighted as `bootstrapMatched`
/// weighs it, so that `first − second` is that estimate's value; empty when no group has a
/// usable pair.
std::optional<std::pair<double, double>> matchedMeans(std::span<const std::vector<MatchedPair>> groups);

/// The weighted mean difference of matched groups, resampling whole groups; empty when
/// no group has a usable pair.
std::optional<Estimate> bootstrapMatched(std::span<const std::vector<MatchedPair>> groups, std::int64_t draws,
                                         std::uint64_t seed, double level);

/// The mean of at least 5 values with its 1,000-resample range, seeded by `key`.
std::optional<MeanRange> bootstrapMean(std::span<const double> values, std::string_view key);

/// A uniform number in the closed range [lo, hi]: a whole number r below 2^53 + 1 from
/// `nextBelow`, giving exactly hi at r = 2^53 and lo + (hi − lo) × r × 2^−53 otherwise.
/// lo ≤ hi with a finite width is required; anything else stops the program.
double uniform(SplitMix64& generator, double lo, double hi);

/// A uniform number in [0, 1): the top 53 bits of one draw times 2^−53.
double unit(SplitMix64& generator);

/// The standard forward shuffle: for each position from the first, while m ≥ 2 elements
/// are still unshuffled, swaps it with the one r places on, r = `nextBelow(m)`.
template <typename T>
void shuffle(std::span<T> items, SplitMix64& generator) {
  std::size_t position = 0;
  for (std::size_t left = items.size(); left > 1; --left, ++position) {
    const auto offset = static_cast<std::size_t>(generator.nextBelow(left));
    std::swap(items[position], items[position + offset]);
  }
}

/// The same shuffle of numbers, the resamplings' own: its draws made a batch at a time in
/// lanes ahead of the swaps (`shuffleInBatches`), the same swaps and generator either way.
inline void shuffle(std::span<double> items, SplitMix64& generator) { shuffleInBatches(items, generator); }

/// A stable seed for a text key (64-bit FNV-1a of its UTF-8 bytes).
std::uint64_t seed(std::string_view key);

/// The standard normal quantile of p, 0 < p < 1 (Acklam's approximation).
double inverseNormal(double p);

/// Σ (x − mean)² / (n − 1); empty under 2 values.
std::optional<double> sampleVariance(std::span<const double> values);

/// The chance of at least k heads in n fair coin tosses.
double signTail(std::int64_t n, std::int64_t k);
/// The same chance under the name the habit checks use.
double binomialTail(std::int64_t n, std::int64_t k);

/// When an effect measured by per-day values over [spanStart, spanEnd] becomes clear of
/// zero at 1.645 standard errors, at the pace the days have come in so far.
Known knownBy(std::span<const double> perDay, Date spanStart, Date spanEnd, Date now, const Calendar& calendar);

}  // namespace Stats
}  // namespace qx
