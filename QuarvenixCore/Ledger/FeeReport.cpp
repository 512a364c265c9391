/*
 * Sums the scored trips' costs in one pass at construction and keeps copies of the trips whose
 * gain the fees used up; the share is worked out from those sums on request.
 */
#include "Ledger/FeeReport.h"

#include <algorithm>

#include "Foundation/Stats.h"

namespace qx {

FeeReport::FeeReport(const std::vector<RoundTrip>& trips) {
  std::vector<double> eatenCosts;
  for (const auto& trip : trips) {
    if (!trip.isScored()) continue;
    bill += trip.bill();
    ++trades;
    invested += trip.costOfSold;
    const double gain = trip.proceeds - trip.costOfSold;
    // A gain of 3 with fees of 5 counts; a loss does not.
    if (gain > 0 && gain <= trip.feeUSD) {
      eaten.push_back(trip);
      eatenCosts.push_back(trip.costOfSold);
    }
    const bool hasImpact = std::any_of(trip.fills.begin(), trip.fills.end(),
                                       [](const Fill& fill) { return fill.bill && fill.bill->impact; });
    if (hasImpact) ++measured;
  }
  eatenSize = Stats::quantileOne(eatenCosts, 0.5);
}

std::optional<double> FeeReport::share() const {
  if (!(invested > 0)) return std::nullopt;
  return bill.total() / invested;
}

}  // namespace qx
