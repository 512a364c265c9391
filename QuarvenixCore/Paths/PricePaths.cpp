#include "Paths/PricePaths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "Foundation/Fmt.h"

namespace qx {
namespace {

constexpr std::size_t kMinInnerSamples = 4;
constexpr double kMaxGapShare = 0.3333333333333333;
constexpr double kMaxLogRatio = 0.2;

/// `averagePrice` of the trip's fills of side `one` or `other`, in their order, with no
/// list of them made.
double averagePriceOf(const RoundTrip& trip, Fill::Side one, Fill::Side other) {
  double usd = 0;
  double qty = 0;
  bool any = false;
  for (const Fill& fill : trip.fills) {
    if (fill.side != one && fill.side != other) continue;
    usd += fill.usd;
    qty += fill.qty;
    any = true;
  }
  return any ? usd / qty : std::numeric_limits<double>::quiet_NaN();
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

  // 2. Priced samples: the samples themselves when every one has a price, as a source's
  // almost always do; else a list of those that have one.
  std::vector<PricePath::Sample> kept;
  std::span<const PricePath::Sample> priced = samples;
  if (!std::all_of(samples.begin(), samples.end(), [](const PricePath::Sample& sample) { return sample.price > 0; })) {
    kept.reserve(samples.size());
    for (const auto& sample : samples) {
      if (sample.price > 0) kept.push_back(sample);
    }
    priced = kept;
  }
  if (priced.empty()) return PricePath::Verdict::unusable("not found");

  // 3. Samples strictly inside the hold.
  const auto isInner = [&](const PricePath::Sample& sample) { return sample.time > open && sample.time < close; };
  const auto innerCount = static_cast<std::size_t>(std::count_if(priced.begin(), priced.end(), isInner));
  if (innerCount < kMinInnerSamples) return PricePath::Verdict::unusable(countText(innerCount, hold));

  // 4. The open point, the inner samples and the close point, in the path's own list: each
  // inner point was measured, the open and close points only where a sample reaches them
  // (else their price is carried over from the nearest sample).
  std::vector<PricePath::Sample> pathSamples;
  pathSamples.reserve(innerCount + 2);
  pathSamples.push_back({open, priceAt(open, priced)});
  for (const auto& sample : priced) {
    if (isInner(sample)) pathSamples.push_back(sample);
  }
  pathSamples.push_back({close, priceAt(close, priced)});
  const bool openMeasured = priced.front().time <= open;
  const bool closeMeasured = priced.back().time >= close;
  const std::size_t last = pathSamples.size() - 1;

  // 5. The longest stretch without a price; two measured equal prices bound no gap.
  double largestGap = 0;
  for (std::size_t i = 1; i <= last; ++i) {
    const PricePath::Sample& a = pathSamples[i - 1];
    const PricePath::Sample& b = pathSamples[i];
    const bool bothMeasured = (i - 1 != 0 || openMeasured) && (i != last || closeMeasured);
    if (bothMeasured && a.price == b.price) continue;
    largestGap = std::max(largestGap, b.time - a.time);
  }
  if (hold * kMaxGapShare < largestGap)
    return PricePath::Verdict::unusable(Fmt::duration(largestGap) + " without a price in " + Fmt::duration(hold));

  // 6. The market's move must agree with the fills within a log ratio of 0.2.
  const double pathReturn = pathSamples.back().price / pathSamples.front().price - 1;
  const double fillsReturn = averagePriceOf(trip, Fill::Side::sell, Fill::Side::sell) /
                                 averagePriceOf(trip, Fill::Side::buy, Fill::Side::received) -
                             1;
  const bool agree = fillsReturn > -1 && std::abs(std::log((1 + pathReturn) / (1 + fillsReturn))) <= kMaxLogRatio;
  if (!agree)
    return PricePath::Verdict::unusable("prices show " + Fmt::pct(pathReturn, true) + ", fills show " +
                                        Fmt::pct(fillsReturn, true));

  // 7. The path: the gap between the market's move and the trade's own result is spread
  // linearly over the hold, so it starts at 0 and ends exactly at the realised return.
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
