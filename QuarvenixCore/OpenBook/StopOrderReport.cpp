/*
 * Splits losing Solana trips by whether an order on the same token was placed while they were
 * open, and words the comparison for the trader. make groups order times by asset, sorts the trips
 * into two lists, sums up each through sideOf and bootstraps the gap between their means. The size
 * check has to come before sideOf, which cannot take an empty list. insight reads only the stored
 * figures, so it can run at any time on a finished report.
 */
#include "OpenBook/StopOrderReport.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

// Needs at least one trip, since the average divides by the count and the minimum is dereferenced.
// Results of -10, -20 and -60 give a median of -20, an average of -30 and a worst of -60, the
// smallest number being the largest loss.
StopOrderReport::Side sideOf(const std::vector<const RoundTrip*>& trips) {
  std::vector<double> results;
  std::vector<double> troughs;
  for (const RoundTrip* trip : trips) {
    results.push_back(trip->realizedPnL());
    // A trip without a path still counts as a trade but adds no trough, so medianLow may rest on
    // fewer trips than the other figures.
    if (const PricePath* path = trip->path.get()) troughs.push_back(path->trough);
  }
  StopOrderReport::Side side;
  side.trades = static_cast<std::int64_t>(results.size());
  side.medianLoss = Stats::quantileOne(results, 0.5).value_or(0);
  side.averageLoss = std::accumulate(results.begin(), results.end(), 0.0) / static_cast<double>(results.size());
  side.worstLoss = *std::min_element(results.begin(), results.end());
  side.medianLow = Stats::quantileOne(troughs, 0.5);
  return side;
}

}  // namespace

std::optional<StopOrderReport> StopOrderReport::make(const std::vector<RoundTrip>& trips,
                                                     const std::vector<OrderFills::Order>& orders) {
  // 1.
  const std::string solana = Network::solana().id();
  std::map<AssetID, std::vector<Date>> placed;
  for (const auto& order : orders) {
    if (order.asset.network.id() == solana) placed[order.asset].push_back(order.placedAt);
  }
  // 2-3.
  std::vector<const RoundTrip*> with;
  std::vector<const RoundTrip*> without;
  for (const RoundTrip& trip : trips) {
    // The negated comparison drops break-even trips and results that are not a number as well as
    // gains. A trip that passes must have a close, because closedAt is dereferenced below.
    if (!trip.isScored() || trip.asset.network.id() != solana || !(trip.realizedPnL() < 0)) continue;
    const auto times = placed.find(trip.asset);
    // One order can mark several trips if it falls within each of their holds. For a trip open
    // from 10:00 to 11:00, an order at 11:00 counts and one at 11:01 does not.
    const bool ordered = times != placed.end() && std::any_of(times->second.begin(), times->second.end(), [&](Date at) {
                           return at >= trip.openedAt && at <= *trip.closedAt;
                         });
    (ordered ? with : without).push_back(&trip);
  }
  // 4.
  if (static_cast<std::int64_t>(with.size()) < minLosers || static_cast<std::int64_t>(without.size()) < minLosers) {
    return std::nullopt;
  }
  // 5-6.
  StopOrderReport report;
  report.with = sideOf(with);
  report.without = sideOf(without);
  std::vector<double> a;
  std::vector<double> b;
  for (const RoundTrip* trip : with) a.push_back(trip->realizedPnL());
  for (const RoundTrip* trip : without) b.push_back(trip->realizedPnL());
  // The order of the arguments sets the sign that insight reads: a mean of -20 with an order
  // against -50 without is +30, a smaller loss. The seed comes from a fixed text, not from the
  // clock.
  report.difference = Stats::bootstrapMeanDifference(a, b, draws, Stats::seed("stoporders"), level);
  return report;
}

Insight StopOrderReport::insight() const {
  std::vector<std::string> lines;
  // Results are stored negative and negated here, so a median of -25 reads as a loss of 25.
  lines.push_back(Inflection::inflected(
      "With a sell order: ^[%lld losing trade](inflect: true), %@ median loss, %@ average loss, %@ max loss.",
      {with.trades, Fmt::usd(-with.medianLoss), Fmt::usd(-with.averageLoss), Fmt::usd(-with.worstLoss)}));
  lines.push_back(Inflection::inflected(
      "Without a sell order: ^[%lld losing trade](inflect: true), %@ median loss, %@ average loss, %@ max loss.",
      {without.trades, Fmt::usd(-without.medianLoss), Fmt::usd(-without.averageLoss), Fmt::usd(-without.worstLoss)}));
  if (with.medianLow && without.medianLow) {
    lines.push_back(L10n("Median low was %@ below entry with an order, vs. %@ without.",
                         {Fmt::pct(-*with.medianLow), Fmt::pct(-*without.medianLow)}));
  }
  if (difference) {
    const std::string low = Fmt::signedUSD(difference->low);
    const std::string high = Fmt::signedUSD(difference->high);
    // A side is named only when the whole range lies on one side of zero. A range of 3 to 12 says
    // smaller, while -5 to 12, or one that ends exactly at 0, says the difference isn't clear.
    if (difference->low > 0) {
      lines.push_back(L10n("Losses with an order were smaller (range: %@ to %@ per trade).", {low, high}));
    } else if (difference->high < 0) {
      lines.push_back(L10n("Losses with an order were larger (range: %@ to %@ per trade).", {low, high}));
    } else {
      lines.push_back(L10n("The difference isn't clear. Range is %@ to %@ per trade.", {low, high}));
    }
  }

  Insight insight;
  insight.id = "stoporders";
  insight.kind = Insight::Kind::note;
  insight.title = L10n("Losing trades with vs. without a sell order");
  for (const auto& line : lines) insight.detail += (insight.detail.empty() ? "" : " ") + line;
  return insight;
}

}  // namespace qx
