#include "Regimes/MarketHours.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "Foundation/Stats.h"
#include "Regimes/RegimeRule.h"

namespace qx {
namespace {

constexpr std::int64_t kReturnHours = 72;
constexpr std::int64_t kVolatilityHours = 24;
constexpr std::int64_t kLeastLogReturns = 20;
constexpr std::int64_t kBaselineHours = 4'320;    // 180 days
constexpr std::int64_t kLeastRankBaseline = 720;  // 30 days
constexpr std::int64_t kLeastLaunchBaseline = 168;  // 7 days
// A year of hours is what the tape reads; a span far beyond it is a bad sample time, and
// allocating for it would take all memory.
constexpr std::int64_t kMostSlots = 24 * 366 * 20;

using Series = std::vector<std::optional<double>>;

std::int64_t baselineStart(std::int64_t i) { return std::max<std::int64_t>(0, i - kBaselineHours); }

/// The present values of slot i's baseline and how many of them pass `test`.
template <class Test>
std::pair<std::int64_t, std::int64_t> baselineCount(const Series& series, std::int64_t i, Test test) {
  std::int64_t n = 0;
  std::int64_t passing = 0;
  for (std::int64_t k = baselineStart(i); k < i; ++k) {
    const auto& value = series[static_cast<std::size_t>(k)];
    if (!value) continue;
    ++n;
    if (test(*value)) ++passing;
  }
  return {n, passing};
}

/// Share of the present baseline values strictly below v; none under 30 days of values.
std::optional<double> rankIn(const Series& series, std::int64_t i, double v) {
  const auto [n, below] = baselineCount(series, i, [v](double value) { return value < v; });
  if (n == 0 || n < kLeastRankBaseline) return std::nullopt;
  return static_cast<double>(below) / static_cast<double>(n);
}

/// Whether more than half of the present baseline launch days lie at or below v; none under
/// 7 days of values.
std::optional<bool> launchesHigh(const Series& launchDays, std::int64_t i, double v) {
  const auto [n, atOrBelow] = baselineCount(launchDays, i, [v](double value) { return value <= v; });
  if (n == 0 || n < kLeastLaunchBaseline) return std::nullopt;
  return atOrBelow > n / 2;
}

std::optional<double> volatilityAt(const Series& prices, std::size_t i) {
  if (i < static_cast<std::size_t>(kVolatilityHours)) return std::nullopt;
  std::vector<double> logReturns;
  logReturns.reserve(kVolatilityHours);
  for (std::size_t k = i + 1 - kVolatilityHours; k <= i; ++k) {
    const auto& now = prices[k];
    const auto& before = prices[k - 1];
    if (!now || !before || *now <= 0 || *before <= 0) continue;
    logReturns.push_back(std::log(*now / *before));
  }
  if (static_cast<std::int64_t>(logReturns.size()) < kLeastLogReturns) return std::nullopt;
  return std::sqrt(*Stats::sampleVariance(logReturns)) * std::sqrt(24.0);
}

/// For every slot, the present values of its baseline (up to 180 days of slots before it)
/// and how many of them lie below the slot's own value, strictly (`orEqual` false) or at or
/// below it: the counts `baselineCount` gives, from one pass that moves the baseline along
/// the slots over a Fenwick tree of the values' ranks. Slots without a value get none.
struct Counts {
  std::vector<std::int64_t> present;
  std::vector<std::int64_t> passing;
};

Counts slidingCounts(const Series& series, bool orEqual) {
  const std::size_t count = series.size();
  // The values that are numbers in order of size, each beside its slot, so that one walk
  // along them ranks every slot: a value's rank is the number of smaller values apart, equal
  // values (a negative zero among them) sharing one.
  struct Placed {
    double value;
    std::uint32_t slot;
  };
  std::vector<Placed> bySize;
  bySize.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (series[i] && !std::isnan(*series[i])) bySize.push_back({*series[i], static_cast<std::uint32_t>(i)});
  std::sort(bySize.begin(), bySize.end(), [](const Placed& a, const Placed& b) { return a.value < b.value; });
  std::vector<std::uint32_t> ranks(count, 0);
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < bySize.size(); ++k) {
    if (k > 0 && bySize[k - 1].value < bySize[k].value) ++rank;
    ranks[bySize[k].slot] = rank;
  }
  const std::size_t distinct = bySize.empty() ? 0 : std::size_t{rank} + 1;
  // A baseline holds at most 180 days of slots, so its counts fit small numbers, which keep
  // the tree small.
  std::vector<std::int32_t> tree(distinct + 1, 0);
  const auto add = [&](std::size_t at, std::int32_t by) {
    for (std::size_t k = at + 1; k < tree.size(); k += k & (~k + 1)) tree[k] += by;
  };
  // Values of rank below `at`.
  const auto below = [&](std::size_t at) {
    std::int64_t sum = 0;
    for (std::size_t k = at; k > 0; k -= k & (~k + 1)) sum += tree[k];
    return sum;
  };
  std::int64_t present = 0;
  const auto move = [&](std::size_t slot, std::int32_t by) {
    const auto& value = series[slot];
    if (!value) return;
    present += by;
    if (!std::isnan(*value)) add(ranks[slot], by);
  };
  Counts counts{std::vector<std::int64_t>(count, 0), std::vector<std::int64_t>(count, 0)};
  for (std::size_t i = 0; i < count; ++i) {
    // The baseline of slot i is [baselineStart(i), i).
    if (i > 0) move(i - 1, 1);
    const auto start = static_cast<std::size_t>(baselineStart(static_cast<std::int64_t>(i)));
    if (start > 0) move(start - 1, -1);
    counts.present[i] = present;
    const auto& value = series[i];
    if (!value || std::isnan(*value)) continue;  // nothing lies below a value that is not a number
    // Every value that is a number has its own rank's value: at or below it is below the
    // next rank.
    counts.passing[i] = below(orEqual ? std::size_t{ranks[i]} + 1 : ranks[i]);
  }
  return counts;
}

}  // namespace

MarketHours::MarketHours(const std::vector<PricePath::Sample>& samples, const std::map<std::int64_t, double>& counts,
                         const std::vector<HourRange>& covered) {
  std::vector<std::pair<std::int64_t, double>> hourly;
  hourly.reserve(samples.size());
  for (const auto& sample : samples)
    if (const auto hour = hourNumber(sample.time)) hourly.emplace_back(*hour, sample.price);
  if (hourly.empty()) return;
  const auto [low, high] = std::minmax_element(hourly.begin(), hourly.end(),
                                               [](const auto& a, const auto& b) { return a.first < b.first; });
  first = low->first;
  const std::int64_t last = high->first;
  // Samples spread over more than the longest sensible span keep their newest hours.
  const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
  if (span >= static_cast<std::uint64_t>(kMostSlots)) first = last - kMostSlots + 1;
  const auto count = static_cast<std::size_t>(last - first + 1);

  prices.assign(count, std::nullopt);
  for (const auto& [hour, price] : hourly)
    if (hour >= first && price > 0 && std::isfinite(price)) prices[static_cast<std::size_t>(hour - first)] = price;

  launches.assign(count, std::nullopt);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t hour = first + static_cast<std::int64_t>(i);
    if (!std::any_of(covered.begin(), covered.end(), [&](const HourRange& r) { return r.contains(hour); })) continue;
    const auto it = counts.find(hour);
    launches[i] = it == counts.end() ? 0.0 : it->second;
  }

  returns.assign(count, std::nullopt);
  for (std::size_t i = kReturnHours; i < count; ++i) {
    const auto& now = prices[i];
    const auto& before = prices[i - kReturnHours];
    if (now && before && *before > 0) returns[i] = *now / *before - 1;
  }

  volatility.assign(count, std::nullopt);
  for (std::size_t i = 0; i < count; ++i) volatility[i] = volatilityAt(prices, i);

  launchDays.assign(count, std::nullopt);
  for (std::size_t i = kVolatilityHours - 1; i < count; ++i) {
    double sum = 0;
    bool whole = true;
    for (std::size_t k = i + 1 - kVolatilityHours; k <= i && whole; ++k) {
      if (launches[k]) {
        sum += *launches[k];
      } else {
        whole = false;
      }
    }
    if (whole) launchDays[i] = sum;
  }
}

std::optional<RegimeMarket> MarketHours::market(Date date) const {
  const auto hour = hourNumber(date);
  if (!hour || prices.empty()) return std::nullopt;
  // Unsigned, so hours at opposite ends of the range cannot overflow the difference.
  if (*hour < first || static_cast<std::uint64_t>(*hour) - static_cast<std::uint64_t>(first) >= size())
    return std::nullopt;
  const std::int64_t i = *hour - first;
  const auto slot = static_cast<std::size_t>(i);
  if (!returns[slot]) return std::nullopt;
  const auto returnRank = rankIn(returns, i, *returns[slot]);
  if (!returnRank) return std::nullopt;
  RegimeMarket market;
  market.return72 = *returns[slot];
  market.returnRank = *returnRank;
  if (volatility[slot]) market.volatilityRank = rankIn(volatility, i, *volatility[slot]);
  if (launchDays[slot]) market.launchesHigh = launchesHigh(launchDays, i, *launchDays[slot]);
  return market;
}

std::vector<std::optional<RegimeMarket>> MarketHours::markets() const {
  std::vector<std::optional<RegimeMarket>> all(size());
  if (prices.empty()) return all;
  const Counts returnCounts = slidingCounts(returns, false);
  const Counts volatilityCounts = slidingCounts(volatility, false);
  const Counts launchCounts = slidingCounts(launchDays, true);
  // As `rankIn` and `launchesHigh` read those counts.
  const auto rank = [](const Counts& counts, std::size_t slot) -> std::optional<double> {
    const std::int64_t n = counts.present[slot];
    if (n == 0 || n < kLeastRankBaseline) return std::nullopt;
    return static_cast<double>(counts.passing[slot]) / static_cast<double>(n);
  };
  for (std::size_t slot = 0; slot < size(); ++slot) {
    if (!returns[slot]) continue;
    const auto returnRank = rank(returnCounts, slot);
    if (!returnRank) continue;
    RegimeMarket market;
    market.return72 = *returns[slot];
    market.returnRank = *returnRank;
    if (volatility[slot]) market.volatilityRank = rank(volatilityCounts, slot);
    if (launchDays[slot]) {
      const std::int64_t n = launchCounts.present[slot];
      if (n != 0 && n >= kLeastLaunchBaseline) market.launchesHigh = launchCounts.passing[slot] > n / 2;
    }
    all[slot] = market;
  }
  return all;
}

std::optional<Regime> MarketHours::regime(Date date, std::optional<double> tail) const {
  return classify(market(date), tail);
}

}  // namespace qx
