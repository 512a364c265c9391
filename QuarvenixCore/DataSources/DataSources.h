#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Solana/SolanaSource.h"
#include "Sources/EVMSource.h"
#include "Venues/HyperliquidSource.h"
#include "Venues/ImportSource.h"

namespace qx {

/// One reader per network family and an optional stand-in that answers for every network
/// (the sample trader's made-up reader). A value: copy it freely.
struct DataSources {
  EVMSource evm;
  SolanaSource solana;
  HyperliquidSource hyperliquid;
  ImportSource imports;
  /// When set, the source of every network.
  std::shared_ptr<const ChainSource> standIn;

  DataSources(EVMSource evm, SolanaSource solana = {}, HyperliquidSource hyperliquid = HyperliquidSource(), ImportSource imports = {});

  /// The reader that serves the network: the stand-in when set, else by family.
  const ChainSource& source(const Network& network) const;
  SourceStatus status(const Network& network) const;
  /// Whether the address was ever used on the network, where a reader can tell (EVM and
  /// Hyperliquid); the stand-in is not asked. Never throws.
  std::optional<bool> hasActivity(const std::string& wallet, const Network& network, std::stop_token stop = {}) const;
};

}  // namespace qx
