/*
 * Translates between the app's network ids and Dune's chain names through one table, which both
 * lookups scan, so a new row serves both.
 */
#include "Regimes/Field.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qx::Field {
namespace {

// Network id → Dune chain name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kChains{{
    {"solana", "solana"},
    {"ethereum", "ethereum"},
    {"base", "base"},
    {"arbitrum", "arbitrum"},
    {"optimism", "optimism"},
    {"polygon", "polygon"},
    {"bsc", "bnb"},
    {"avalanche", "avalanche_c"},
}};

}  // namespace

std::optional<std::string> duneChain(const Network& network) {
  for (const auto& [id, chain] : kChains) {
    if (network.id() == id) return std::string(chain);
  }
  return std::nullopt;
}

bool isDuneChain(std::string_view chain) {
  // Compares Dune's names, not network ids: "bnb" matches, "bsc" doesn't.
  return std::any_of(kChains.begin(), kChains.end(), [&](const auto& entry) { return entry.second == chain; });
}

}  // namespace qx::Field
