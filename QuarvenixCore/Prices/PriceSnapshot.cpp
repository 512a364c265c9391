#include "Prices/PriceSnapshot.h"

#include <cmath>

namespace qx {

std::optional<std::int64_t> PriceSnapshot::bucket(Date time, double granularity) {
  if (!std::isfinite(granularity) || granularity < 1 || granularity > 9.2e18 || std::trunc(granularity) != granularity) return std::nullopt;
  const double buckets = std::round(time / granularity);  // halves away from zero
  const double seconds = buckets * granularity;
  // Both ends stay inside the range a double converts to int64 exactly enough; anything
  // beyond (or not a number) has no bucket.
  if (!std::isfinite(seconds) || seconds < -9.2e18 || seconds > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(buckets) * static_cast<std::int64_t>(granularity);
}

std::string PriceSnapshot::cacheKey(const AssetID& asset, std::int64_t bucket) {
  return asset.priceKey() + "@" + std::to_string(bucket);
}

std::optional<double> PriceSnapshot::price(const AssetID& asset, Date at, double granularity) const {
  if (asset.isStable()) return 1.0;
  auto timeBucket = bucket(at, granularity);
  if (!timeBucket) return std::nullopt;
  auto found = cache.find(cacheKey(asset, *timeBucket));
  if (found == cache.end()) return std::nullopt;
  return found->second;
}

}  // namespace qx
