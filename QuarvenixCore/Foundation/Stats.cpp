#include "Foundation/Stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <vector>

#include "Foundation/ParallelFor.h"
#include "Foundation/TextHash.h"
#include "Foundation/WideDraws.h"

namespace qx::Stats {
namespace {

bool isNumber(double v) { return !std::isnan(v); }

// Puts at each of `ranks` (ascending, each below the count) the value a sort of `values`
// with NaN after every number would put there, without sorting the rest: the NaNs go
// apart to the end and each rank among the numbers is selected from what lies above the
// rank before it. Numbers that compare equal are equal but for the sign of a zero, which
// no quantile below can show (a difference of two zeros added to a zero is +0 either way).
void selectRanks(std::vector<double>& values, std::span<const std::size_t> ranks) {
  const auto numbers = std::partition(values.begin(), values.end(), isNumber);
  auto from = values.begin();
  for (const std::size_t rank : ranks) {
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank);
    if (at >= numbers) break;  // a NaN in every later rank
    if (at < from) continue;   // the rank before once more
    if (at == from) std::iter_swap(at, std::min_element(from, numbers));
    else std::nth_element(from, at, numbers);
    from = at + 1;
  }
}

/// The closest ranks of a p-quantile over `count` values and how far it lies between them.
struct Ranks {
  std::size_t lo = 0;
  std::size_t hi = 0;
  double h = 0;
};

Ranks ranksOf(std::size_t count, double p) {
  if (!(p >= 0)) p = 0;  // also catches NaN
  if (p > 1) p = 1;
  const double h = static_cast<double>(count - 1) * p;
  return {static_cast<std::size_t>(std::floor(h)), static_cast<std::size_t>(std::ceil(h)), h};
}

// Linear interpolation between the values at the two ranks, once both are in place.
double between(const std::vector<double>& values, const Ranks& r) {
  return values[r.lo] + (r.h - static_cast<double>(r.lo)) * (values[r.hi] - values[r.lo]);
}

// The quantiles of `values` (not empty), reordering them.
std::vector<double> quantilesInPlace(std::vector<double>& values, std::span<const double> probabilities) {
  std::vector<Ranks> at;
  at.reserve(probabilities.size());
  std::vector<std::size_t> ranks;
  ranks.reserve(2 * probabilities.size());
  for (const double p : probabilities) {
    at.push_back(ranksOf(values.size(), p));
    ranks.push_back(at.back().lo);
    ranks.push_back(at.back().hi);
  }
  std::sort(ranks.begin(), ranks.end());
  selectRanks(values, ranks);
  std::vector<double> result;
  result.reserve(probabilities.size());
  for (const Ranks& r : at) result.push_back(between(values, r));
  return result;
}

Range rangeAt(std::vector<double> values, double level) {
  if (values.empty()) return {};
  const double p = (1 - level) / 2;
  const double probabilities[] = {p, 1 - p};
  const std::vector<double> bounds = quantilesInPlace(values, probabilities);
  return {bounds[0], bounds[1]};
}

double mean(std::span<const double> values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

}  // namespace

std::optional<std::vector<double>> quantiles(std::span<const double> values, std::span<const double> probabilities) {
  if (values.empty()) return std::nullopt;
  std::vector<double> work(values.begin(), values.end());
  return quantilesInPlace(work, probabilities);
}

std::optional<double> quantileOne(std::span<const double> values, double p) {
  if (values.empty()) return std::nullopt;
  std::vector<double> work(values.begin(), values.end());
  const Ranks r = ranksOf(work.size(), p);
  const std::size_t ranks[] = {r.lo, r.hi};
  selectRanks(work, ranks);
  return between(work, r);
}

std::vector<double> byDay(std::span<const std::pair<Date, double>> values, std::span<const Date> days,
                          const Calendar& calendar) {
  std::vector<double> sums(days.size(), 0.0);
  for (const auto& [date, amount] : values) {
    const Date day = calendar.startOfDay(date);
    // The first slot of a day listed twice takes the amounts.
    const auto slot = std::find(days.begin(), days.end(), day);
    if (slot != days.end()) sums[static_cast<std::size_t>(slot - days.begin())] += amount;
  }
  return sums;
}

std::vector<RangeWithDraws> bootstrapDraws(std::span<const std::vector<double>> series, std::int64_t draws,
                                           std::uint64_t seed, double level) {
  std::vector<RangeWithDraws> result(series.size());
  if (series.empty()) return result;
  const std::size_t n = series.front().size();
  if (n == 0) return result;

  const auto resamples = static_cast<std::size_t>(std::max<std::int64_t>(draws, 1));
  // A series shorter than the first cannot be resampled at the same days; it keeps an
  // empty range rather than reading past its end.
  std::vector<bool> usable(series.size());
  for (std::size_t s = 0; s < series.size(); ++s) usable[s] = series[s].size() >= n;

  // Resample r takes the n positions drawn after the r × n before it, the same for every
  // series. With the eight lanes each series' resamples are summed side by side, drawing
  // the positions again for each series, which costs less than summing them one after
  // another; without them the positions are drawn once and every series summed from them.
  std::vector<std::vector<double>> sums(series.size());
  for (std::size_t s = 0; s < series.size(); ++s)
    if (usable[s]) sums[s].assign(resamples, 0.0);
  if (wide_draws::available()) {
    for (std::size_t s = 0; s < series.size(); ++s) {
      if (!usable[s]) continue;
      wide_draws::sumsOfPicks(SplitMix64(seed), n, std::span<const double>(series[s].data(), n), n, sums[s]);
    }
  } else {
    SplitMix64 generator(seed);
    std::vector<std::uint64_t> positions(n);
    for (std::size_t r = 0; r < resamples; ++r) {
      wide_draws::indexes(generator, n, positions);
      for (std::size_t s = 0; s < series.size(); ++s) {
        if (!usable[s]) continue;
        double sum = 0;
        for (const std::uint64_t position : positions) sum += series[s][static_cast<std::size_t>(position)];
        sums[s][r] = sum;
      }
    }
  }

  for (std::size_t s = 0; s < series.size(); ++s) {
    if (!usable[s]) continue;
    const Range range = rangeAt(sums[s], level);
    result[s] = {range.low, range.high, Estimate::Draws::of(sums[s])};
  }
  return result;
}

std::vector<Range> bootstrap(std::span<const std::vector<double>> series, std::int64_t draws, std::uint64_t seed,
                             double level) {
  std::vector<Range> result;
  result.reserve(series.size());
  for (const auto& range : bootstrapDraws(series, draws, seed, level)) result.push_back({range.low, range.high});
  return result;
}

namespace {

/// The ranges of large resamplings made lately, each kept with every input it was drawn
/// from: a refresh review of an unchanged history asks the reports' same differences again,
/// and each is a million draws or more. Inputs are compared bit for bit, so a kept range
/// only ever answers the very same question.
class KeptDifferences {
 public:
  struct Asked {
    std::vector<std::uint64_t> a{}, b{};
    std::int64_t draws = 0;
    std::uint64_t seed = 0;
    std::uint64_t level = 0;
    bool operator==(const Asked&) const = default;
  };

  static Asked asked(std::span<const double> a, std::span<const double> b, std::int64_t draws, std::uint64_t seed,
                     double level) {
    Asked key;
    key.a.reserve(a.size());
    for (const double value : a) key.a.push_back(std::bit_cast<std::uint64_t>(value));
    key.b.reserve(b.size());
    for (const double value : b) key.b.push_back(std::bit_cast<std::uint64_t>(value));
    key.draws = draws;
    key.seed = seed;
    key.level = std::bit_cast<std::uint64_t>(level);
    return key;
  }

  std::optional<std::optional<Range>> find(const Asked& key) const {
    std::lock_guard lock(mutex_);
    for (const auto& [kept, range] : newestFirst_)
      if (*kept == key) return range;
    return std::nullopt;
  }

  void keep(Asked key, std::optional<Range> range) {
    std::shared_ptr<const Asked> dropped;  // let go of outside the lock
    auto entry = std::make_shared<const Asked>(std::move(key));
    std::lock_guard lock(mutex_);
    newestFirst_.insert(newestFirst_.begin(), {std::move(entry), std::move(range)});
    if (newestFirst_.size() > kKept) {
      dropped = std::move(newestFirst_.back().first);
      newestFirst_.pop_back();
    }
  }

  void forget() {
    std::vector<std::pair<std::shared_ptr<const Asked>, std::optional<Range>>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(newestFirst_);
  }

 private:
  // A review's reports ask a few dozen differences; only the large ones are kept.
  static constexpr std::size_t kKept = 32;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::shared_ptr<const Asked>, std::optional<Range>>> newestFirst_;
};

KeptDifferences& keptDifferences() {
  static KeptDifferences kept;
  return kept;
}

/// Draws below this many are made again rather than looked up: the key would cost as much.
constexpr double kLeastKeptDraws = 1'000'000;

}  // namespace

std::optional<Range> bootstrapMeanDifference(std::span<const double> a, std::span<const double> b,
                                             std::int64_t draws, std::uint64_t seed, double level) {
  const double work = static_cast<double>(a.size() + b.size()) * static_cast<double>(std::max<std::int64_t>(draws, 1));
  if (a.empty() || b.empty() || work < kLeastKeptDraws) return bootstrapMeanDifference(a, b, draws, seed, level, RoundBlocks{1});
  KeptDifferences::Asked key = KeptDifferences::asked(a, b, draws, seed, level);
  if (auto kept = keptDifferences().find(key)) return *kept;
  // A million draws and more are shared out on the pool; the range is the same on any number
  // of workers.
  auto range = bootstrapMeanDifference(a, b, draws, seed, level, RoundBlocks{});
  keptDifferences().keep(std::move(key), range);
  return range;
}

void forgetKeptDifferences() { keptDifferences().forget(); }

namespace {

/// The differences of resamples `first` … `first + count − 1` into the same places of
/// `differences`, in blocks of `blocks.block` on up to `workers` workers: every resample
/// takes as many draws as a and b have values, so each block starts its generator where
/// the resamples before it leave it.
void meanDifferences(std::span<const double> a, std::span<const double> b, std::uint64_t seed, std::size_t first,
                     std::size_t count, std::size_t block, std::size_t workers, std::vector<double>& differences) {
  const std::size_t blockCount = (count + block - 1) / block;
  const std::uint64_t perResample = a.size() + b.size();
  const auto na = static_cast<double>(a.size());
  const auto nb = static_cast<double>(b.size());
  parallelFor(blockCount, workers, [&](std::size_t at) {
    const std::size_t from = first + at * block;
    const std::size_t size = std::min(first + count, from + block) - from;
    // Each resample draws a's positions, then b's; its sums are added side by side with
    // the other resamples' of the block.
    std::vector<double> sums(2 * size);
    const std::span<double> sumsA(sums.data(), size);
    const std::span<double> sumsB(sums.data() + size, size);
    const SplitMix64 start = advanced(SplitMix64(seed), from * perResample);
    wide_draws::sumsOfPicks(start, perResample, a, a.size(), sumsA);
    wide_draws::sumsOfPicks(advanced(start, a.size()), perResample, b, b.size(), sumsB);
    for (std::size_t r = 0; r < size; ++r) differences[from + r] = sumsA[r] / na - sumsB[r] / nb;
  });
}

}  // namespace

std::optional<Range> bootstrapMeanDifference(std::span<const double> a, std::span<const double> b,
                                             std::int64_t draws, std::uint64_t seed, double level,
                                             const RoundBlocks& blocks) {
  if (a.empty() || b.empty()) return std::nullopt;
  const auto resamples = static_cast<std::size_t>(std::max<std::int64_t>(draws, 1));
  std::vector<double> differences(resamples);
  meanDifferences(a, b, seed, 0, resamples, std::max<std::size_t>(1, blocks.block), blocks.used(resamples),
                  differences);
  return rangeAt(std::move(differences), level);
}

bool meanDifferenceClearOfZero(std::span<const double> a, std::span<const double> b, std::int64_t draws,
                               std::uint64_t seed, double level, const RoundBlocks& blocks) {
  if (a.empty() || b.empty()) return false;
  const auto resamples = static_cast<std::size_t>(std::max<std::int64_t>(draws, 1));
  // The range's low end interpolates between the values at ranks `low.lo` and `low.hi` of
  // the sorted differences (not-a-number last): once both are numbers at or below zero it
  // is at most zero, or not a number, and never above it. That holds as soon as `low.hi` + 1
  // differences are numbers at or below zero. Likewise the high end is not below zero once
  // the value at rank `high.lo` is at or above zero or not a number, which holds as soon as
  // all but `high.lo` differences are.
  //
  // The other way, the sorted differences run −∞, finite numbers, +∞, not-a-number. The low
  // end is above zero once both its ranks are certain to hold finite numbers above zero,
  // whatever the resamples left give: it is then the lower plus a share of a difference that
  // is not negative, never below the lower. The high end is below zero once both its ranks
  // are certain to hold finite numbers below zero and its share of the way from the lower to
  // the higher is at most a half: the lower plus less than its magnitude, a sum of two
  // doubles that is not zero, so it rounds below zero.
  const double p = (1 - level) / 2;
  const Ranks low = ranksOf(resamples, p);
  const Ranks high = ranksOf(resamples, 1 - p);
  const double highShare = high.h - static_cast<double>(high.lo);
  const std::size_t block = std::max<std::size_t>(1, blocks.block);
  const std::size_t workers = blocks.used(resamples);
  const std::size_t wave = block * workers;
  std::vector<double> differences(resamples);
  std::size_t atMostZero = 0;
  std::size_t notBelowZero = 0;
  std::size_t pastNumbers = 0;  // +∞ or not a number
  std::size_t minusInfinite = 0;
  for (std::size_t first = 0; first < resamples; first += wave) {
    const std::size_t count = std::min(resamples - first, wave);
    meanDifferences(a, b, seed, first, count, block, workers, differences);
    for (std::size_t r = first; r < first + count; ++r) {
      const double d = differences[r];
      if (d <= 0) ++atMostZero;
      if (!(d < 0)) ++notBelowZero;
      if (!(d < std::numeric_limits<double>::infinity())) ++pastNumbers;
      if (d == -std::numeric_limits<double>::infinity()) ++minusInfinite;
    }
    if (atMostZero > low.hi && notBelowZero >= resamples - high.lo) return false;
    const std::size_t left = resamples - first - count;
    if (atMostZero + left <= low.lo && pastNumbers + left < resamples - low.hi) return true;
    if (highShare <= 0.5 && minusInfinite + left <= high.lo && notBelowZero + left < resamples - high.hi) return true;
  }
  const Range range = rangeAt(std::move(differences), level);
  return range.low > 0 || range.high < 0;
}

std::optional<std::pair<double, double>> matchedMeans(std::span<const std::vector<MatchedPair>> groups) {
  double first = 0;
  double second = 0;
  double weights = 0;
  for (const auto& group : groups) {
    for (const auto& [a, b] : group) {
      if (a.empty() || b.empty()) continue;
      const auto na = static_cast<double>(a.size());
      const auto nb = static_cast<double>(b.size());
      const double w = 2 * na * nb / (na + nb);
      first += w * mean(a);
      second += w * mean(b);
      weights += w;
    }
  }
  if (!(weights > 0)) return std::nullopt;
  return std::pair{first / weights, second / weights};
}

std::optional<Estimate> bootstrapMatched(std::span<const std::vector<MatchedPair>> groups, std::int64_t draws,
                                         std::uint64_t seed, double level) {
  // Each group reduces to (Σ w·d, Σ w) over its usable pairs, w being the harmonic-style
  // weight 2·na·nb / (na + nb) that favours pairs with many values on both sides.
  std::vector<std::pair<double, double>> sums;
  for (const auto& group : groups) {
    double weighted = 0;
    double weights = 0;
    for (const auto& [a, b] : group) {
      if (a.empty() || b.empty()) continue;
      const auto na = static_cast<double>(a.size());
      const auto nb = static_cast<double>(b.size());
      const double w = 2 * na * nb / (na + nb);
      weighted += w * (mean(a) - mean(b));
      weights += w;
    }
    if (weights > 0) sums.emplace_back(weighted, weights);
  }
  if (sums.empty()) return std::nullopt;

  const auto m = static_cast<std::int64_t>(sums.size());
  const auto resamples = static_cast<std::size_t>(std::max<std::int64_t>(draws, 1));
  SplitMix64 generator(seed);
  std::vector<double> ratios(resamples);
  for (auto& ratio : ratios) {
    double weighted = 0;
    double weights = 0;
    for (std::int64_t i = 0; i < m; ++i) {
      const auto& [groupWeighted, groupWeights] = sums[static_cast<std::size_t>(generator.index(m))];
      weighted += groupWeighted;
      weights += groupWeights;
    }
    ratio = weighted / weights;
  }

  double weighted = 0;
  double weights = 0;
  for (const auto& [groupWeighted, groupWeights] : sums) {
    weighted += groupWeighted;
    weights += groupWeights;
  }
  const Range range = rangeAt(std::move(ratios), level);
  Estimate estimate;
  estimate.value = weighted / weights;
  estimate.low = range.low;
  estimate.high = range.high;
  estimate.days = m;
  return estimate;
}

std::optional<MeanRange> bootstrapMean(std::span<const double> values, std::string_view key) {
  constexpr std::size_t kResamples = 1000;
  if (values.size() < 5) return std::nullopt;
  const std::uint64_t n = values.size();
  SplitMix64 generator(seed(key));
  std::vector<double> means(kResamples);
  for (auto& resampled : means) resampled = wide_draws::sumOfResidues(generator, values, n) / static_cast<double>(n);
  const std::size_t ranks[] = {50, 949};
  selectRanks(means, ranks);
  return MeanRange{mean(values), means[50], means[949]};
}

std::uint64_t seed(std::string_view key) { return fnv1aHash(key); }

double inverseNormal(double p) {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01, -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  constexpr double pLow = 0.02425;
  constexpr double pHigh = 1 - pLow;

  const auto tail = [&](double q) {
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  };
  if (p < pLow) return tail(std::sqrt(-2 * std::log(p)));
  if (p > pHigh) return -tail(std::sqrt(-2 * std::log(1 - p)));
  const double q = p - 0.5;
  const double r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

std::optional<double> sampleVariance(std::span<const double> values) {
  if (values.size() < 2) return std::nullopt;
  const double m = mean(values);
  double squares = 0;
  for (double x : values) squares += (x - m) * (x - m);
  return squares / static_cast<double>(values.size() - 1);
}

double signTail(std::int64_t n, std::int64_t k) {
  if (k <= 0) return 1;
  if (n < k) return 0;
  double sum = 0;
  if (n <= 1000) {
    // Term by term from 2^-n, which stays a normal double up to here.
    double term = std::ldexp(1.0, static_cast<int>(-n));
    for (std::int64_t i = 0; i <= n - k; ++i) {
      sum += term;
      term *= static_cast<double>(n - i) / static_cast<double>(i + 1);
    }
  } else {
    // 2^-n underflows to zero beyond about 1,074 tosses, which would make every tail 0;
    // the terms are built from logarithms instead.
    const double logTotal = std::lgamma(static_cast<double>(n) + 1) - static_cast<double>(n) * std::log(2.0);
    for (std::int64_t i = 0; i <= n - k; ++i)
      sum += std::exp(logTotal - std::lgamma(static_cast<double>(i) + 1) - std::lgamma(static_cast<double>(n - i) + 1));
  }
  return std::min(sum, 1.0);
}

double binomialTail(std::int64_t n, std::int64_t k) { return signTail(n, k); }

Known knownBy(std::span<const double> perDay, Date spanStart, Date spanEnd, Date now, const Calendar& calendar) {
  const std::size_t count = perDay.size();
  if (count < 2) return Known::noEffect();
  const double m = mean(perDay);
  if (std::abs(m) <= 1e-9) return Known::noEffect();
  const double s = std::sqrt(*sampleVariance(perDay));
  const double needed = std::pow(1.645 * s / std::abs(m), 2);
  const auto n = static_cast<double>(count);
  if (needed <= n) return Known::now();
  const double spanDays = (spanEnd - spanStart) / 86400.0;
  const double rate = std::min(1.0, n / std::max(1.0, spanDays));
  const double more = (needed - n) / rate;
  if (more <= 365) return Known::by(calendar.startOfDay(now + std::ceil(more) * 86400.0));
  return Known::notWithinYear();
}

double uniform(SplitMix64& generator, double lo, double hi) {
  const double width = hi - lo;
  if (!(lo <= hi) || !std::isfinite(width)) std::abort();
  constexpr std::uint64_t kTop = std::uint64_t{1} << 53;
  const std::uint64_t r = generator.nextBelow(kTop + 1);
  // lo + width × 1 can miss hi by a rounding step; the top draw is hi itself.
  if (r == kTop) return hi;
  return lo + width * (static_cast<double>(r) * 0x1p-53);
}

double unit(SplitMix64& generator) { return static_cast<double>(generator.next() >> 11) * 0x1p-53; }

}  // namespace qx::Stats
