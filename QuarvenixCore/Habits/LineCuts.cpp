/*
 * Sorts trades into late and early for a fixed row of cuts, then picks the cut whose late trades
 * lose the most. The cuts hold positions rather than trades, and the choice uses those positions
 * to index the results, so places and results must describe the same trades in the same order.
 */
#include "Habits/LineCuts.h"

#include <array>

namespace qx::Checks {

std::vector<LineCut> lineCuts(std::span<const LinePlace> places) {
  static constexpr std::array<std::int64_t, 5> kCuts{3000, 1000, 300, 100, 50};
  std::vector<LineCut> cuts;
  cuts.reserve(kCuts.size());
  for (const std::int64_t cut : kCuts) {
    LineCut split{cut, {}, {}};
    for (std::size_t i = 0; i < places.size(); ++i) {
      // A lower bound that already reaches the cut is surely late, as the real place can only be
      // higher.
      if (places[i].count >= cut) {
        split.late.push_back(i);
      } else if (!places[i].atLeast) {
        split.early.push_back(i);
      }
    }
    cuts.push_back(std::move(split));
  }
  return cuts;
}

std::optional<LateLoss> bestLineCut(const std::vector<LineCut>& cuts, std::span<const double> results) {
  std::optional<LateLoss> best;
  for (const LineCut& cut : cuts) {
    if (cut.late.size() < 5 || cut.early.size() < 5) continue;
    double lateTotal = 0;
    for (const std::size_t i : cut.late) lateTotal += results[i];
    double earlyTotal = 0;
    for (const std::size_t i : cut.early) earlyTotal += results[i];
    if (!(lateTotal < 0)) continue;
    const double lateMean = lateTotal / static_cast<double>(cut.late.size());
    const double earlyMean = earlyTotal / static_cast<double>(cut.early.size());
    // Means are compared because the two sides can differ in size.
    if (!(earlyMean > lateMean)) continue;
    if (!best || lateTotal < best->lateTotal) best = LateLoss{cut.cut, lateTotal};
  }
  return best;
}

std::optional<LateLoss> lineThreshold(std::span<const LinePlace> places, std::span<const double> results) {
  return bestLineCut(lineCuts(places), results);
}

}  // namespace qx::Checks
