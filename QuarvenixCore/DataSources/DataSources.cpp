#include "DataSources/DataSources.h"

namespace qx {

DataSources::DataSources(EVMSource evm, SolanaSource solana, HyperliquidSource hyperliquid, ImportSource imports)
    : evm(std::move(evm)), solana(std::move(solana)), hyperliquid(std::move(hyperliquid)), imports(std::move(imports)) {}

const ChainSource& DataSources::source(const Network& network) const {
  if (standIn) return *standIn;
  switch (network.family()) {
    case Network::Family::evm: return evm;
    case Network::Family::solana: return solana;
    case Network::Family::hyperliquid: return hyperliquid;
    case Network::Family::venue: return imports;
  }
  return imports;
}

SourceStatus DataSources::status(const Network& network) const { return source(network).status(network); }

std::optional<bool> DataSources::hasActivity(const std::string& wallet, const Network& network,
                                             std::stop_token stop) const {
  // A cancelled or failed read gives no answer here, so callers can't tell it from a family
  // without a check.
  try {
    switch (network.family()) {
      case Network::Family::evm: return evm.hasActivity(wallet, network, std::move(stop));
      case Network::Family::hyperliquid: return hyperliquid.hasActivity(wallet, network, std::move(stop));
      case Network::Family::solana:
      case Network::Family::venue: return std::nullopt;
    }
  } catch (...) {
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qx
