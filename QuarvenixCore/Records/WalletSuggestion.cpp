/*
 * Folds a suggestion's address, networks and four figures into one seed, covering the same fields
 * that equality compares.
 */
#include "Records/WalletSuggestion.h"

#include <functional>
#include <string>

#include "Records/CashFlow.h"

std::size_t std::hash<qx::WalletSuggestion>::operator()(const qx::WalletSuggestion& suggestion) const noexcept {
  std::size_t seed = std::hash<std::string>{}(suggestion.address);
  const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  // The mix depends on order, as vector equality does: the same networks in another order compare
  // unequal.
  for (const qx::Network& network : suggestion.networks) mix(network.idHash());
  mix(std::hash<std::int64_t>{}(suggestion.positions));
  mix(qx::hashDouble(suggestion.usd));
  mix(std::hash<std::int64_t>{}(suggestion.transfers));
  mix(qx::hashDouble(suggestion.cashUSD));
  return seed;
}
