/*
 * Groups (bucket, result) pairs into sums per bucket and looks for one bucket that loses clearly
 * more than the rest. The stricter search starts from the plain one's answer, then weighs that
 * loss against the losing buckets together and the caller's reference. A condition that fails ends
 * in an empty result.
 */
#include "Habits/WorstBucket.h"

#include <map>

namespace qx::Checks {
namespace {

struct Sum {
  std::int64_t count = 0;
  double total = 0;
};

// Per bucket in ascending order, results added in list order.
std::map<std::int64_t, Sum> sums(const std::vector<std::pair<std::int64_t, double>>& pairs) {
  std::map<std::int64_t, Sum> buckets;
  for (const auto& [bucket, result] : pairs) {
    Sum& sum = buckets[bucket];
    sum.count += 1;
    sum.total += result;
  }
  return buckets;
}

}  // namespace

std::optional<Bucket> worstBucket(const std::vector<std::pair<std::int64_t, double>>& pairs, std::int64_t minBuckets) {
  const auto buckets = sums(pairs);
  std::int64_t eligible = 0;
  std::optional<std::pair<std::int64_t, Sum>> worst;
  for (const auto& [bucket, sum] : buckets) {
    if (sum.count < 8) continue;
    ++eligible;
    if (!worst || sum.total < worst->second.total) worst = std::pair{bucket, sum};
  }
  if (!worst || eligible < minBuckets) return std::nullopt;
  const auto& [bucket, sum] = *worst;
  // Written as a negation so that a NaN total is refused as well.
  if (!(sum.total < 0)) return std::nullopt;

  double rest = 0;
  std::int64_t restCount = 0;
  for (const auto& [other, result] : pairs) {
    if (other == bucket) continue;
    rest += result;
    ++restCount;
  }
  // With a single bucket there is nothing to compare with, and the mean below would divide by
  // zero.
  if (restCount == 0) return std::nullopt;
  const double worstMean = sum.total / static_cast<double>(sum.count);
  if (!(rest / static_cast<double>(restCount) > worstMean)) return std::nullopt;
  return Bucket{bucket, sum.total};
}

std::optional<Bucket> lossConcentration(const std::vector<std::pair<std::int64_t, double>>& pairs, double reference) {
  if (pairs.size() < 40) return std::nullopt;
  const auto worst = worstBucket(pairs, 3);
  if (!worst) return std::nullopt;
  double losing = 0;
  for (const auto& [bucket, sum] : sums(pairs)) {
    if (sum.total < 0) losing += sum.total;
  }
  // Both sides are negative, so "at most" means a loss at least as large. Totals of -100, -50 and
  // -30 give -180, a quarter is -45, and -100 passes.
  if (!(worst->total <= 0.25 * losing)) return std::nullopt;
  if (!(worst->total <= 0.1 * reference)) return std::nullopt;
  return worst;
}

}  // namespace qx::Checks
