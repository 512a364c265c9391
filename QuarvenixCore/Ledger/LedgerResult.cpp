/*
 * Adds up, looks up and hashes per-network tallies. The total is summed from the map on each call
 * and never stored, so it cannot fall behind a changed entry.
 */
#include "Ledger/LedgerResult.h"

#include <functional>

namespace qx {

// A field added to Counts needs a line here too, or totals leave it at its default.
LedgerResult::Counts& LedgerResult::Counts::operator+=(const Counts& other) {
  swaps += other.swaps;
  cashConversions += other.cashConversions;
  complexTxs += other.complexTxs;
  unpricedSkipped += other.unpricedSkipped;
  orphanSells += other.orphanSells;
  feeUSD += other.feeUSD;
  bill += other.bill;
  return *this;
}

LedgerResult::Counts LedgerResult::total() const {
  Counts sum;
  for (const auto& [network, counts] : byNetwork) sum += counts;
  return sum;
}

// Looks up with find, so asking about a network without activity adds no entry.
LedgerResult::Counts LedgerResult::counts(const std::optional<Network>& network) const {
  if (!network) return total();
  auto found = byNetwork.find(*network);
  return found == byNetwork.end() ? Counts{} : found->second;
}

}  // namespace qx

std::size_t std::hash<qx::LedgerResult::Counts>::operator()(const qx::LedgerResult::Counts& counts) const noexcept {
  std::size_t seed = 0;
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  // Order counts in the mix: swapping two unequal tallies normally changes the hash.
  for (auto count : {counts.swaps, counts.cashConversions, counts.complexTxs, counts.unpricedSkipped, counts.orphanSells}) {
    mix(std::hash<std::int64_t>{}(count));
  }
  mix(std::hash<double>{}(counts.feeUSD));
  mix(std::hash<qx::Bill>{}(counts.bill));
  return seed;
}
