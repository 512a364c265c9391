#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Records/RuleSpec.h"
#include "Regimes/PopulationFile.h"

namespace qx {

/// The questions the system asks of a population: the nearest rows to a fingerprint, the
/// result buckets, and the threshold codes that hold a rule setting in one small integer
/// and turn a (blended) code back into a setting. A duration, fraction or token-age code is
/// a position in the usual settings (`setting_grid`: 31 durations, 15 fractions, 6 ages),
/// which population files therefore depend on.
namespace PopulationNeighbours {

/// The edges of the result buckets, in multiples of the window's median size.
inline constexpr std::array<double, 8> resultEdges = {-20, -10, -5, -2, 0, 2, 5, 10};
/// The fewest usable rows of a bucket and family the search answers for, and the most it
/// returns.
inline constexpr std::size_t fewest = 100;
inline constexpr std::size_t most = 3'000;

/// The weight of each fingerprint feature in the neighbour distance.
const std::array<double, 15>& weights();

/// The weighted distance of two z rows: the square root of the weighted mean of squared
/// differences over the features present on both; infinite when they share none.
double distance(std::span<const float> z, std::span<const float> other);

/// The result bucket of x: the number of edges strictly below it (0 to 8); NaN gives 0.
std::uint8_t bin(double x);

/// The position of the grid value nearest x, the first among equals; none for an empty
/// grid.
std::optional<std::size_t> nearestIndex(std::span<const double> grid, double x);

/// The code of a USD amount: round(4 × log2(amount ÷ median)), both at least 0.01, so 4
/// is twice the median and −4 half of it. None for an amount or median that is not a
/// finite number.
std::optional<std::int64_t> sizeCode(double amount, double medianSize);

/// The threshold code of a rule's setting; none for kinds without one.
std::optional<std::int64_t> index(const RuleSpec& rule, double medianSize);

/// The rule of the same kind set at code `at` (possibly between codes), money amounts
/// from the median size rounded to two significant digits; none for kinds without a code
/// or a code that is not a usable number.
std::optional<RuleSpec> spec(const RuleSpec& rule, double at, double medianSize);

/// The rows nearest to `z` among the rows at positions lo to hi − 1 with the same bucket
/// and family, nearest first (equal distances by position): every row within `radius`,
/// at least 100 and at most 3,000. None when fewer than 100 such rows share a feature
/// with `z`, when `z` has more values than the feature weights, or when the range is not
/// within the rows. Rows holding fewer z values than the query are left out.
std::optional<std::vector<std::size_t>> neighbours(std::span<const float> z, std::uint8_t bucket,
                                                   std::uint8_t family, const std::vector<Population::Row>& rows,
                                                   std::size_t lo, std::size_t hi, double radius);
/// The same over the rows at the given positions, in the given order; positions past the
/// rows are left out.
std::optional<std::vector<std::size_t>> neighbours(std::span<const float> z, std::uint8_t bucket,
                                                   std::uint8_t family, const std::vector<Population::Row>& rows,
                                                   std::span<const std::size_t> candidates, double radius);

}  // namespace PopulationNeighbours
}  // namespace qx
