/*
 * Picks the counted trips that carry a path, then splits them by realized result and takes medians
 * of each group's path figures. The picked pointers refer into the caller's vector, so nothing may
 * change it during the run.
 */
#include "Paths/TripExcursions.h"

#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {

constexpr std::size_t kMinTradesWithPath = 5;

std::optional<double> median(const std::vector<double>& values) { return Stats::quantileOne(values, 0.5); }

}  // namespace

std::optional<Excursions> TripExcursions::run(const std::vector<RoundTrip>& trips, const std::optional<Network>& network) {
  Excursions result;
  result.network = network;

  std::vector<const RoundTrip*> withPath;
  for (const RoundTrip& trip : trips) {
    if (!trip.isScored()) continue;
    if (network && trip.asset.network != *network) continue;
    // Counted before the path check, so `of` also includes trips without a path.
    ++result.of;
    if (trip.path) withPath.push_back(&trip);
  }
  result.trades = static_cast<std::int64_t>(withPath.size());
  if (withPath.size() < kMinTradesWithPath) return std::nullopt;

  std::vector<double> winnerPeaks, winnerKept, winnerLows, loserLows, loserCloses;
  for (const RoundTrip* trip : withPath) {
    const PricePath& path = *trip->path;
    const double last = path.returns.empty() ? 0.0 : path.returns.back();
    const double realized = trip->realizedPnL();
    const bool won = realized > 0;
    if (won) {
      ++result.winners;
      winnerPeaks.push_back(path.peak);
      // The share of the peak still held at the last return: a peak of 0.4 and a last return of
      // 0.1 give 0.25. A peak of zero or below has no such share.
      if (path.peak > 0) winnerKept.push_back(last / path.peak);
      winnerLows.push_back(path.trough);
    } else if (realized <= 0) {  // a result that is not a number is neither
      ++result.losers;
      loserLows.push_back(path.trough);
      loserCloses.push_back(last);
      if (path.peak >= Excursions::upFirst) ++result.losersUpFirst;
    }
    // A trip whose result is not a number still gets a point, so points can outnumber winners plus
    // losers.
    result.points.push_back({trip->id(), path.trough, path.peak, won});
  }
  result.winnerPeak = median(winnerPeaks);
  result.winnerKept = median(winnerKept);
  result.winnerLow = median(winnerLows);
  result.loserLow = median(loserLows);
  result.loserClose = median(loserCloses);
  return result;
}

}  // namespace qx
