#pragma once

#include <optional>

#include "Foundation/AssetID.h"
#include "Records/OrderIntent.h"

namespace qx {

/// What a wallet's transaction request would do, read before the trader signs it: the gate
/// of the pre-trade check holds it against the followed rules. Built in memory for one
/// gate answer; never stored or sent.
struct GateRequest {
  std::optional<OrderIntent::Side> side{};
  /// The token bought or sold.
  std::optional<AssetID> asset{};
  /// Cash paid (buy) or received (sell), in whole units of `cashAsset`.
  std::optional<double> cash{};
  /// The network's own coin ("native") or a stablecoin.
  std::optional<AssetID> cashAsset{};
  /// `cash` in US dollars.
  std::optional<double> usd{};
  /// The slippage the swap instruction allows, as a fraction; Solana requests only.
  std::optional<double> slippage{};
  /// Solana: in SOL. EVM: the request's priority fee in gwei.
  std::optional<double> priorityFee{};
  /// Whether side, asset and cash come from a simulation rather than the instructions or
  /// call data.
  bool simulated{};

  /// Whether the side and the token could be told at all.
  bool isRead() const { return side.has_value() && asset.has_value(); }

  bool operator==(const GateRequest&) const = default;
};

}  // namespace qx
