#include "Paths/PricePaths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/Fmt.h"

namespace qx {
namespace {

constexpr std::size_t kMinInnerSamples = 4;
constexpr double kMaxGapShare = 0.3333333333333333;
constexpr double kMaxLogRatio = 0.2;

// A point of the check: a price, and whether it was measured there (at or between samples)
// or only carried over from the nearest sample.
struct Point {
  Date time{};
  double price{};
  bool measured{};
};

std::vector<Fill> fillsOf(const RoundTrip& trip, std::initializer_list<Fill::Side> sides) {
  std::vector<Fill> kept;
  for (const Fill& fill : trip.fills) {
    if (std::find(sides.begin(), sides.end(), fill.side) != sides.end()) kept.push_back(fill);
  }
  return kept;
}

std::string countText(std::size_t count, double hold) {
  std::string text = std::to_string(count) + " sample";
  if (count != 1) text += "s";
  return text + " in " + Fmt::duration(hold);
}

}  // namespace

double PricePaths::priceAt(Date at, std::span<const PricePath::Sample> samples) {
  if (samples.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::size_t i = 0;
  while (i < samples.size() && samples[i].time < at) ++i;
  if (i == samples.size()) return samples.back().price;
  if (i == 0) return samples[0].price;
  const PricePath::Sample& p = samples[i - 1];
  const PricePath::Sample& n = samples[i];
  return p.price + (at - p.time) * (n.price - p.price) / (n.time - p.time);
}

double PricePaths::averagePrice(std::span<const Fill> fills) {
  if (fills.empty()) return std::numeric_limits<double>::quiet_NaN();
  double usd = 0;
  double qty = 0;
  for (const Fill& fill : fills) {
    usd += fill.usd;
    qty += fill.qty;
  }
  return usd / qty;
}

PricePath::Verdict PricePaths::verdict(std::span<const PricePath::Sample> samples, const RoundTrip& trip) {
  // 1. Only a closed trade with a hold and a cost has a path to judge.
  if (!trip.closedAt || !(*trip.closedAt - trip.openedAt > 0) || !(trip.costOfSold > 0))
    return PricePath::Verdict::unusable("not a closed trade");
  const Date open = trip.openedAt;
  const Date close = *trip.closedAt;
  const double hold = close - open;

  // 2. Priced samples.
  // Each list is given its room once: a review judges a path for every trade it prices.
  std::vector<PricePath::Sample> priced;
  priced.reserve(samples.size());
  for (const auto& sample : samples) {
    if (sample.price > 0) priced.push_back(sample);
  }
  if (priced.empty()) return PricePath::Verdict::unusable("not found");

  // 3. Samples strictly inside the hold.
  std::vector<PricePath::Sample> inner;
  inner.reserve(priced.size());
  for (const auto& sample : priced) {
    if (sample.time > open && sample.time < close) inner.push_back(sample);
  }
  if (inner.size() < kMinInnerSamples) return PricePath::Verdict::unusable(countText(inner.size(), hold));

  // 4. The open point, the inner samples and the close point.
  std::vector<Point> points;
  points.reserve(inner.size() + 2);
  points.push_back({open, priceAt(open, priced), priced.front().time <= open});
  for (const auto& sample : inner) points.push_back({sample.time, sample.price, true});
  points.push_back({close, priceAt(close, priced), priced.back().time >= close});

  // 5. The longest stretch without a price; two measured equal prices bound no gap.
  double largestGap = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point& a = points[i - 1];
    const Point& b = points[i];
    if (a.measured && b.measured && a.price == b.price) continue;
    largestGap = std::max(largestGap, b.time - a.time);
  }
  if (hold * kMaxGapShare < largestGap)
    return PricePath::Verdict::unusable(Fmt::duration(largestGap) + " without a price in " + Fmt::duration(hold));

  // 6. The market's move must agree with the fills within a log ratio of 0.2.
  const double pathReturn = points.back().price / points.front().price - 1;
  const double fillsReturn = averagePrice(fillsOf(trip, {Fill::Side::sell})) /
                                 averagePrice(fillsOf(trip, {Fill::Side::buy, Fill::Side::received})) -
                             1;
  const bool agree = fillsReturn > -1 && std::abs(std::log((1 + pathReturn) / (1 + fillsReturn))) <= kMaxLogRatio;
  if (!agree)
    return PricePath::Verdict::unusable("prices show " + Fmt::pct(pathReturn, true) + ", fills show " +
                                        Fmt::pct(fillsReturn, true));

  // 7. The path: the gap between the market's move and the trade's own result is spread
  // linearly over the hold, so it starts at 0 and ends exactly at the realised return.
  std::vector<PricePath::Sample> pathSamples;
  pathSamples.reserve(points.size());
  for (const Point& point : points) pathSamples.push_back({point.time, point.price});
  const double p0 = pathSamples.front().price;
  const double pN = pathSamples.back().price;
  const double realized = (trip.proceeds - trip.costOfSold) / trip.costOfSold;
  const double drift = (1 + realized) / (pN / p0) - 1;
  std::vector<double> returns;
  returns.reserve(pathSamples.size());
  for (const auto& sample : pathSamples)
    returns.push_back((sample.price / p0) * (1 + drift * (sample.time - open) / hold) - 1);
  returns.back() = realized;
  return PricePath::Verdict::usable(PricePath::fromSamples(std::move(pathSamples), std::move(returns)));
}

}  // namespace qx
