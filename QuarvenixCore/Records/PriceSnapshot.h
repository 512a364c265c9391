#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"

namespace qx {

/// A read-only copy of the price book's table, taken after the wanted prices were loaded:
/// USD prices by cache key (an asset's price key, "@", and a time bucket). Later changes of
/// the book do not reach it.
struct PriceSnapshot {
  std::unordered_map<std::string, double> cache{};

  /// The time bucket of `time` for a granularity in seconds: the seconds since 1970 divided
  /// by the granularity, rounded to the nearest whole number with halves away from zero,
  /// times the granularity. None when the granularity is not a positive whole number or
  /// the bucket lies outside the 64-bit range (a time that is not finite, for one).
  static std::optional<std::int64_t> bucket(Date time, double granularity);

  /// The asset's price key, "@", and the bucket as a decimal integer.
  static std::string cacheKey(const AssetID& asset, std::int64_t bucket);
  /// The same from a price key (`AssetID::priceKey`) made earlier.
  static std::string cacheKey(std::string_view priceKey, std::int64_t bucket);

  /// 1 for a stable asset (a dollar network's coin, or one of the network's stablecoins),
  /// never looked up; otherwise the cached price in the time's bucket, or none. There is no
  /// fallback to a nearby bucket or another granularity.
  std::optional<double> price(const AssetID& asset, Date at, double granularity) const;

  /// The cached price under a price key and a bucket, or none; `price` is this after its
  /// stable-asset rule. For callers that ask about the same assets many times: they make
  /// each asset's price key and each time's bucket once, and no text is allocated here.
  std::optional<double> cached(std::string_view priceKey, std::int64_t bucket) const;

  bool operator==(const PriceSnapshot&) const = default;
};

}  // namespace qx
