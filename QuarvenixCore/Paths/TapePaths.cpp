#include "Paths/TapePaths.h"

#include "Paths/PricePaths.h"

namespace qx::Ledger {

namespace {
/// How far around the hold the tape is read.
constexpr double kMargin = 300;
}  // namespace

void addTapePaths(std::vector<RoundTrip>& trips, const PriceTape& tape) {
  for (auto& trip : trips) {
    if (!trip.isScored() || trip.path || trip.asset.isNative()) continue;
    const auto samples = tape.samples(trip.asset, trip.openedAt - kMargin, *trip.closedAt + kMargin);
    auto verdict = PricePaths::verdict(samples, trip);
    if (const PricePath* path = verdict.path()) trip.path = *path;
  }
}

}  // namespace qx::Ledger
