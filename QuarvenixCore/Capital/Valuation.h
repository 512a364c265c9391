#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/PriceSnapshot.h"

// The one valuation rule of the capital flows, and which assets count as cash.
namespace qx::Valuation {

/// A network's own coin, or a dollar stablecoin: followed as a balance, never a position.
bool isCashAsset(const AssetID& asset);

/// A price that is a finite number; none for one that is not, which prices nothing, so the
/// next rule of a valuation applies.
std::optional<double> finitePrice(std::optional<double> price);

/// Whether a value reaches a floor (a dust floor): only a finite number does, so an
/// infinite value is never taken for a large one.
bool reaches(double value, double floor);

/// The value, or 0 when it is not a finite number: what a sum of values adds for it.
double finiteOrZero(double value);

/// One asset's snapshot prices, read as `PriceSnapshot::price` reads them but under the
/// asset's key found once, for a caller that asks about the same asset many times.
class AssetPrices {
 public:
  AssetPrices(const PriceSnapshot& prices, const AssetID& asset);
  /// `prices.price(asset, time, granularity)`.
  std::optional<double> at(Date time, double granularity) const;
  /// The same in a bucket of `PriceSnapshot::bucket`.
  std::optional<double> inBucket(std::int64_t bucket) const;

 private:
  const PriceSnapshot& prices_;
  AssetID asset_;
  PriceSnapshot::AssetKey key_;
};

/// Native coin → (time, price) pairs in ascending time.
using PricePoints = std::unordered_map<AssetID, std::vector<std::pair<Date, double>>>;

/// What a valuation reads besides the asset and the time.
struct Context {
  const PriceSnapshot& prices;
  Date now{};
  const std::unordered_map<AssetID, double>& current;
  PricePoints points{};

  /// The price of the asset at a time, first rule that applies: 1 for a stable asset; the
  /// current price within 1,800 s of now; the snapshot at 300 s, then at 3,600 s; the
  /// coin's price points (the last at or before the time, else the first). None otherwise.
  /// A price that is not a finite number is passed over.
  std::optional<double> usdPrice(const AssetID& asset, Date time) const;
  /// `usdPrice`, 0 when there is none.
  double usdOrZero(const AssetID& asset, Date time) const { return usdPrice(asset, time).value_or(0); }
};

/// The price points of the coins at the activity times and the day ends from the first
/// activity to now, ending with the current price when one is known; only finite prices. `times` is in build
/// order, the first the earliest.
PricePoints pricePoints(const std::vector<Date>& times, const std::vector<AssetID>& coins, const PriceSnapshot& prices,
                        const std::unordered_map<AssetID, double>& current, Date now, const Calendar& calendar);

/// The last second of each calendar day from the day of `first` on, while the next
/// midnight lies before `end`. Days are the calendar's, so a day with a time change is 23
/// or 25 hours long.
std::vector<Date> dayEnds(Date first, Date end, const Calendar& calendar);

}  // namespace qx::Valuation
