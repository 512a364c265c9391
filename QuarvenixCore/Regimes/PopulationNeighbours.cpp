/*
 * Finds the population rows most like a fingerprint and converts rule settings to threshold codes
 * and back. Both neighbours overloads hand a set of positions to nearest, which filters by bucket
 * and family, measures with distance and weights, and cuts the sorted list by radius. index and
 * spec are the two directions of the code: grid settings become positions, counts stand for
 * themselves, and money becomes quarter powers of two of the median size. The functions keep no
 * changing state, so they can be called in any order.
 */
#include "Regimes/PopulationNeighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Rules/SettingGrids.h"

namespace qx::PopulationNeighbours {
namespace {

// Codes beyond this are no setting any rule could hold; they are refused rather than
// rounded into an integer that cannot carry them.
constexpr double kLargestCode = 1e9;

// Halves go away from zero, so a blended code of 6.5 becomes 7 and −6.5 becomes −7.
std::int64_t roundedCode(double at) { return static_cast<std::int64_t>(std::llround(at)); }

// An empty grid would give code 0, the same as its first setting.
std::int64_t codeOf(std::span<const double> grid, double x) {
  return static_cast<std::int64_t>(nearestIndex(grid, x).value_or(0));
}

// A blended or foreign code can fall outside the grid, so it is pulled to the nearest end: with 31
// steps, code 40 reads step 30 and code −2 reads step 0. The grid must hold at least one step.
double step(const std::vector<double>& steps, std::int64_t code) {
  const auto last = static_cast<std::int64_t>(steps.size()) - 1;
  return steps[static_cast<std::size_t>(std::clamp<std::int64_t>(code, 0, last))];
}

// 2^(at ÷ 4) × the median size to two significant digits; 0 when not above 0.
std::optional<double> amountAt(double at, double medianSize) {
  // With a median of 100, code 2 gives 141.4; the scale is then 10 and the answer 140.
  const double amount = std::exp2(at / 4) * medianSize;
  if (std::isnan(amount) || std::isinf(amount)) return std::nullopt;
  // This must come before the logarithm, since log10 of 0 would give a scale of 0 and a quotient
  // that is no number.
  if (!(amount > 0)) return 0.0;
  const double scale = std::pow(10.0, std::floor(std::log10(amount)) - 1);
  return std::round(amount / scale) * scale;
}

// Positions is anything a range loop can walk that yields row indexes, so a range and a list share
// one search. A position listed twice is counted and can be returned twice.
template <typename Positions>
std::optional<std::vector<std::size_t>> nearest(std::span<const float> z, std::uint8_t bucket, std::uint8_t family,
                                                const std::vector<Population::Row>& rows, const Positions& positions,
                                                double radius) {
  // distance ignores values past the last weight, so a longer query is refused here instead of
  // being compared on part of its features.
  if (z.size() > weights().size()) return std::nullopt;
  // 1–3. The rows of the cell with a finite distance.
  std::size_t cell = 0;
  // Distance comes first in the pair so that plain pair ordering gives nearest first, then lowest
  // position.
  std::vector<std::pair<double, std::size_t>> found;
  for (std::size_t position : positions) {
    if (position >= rows.size()) continue;
    const auto& row = rows[position];
    if (row.bucket != bucket || row.family != family) continue;
    ++cell;
    // The row has already been counted in the cell, but it cannot be ranked; the second size test
    // below covers such losses.
    if (row.z.size() < z.size()) continue;
    const double d = distance(z, row.z);
    // Drops the infinity that distance returns when no feature is shared. It also keeps NaN out of
    // the sort, whose ordering would break on it.
    if (std::isfinite(d)) found.emplace_back(d, position);
  }
  if (cell < fewest) return std::nullopt;
  // 4–5. Nearest first, equal distances by position.
  if (found.size() < fewest) return std::nullopt;
  std::sort(found.begin(), found.end());
  // 6–7. Everything within the radius, kept between the fewest and the most.
  // A radius that is not a number covers nothing.
  const auto within = std::isnan(radius)
                          ? std::size_t{0}
                          : static_cast<std::size_t>(std::upper_bound(found.begin(), found.end(), radius,
                                                                      [](double r, const auto& entry) {
                                                                        // Comparing with a strict less-than puts a row
                                                                        // exactly at the radius inside it.
                                                                        return r < entry.first;
                                                                      }) -
                                                     found.begin());
  // With 40 rows inside the radius the nearest 100 are returned, with 250 all 250, and with 5,000
  // the nearest 3,000.
  const std::size_t k = std::min(std::clamp(within, fewest, most), found.size());
  std::vector<std::size_t> answer;
  answer.reserve(k);
  for (std::size_t i = 0; i < k; ++i) answer.push_back(found[i].second);
  return answer;
}

// Positions lo to hi − 1 without making the list.
struct Span {
  std::size_t lo;
  std::size_t hi;
  struct Iterator {
    std::size_t at;
    std::size_t operator*() const { return at; }
    Iterator& operator++() {
      ++at;
      return *this;
    }
    // The range loop in nearest stops on this test alone, so lo must not exceed hi; neighbours
    // checks that first.
    bool operator!=(const Iterator& other) const { return at != other.at; }
  };
  Iterator begin() const { return {lo}; }
  Iterator end() const { return {hi}; }
};

}  // namespace

// Dividing by the weight actually used keeps rows with missing features comparable. Differences of
// 2 and 1 under weights 0.5 and 1 give the square root of 3 ÷ 1.5, about 1.41.
double distance(std::span<const float> z, std::span<const float> other) {
  const auto& w = weights();
  double sum = 0;
  double weight = 0;
  const std::size_t shared = std::min({z.size(), other.size(), w.size()});
  for (std::size_t j = 0; j < shared; ++j) {
    if (std::isnan(z[j]) || std::isnan(other[j])) continue;
    const auto difference = static_cast<double>(z[j] - other[j]);
    sum += w[j] * difference * difference;
    weight += w[j];
  }
  // Without this the division would be 0 ÷ 0; infinity lets nearest leave the row out.
  if (weight == 0) return std::numeric_limits<double>::infinity();
  return std::sqrt(sum / weight);
}


// Entry j weighs z value j, so the order must follow the fingerprint's features. The array length
// is also the longest query that nearest accepts.
const std::array<double, 15>& weights() {
  static constexpr std::array<double, 15> w = {0.5, 1.0, 0.5, 1.0, 0.5, 0.5, 1.0, 0.5,
                                               1.0, 1.0, 0.5, 1.0, 1.0, 0.5, 0.5};
  return w;
}

// A result of exactly 0 has four edges below it and lands in bucket 4, while 0.1 lands in 5, the
// first bucket that Row::profitable accepts.
std::uint8_t bin(double x) {
  return static_cast<std::uint8_t>(
      std::count_if(resultEdges.begin(), resultEdges.end(), [x](double edge) { return edge < x; }));
}

std::optional<std::size_t> nearestIndex(std::span<const double> grid, double x) {
  if (grid.empty()) return std::nullopt;
  std::size_t best = 0;
  for (std::size_t i = 1; i < grid.size(); ++i) {
    // The strict comparison keeps the earlier of two equally near values. If x is NaN no
    // comparison holds and position 0 stays.
    if (std::abs(grid[i] - x) < std::abs(grid[best] - x)) best = i;
  }
  return best;
}

std::optional<std::int64_t> sizeCode(double amount, double medianSize) {
  if (!std::isfinite(amount) || !std::isfinite(medianSize)) return std::nullopt;
  // The floor keeps zero and negative amounts out of the logarithm. An amount of 150 against a
  // median of 100 gives 4 × 0.585 = 2.34, so code 2.
  return roundedCode(4 * std::log2(std::max(amount, 0.01) / std::max(medianSize, 0.01)));
}

// The code covers one setting only: the arm of a trailing stop, the gap of a session limit and the
// above of a size cap are not in it, which is why spec needs a rule to copy them from.
std::optional<std::int64_t> index(const RuleSpec& rule, double medianSize) {
  using enum RuleSpec::Case;
  const auto& value = rule.value;
  switch (rule.kind()) {
    case timeStop: return codeOf(setting_grid::durations(), std::get<RuleSpec::TimeStop>(value).limit);
    case cooldown: return codeOf(setting_grid::durations(), std::get<RuleSpec::Cooldown>(value).window);
    case tokenWait: return codeOf(setting_grid::durations(), std::get<RuleSpec::TokenWait>(value).window);
    case priceStop: return codeOf(setting_grid::shares(), std::get<RuleSpec::PriceStop>(value).stop);
    case entryFilter: return codeOf(setting_grid::shares(), std::get<RuleSpec::EntryFilter>(value).runUp);
    case takeProfit: return codeOf(setting_grid::shares(), std::get<RuleSpec::TakeProfit>(value).target);
    case trailingStop: return codeOf(setting_grid::shares(), std::get<RuleSpec::TrailingStop>(value).trail);
    // Counts are their own code, with no grid and no upper limit here.
    case tokenLimit: return std::get<RuleSpec::TokenLimit>(value).losses;
    case sessionTrades: return std::get<RuleSpec::SessionTrades>(value).max;
    case openLimit: return std::get<RuleSpec::OpenLimit>(value).positions;
    case dailyStop: return sizeCode(std::get<RuleSpec::DailyStop>(value).limit, medianSize);
    case feeCap: return sizeCode(std::get<RuleSpec::FeeCap>(value).cap, medianSize);
    case sizeCap: return sizeCode(std::get<RuleSpec::SizeCap>(value).cap, medianSize);
    case tokenAge: return codeOf(setting_grid::tokenAges(), std::get<RuleSpec::TokenAge>(value).minAge);
    default: return std::nullopt;
  }
}

std::optional<RuleSpec> spec(const RuleSpec& rule, double at, double medianSize) {
  // The bound is tested before rounding, because llround has no defined result for a value its
  // integer cannot hold.
  if (!std::isfinite(at) || std::abs(at) > kLargestCode) return std::nullopt;
  const std::int64_t g = roundedCode(at);
  // Count rules need at least 1, so a blended code of 0.4 gives a limit of 1, not 0.
  const std::int64_t h = std::max<std::int64_t>(g, 1);
  using enum RuleSpec::Case;
  const auto& value = rule.value;
  switch (rule.kind()) {
    case timeStop: return RuleSpec{RuleSpec::TimeStop{step(setting_grid::durations(), g)}};
    case cooldown: return RuleSpec{RuleSpec::Cooldown{step(setting_grid::durations(), g)}};
    case tokenWait: return RuleSpec{RuleSpec::TokenWait{step(setting_grid::durations(), g)}};
    case priceStop: return RuleSpec{RuleSpec::PriceStop{step(setting_grid::shares(), g)}};
    case entryFilter: return RuleSpec{RuleSpec::EntryFilter{step(setting_grid::shares(), g)}};
    case takeProfit: return RuleSpec{RuleSpec::TakeProfit{step(setting_grid::shares(), g)}};
    case trailingStop:
      return RuleSpec{RuleSpec::TrailingStop{step(setting_grid::shares(), g), std::get<RuleSpec::TrailingStop>(value).arm}};
    case tokenLimit: return RuleSpec{RuleSpec::TokenLimit{h}};
    case openLimit: return RuleSpec{RuleSpec::OpenLimit{h}};
    case sessionTrades: return RuleSpec{RuleSpec::SessionTrades{h, std::get<RuleSpec::SessionTrades>(value).gap}};
    // Money kinds use the unrounded code, so a blend between two codes still counts: 2.5 on a
    // median of 100 gives 150, where the rounded code 3 would give 170.
    case dailyStop:
      if (const auto amount = amountAt(at, medianSize)) return RuleSpec{RuleSpec::DailyStop{*amount}};
      return std::nullopt;
    case feeCap:
      if (const auto amount = amountAt(at, medianSize)) return RuleSpec{RuleSpec::FeeCap{*amount}};
      return std::nullopt;
    case sizeCap:
      if (const auto amount = amountAt(at, medianSize)) {
        return RuleSpec{RuleSpec::SizeCap{std::get<RuleSpec::SizeCap>(value).above, *amount}};
      }
      return std::nullopt;
    case tokenAge: return RuleSpec{RuleSpec::TokenAge{step(setting_grid::tokenAges(), g)}};
    default: return std::nullopt;
  }
}

std::optional<std::vector<std::size_t>> neighbours(std::span<const float> z, std::uint8_t bucket,
                                                   std::uint8_t family, const std::vector<Population::Row>& rows,
                                                   std::size_t lo, std::size_t hi, double radius) {
  // An empty range passes this test but still gives none, as nearest finds fewer than 100 rows in
  // it.
  if (lo > hi || hi > rows.size()) return std::nullopt;
  return nearest(z, bucket, family, rows, Span{lo, hi}, radius);
}

std::optional<std::vector<std::size_t>> neighbours(std::span<const float> z, std::uint8_t bucket,
                                                   std::uint8_t family, const std::vector<Population::Row>& rows,
                                                   std::span<const std::size_t> candidates, double radius) {
  return nearest(z, bucket, family, rows, candidates, radius);
}

}  // namespace qx::PopulationNeighbours
