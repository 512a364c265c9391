#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

/// The searches for the bucket in which the trader loses, over (bucket, result) pairs: one
/// pair per trade, the bucket an integer the caller chooses (a 4-hour block, a weekday) and
/// the result the trade's realised result in USD. The day checks and the chance tests of
/// rules share them.
namespace qx::Checks {

/// A bucket and the sum of its results.
struct Bucket {
  std::int64_t bucket{};
  double total{};
  bool operator==(const Bucket&) const = default;
};

/// The bucket whose trades lose most: among at least `minBuckets` buckets of 8 or more
/// pairs, the one with the lowest total (the smaller bucket on equal totals), losing in
/// total and worse per trade than every other pair, eligible or not. None otherwise.
std::optional<Bucket> worstBucket(const std::vector<std::pair<std::int64_t, double>>& pairs, std::int64_t minBuckets);

/// The worst bucket (of at least 3 eligible ones, from 40 pairs) when it also holds at
/// least a quarter of the losing buckets' summed losses and at least a tenth of
/// `reference`, a negative amount such as the run's gross loss. None otherwise.
std::optional<Bucket> lossConcentration(const std::vector<std::pair<std::int64_t, double>>& pairs, double reference);

}  // namespace qx::Checks
