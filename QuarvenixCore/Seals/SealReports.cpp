/*
 * Splits the scored trips into those made under a sealed plan and the rest, and compares their
 * results. Plan seals are indexed by ref first, the plans are filtered through that index, and
 * only the survivors are attached to trips, so a scored trip missing from the attachment counts as
 * unsealed.
 */
#include "Seals/SealReports.h"

#include <map>
#include <string>

#include "Foundation/Stats.h"
#include "Trades/Plans.h"

namespace qx::SealReports {

std::optional<SealReport> make(const std::vector<RoundTrip>& trips, const std::vector<TradePlan>& plans,
                               const std::vector<Seal>& seals, const Calendar& calendar, Date now) {
  // The first plan seal of each reference; rule-book seals say nothing about plans.
  std::map<std::string, const Seal*> sealOf;
  for (const auto& seal : seals) {
    if (seal.kind == Seal::Kind::plan) sealOf.try_emplace(seal.ref, &seal);
  }
  std::vector<TradePlan> sealedPlans;
  for (const auto& plan : plans) {
    if (sealOf.contains(plan.id.text())) sealedPlans.push_back(plan);
  }
  // Unsealed plans are dropped before attaching, so they cannot take a trip, and each plan handed
  // over has an entry in sealOf, which the lookup with at below relies on.
  const auto planOf = Plans::attach(sealedPlans, trips);

  SealReport report;
  std::vector<double> sealedResults;
  std::vector<double> otherResults;
  for (const auto& trip : trips) {
    if (!trip.isScored()) continue;
    const std::string id = trip.id();
    const auto found = planOf.find(id);
    if (found == planOf.end()) {
      report.none.push_back(id);
      otherResults.push_back(trip.realizedPnL());
      report.nonePnL += trip.realizedPnL();
      continue;
    }
    report.sealed.push_back(id);
    sealedResults.push_back(trip.realizedPnL());
    report.sealedPnL += trip.realizedPnL();
    for (const auto& line : Plans::report(found->second, trip, calendar, now)) {
      ++report.parts;
      if (line.kept) ++report.kept;
    }
    if (sealOf.at(found->second.id.text())->state.kind == Seal::State::Kind::anchored) ++report.anchored;
  }
  if (report.sealed.empty()) return std::nullopt;

  if (sealedResults.size() >= minimumPerSide && otherResults.size() >= minimumPerSide) {
    if (const auto range =
            Stats::bootstrapMeanDifference(sealedResults, otherResults, draws, Stats::seed(seedKey), level)) {
      // Both sizes are at least minimumPerSide here, so neither division meets zero. With 600 over
      // 6 sealed trips and 250 over 5 others the gap is 100 - 50 = 50.
      const double value = report.sealedPnL / static_cast<double>(sealedResults.size()) -
                           report.nonePnL / static_cast<double>(otherResults.size());
      report.gap = Estimate(value, range->low, range->high, 0, false);
    }
  }
  return report;
}

}  // namespace qx::SealReports
