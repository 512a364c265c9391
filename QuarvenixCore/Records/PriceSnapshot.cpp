#include "Records/PriceSnapshot.h"

#include <charconv>
#include <cmath>

namespace qx {

namespace {

/// Appends "@" and the time bucket to a price key.
void appendBucket(std::string& key, std::int64_t bucket) {
  // One append of "@" and the digits: the price lookups of a review write tens of thousands.
  char text[24];
  text[0] = '@';
  const auto written = std::to_chars(text + 1, text + sizeof text, bucket);
  key.append(text, written.ptr);
}

std::optional<double> lookUp(const std::unordered_map<std::string, double>& cache, const std::string& key) {
  auto found = cache.find(key);
  if (found == cache.end()) return std::nullopt;
  return found->second;
}

/// Writes the cache key into `key`, reusing its buffer.
void writeCacheKey(std::string& key, std::string_view priceKey, std::int64_t bucket) {
  key.assign(priceKey);
  appendBucket(key, bucket);
}

}  // namespace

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
  return cacheKey(asset.priceKey(), bucket);
}

std::string PriceSnapshot::cacheKey(std::string_view priceKey, std::int64_t bucket) {
  std::string key;
  writeCacheKey(key, priceKey, bucket);
  return key;
}

std::optional<double> PriceSnapshot::price(const AssetID& asset, Date at, double granularity) const {
  if (asset.isStable()) return 1.0;
  auto timeBucket = bucket(at, granularity);
  if (!timeBucket) return std::nullopt;
  // The key is written straight into one buffer per thread: no text of its own per lookup.
  thread_local std::string key;
  key.clear();
  asset.appendPriceKey(key);
  appendBucket(key, *timeBucket);
  return lookUp(cache, key);
}

std::optional<double> PriceSnapshot::cached(std::string_view priceKey, std::int64_t bucket) const {
  // The table is keyed by owned texts, so a lookup needs one; a buffer per thread keeps the
  // many lookups of a ledger run from allocating each time.
  thread_local std::string key;
  writeCacheKey(key, priceKey, bucket);
  return lookUp(cache, key);
}

}  // namespace qx
