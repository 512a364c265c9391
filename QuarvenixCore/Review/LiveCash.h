#pragma once

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "DataSources/DataSources.h"
#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Sources/Movement.h"

namespace qx::LiveCash {

/// What one wallet holds now on one network, in whole units: always the native coin (maybe
/// 0), and the stablecoins that were read.
using Held = std::map<AssetID, double>;

/// The native coin and stablecoins the wallet holds now, read live through the data
/// sources' own EVM and Solana readers (never the stand-in). `movements` are the pair's
/// kept movements: on EVM networks they name the stablecoins worth asking for, since the
/// explorer cannot list a wallet's tokens. None for Hyperliquid and the venues (nothing is
/// asked), and none when any request fails or is cancelled: a partial balance would read as
/// a withdrawal to the capital flows. Never throws; requests go one after another.
std::optional<Held> read(const DataSources& sources, const std::string& address, const Network& network,
                         const std::vector<Movement>& movements, std::stop_token stop = {});

}  // namespace qx::LiveCash
