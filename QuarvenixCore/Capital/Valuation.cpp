/*
 * Prices an asset at a moment by trying one source after another, and prepares the last of those
 * sources, the price points. pricePoints reads the snapshot at the activity times and at the day
 * ends that dayEnds lists, and keeps each coin's points in ascending time. Context::usdPrice turns
 * to such points only after the current price and both snapshot granularities gave nothing, and
 * its binary search relies on that order.
 */
#include "Capital/Valuation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace qx {

std::vector<Date> Valuation::dayEnds(Date first, Date end, const Calendar& calendar) {
  std::vector<Date> ends;
  // An infinite end would never stop the loop below by itself, and NaN compares false with
  // everything.
  if (!std::isfinite(first) || !std::isfinite(end)) return ends;
  // The calendar's day addition, not 86,400 s: days with a time change are 23 or 25 hours
  // long, and a midnight that a time change skips starts its day at the first moment that
  // exists.
  const auto following = [&calendar](Date midnight) -> std::optional<Date> {
    const auto moved = calendar.addingDays(midnight, 1);
    if (!moved) return std::nullopt;
    return calendar.startOfDay(*moved);
  };
  std::optional<Date> next = following(calendar.startOfDay(first));
  while (next && *next < end) {
    // With first at 15:00 on 1 March and end at 10:00 on 3 March, this adds the last seconds of 1
    // and 2 March; 3 March is left out because its closing midnight is not before end.
    ends.push_back(*next - 1);
    const auto after = following(*next);
    if (!after || !(*after > *next)) break;  // a calendar that no longer moves ends the list
    next = after;
  }
  return ends;
}

namespace Valuation {

bool isCashAsset(const AssetID& asset) { return asset.isNative() || asset.isStable(); }

std::optional<double> finitePrice(std::optional<double> price) {
  if (price && !std::isfinite(*price)) return std::nullopt;
  return price;
}

bool reaches(double value, double floor) { return std::isfinite(value) && value >= floor; }

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

std::optional<double> Context::usdPrice(const AssetID& asset, Date time) const {
  if (asset.isStable()) return 1.0;
  // There is no upper bound, so a time later than now takes the current price too.
  if (time >= now - 1'800) {
    if (const auto found = current.find(asset); found != current.end() && std::isfinite(found->second))
      return found->second;
  }
  if (auto price = finitePrice(prices.price(asset, time, 300))) return price;
  if (auto price = finitePrice(prices.price(asset, time, 3'600))) return price;
  const auto found = points.find(asset);
  // pricePoints leaves an empty list for a coin that no source priced, so finding the coin is not
  // enough.
  if (found == points.end() || found->second.empty()) return std::nullopt;
  const auto& list = found->second;
  // Finds the first point later than the time. With points at 100, 200 and 300, time 250 gives the
  // one at 200, and time 50 falls back to the one at 100.
  const auto after = std::upper_bound(list.begin(), list.end(), time,
                                      [](Date t, const std::pair<Date, double>& point) { return t < point.first; });
  return after == list.begin() ? list.front().second : std::prev(after)->second;
}

// Holds the snapshot by reference, so the snapshot must outlive this object.
AssetPrices::AssetPrices(const PriceSnapshot& prices, const AssetID& asset)
    : prices_(prices), asset_(asset), key_(prices.keyOf(asset)) {}

std::optional<double> AssetPrices::at(Date time, double granularity) const {
  return prices_.price(key_, asset_, time, granularity);
}

std::optional<double> AssetPrices::inBucket(std::int64_t bucket) const {
  return key_.stable ? std::optional<double>(1.0) : prices_.cached(key_, asset_, bucket);
}

PricePoints pricePoints(const std::vector<Date>& times, const std::vector<AssetID>& coins, const PriceSnapshot& prices,
                        const std::unordered_map<AssetID, double>& current, Date now, const Calendar& calendar) {
  std::vector<Date> marks = times;
  if (!times.empty()) {
    const std::vector<Date> ends = Valuation::dayEnds(times.front(), now, calendar);
    marks.insert(marks.end(), ends.begin(), ends.end());
  }
  std::stable_sort(marks.begin(), marks.end());
  PricePoints points;
  for (const AssetID& coin : coins) {
    // A coin listed twice would append its points a second time and break the ascending order.
    if (points.contains(coin)) continue;
    auto& list = points[coin];
    // A mark in the same bucket as the one before reads the same price.
    const AssetPrices own(prices, coin);
    struct Last {
      std::optional<std::int64_t> bucket{};
      std::optional<double> price{};
    };
    const auto priceIn = [&](Date mark, double granularity, Last& last) -> std::optional<double> {
      const auto bucket = PriceSnapshot::bucket(mark, granularity);
      if (!bucket) return own.at(mark, granularity);  // 1 for a stable coin, else none
      // A bucket without a price is remembered as well, so a run of marks in it costs one lookup.
      if (bucket != last.bucket) last = Last{bucket, own.inBucket(*bucket)};
      return last.price;
    };
    Last fine, coarse;
    for (Date mark : marks) {
      auto price = finitePrice(priceIn(mark, 300, fine));
      if (!price) price = finitePrice(priceIn(mark, 3'600, coarse));
      if (price) list.emplace_back(mark, *price);
    }
    if (const auto found = current.find(coin); found != current.end() && std::isfinite(found->second))
      list.emplace_back(now, found->second);
  }
  return points;
}

}  // namespace Valuation
}  // namespace qx
