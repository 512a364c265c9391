#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/CompactText.h"
#include "Foundation/OptionalCompactText.h"
#include "Foundation/Date.h"

namespace qx {

/// One swap of a pool, with amounts signed from the pool's side: "in" is what went into the
/// pool, so a buy has a negative token amount and a positive cash amount.
struct PoolSwap {
  Date time{};                        ///< block time of the swap's transaction
  std::int64_t block{};               ///< EVM block number or Solana slot; 0 when unknown
  std::int64_t index{};               ///< EVM log index, or the Solana listing position
  // The texts are compact ones: a review's tapes hold hundreds of thousands of swaps, nearly
  // each with an id of its own, and the swaps of one wallet may share its text.
  CompactText txID{};                   ///< transaction hash or signature; empty when unknown
  OptionalCompactText trader{};         ///< the wallet that traded, when known
  double tokenIn{};                   ///< traded token into the pool; negative on a buy
  double cashIn{};                    ///< quote asset into the pool; positive on a buy
  double token{};                     ///< the pool's token reserve after the swap
  double cash{};                      ///< the pool's cash reserve after the swap

  /// Tokens left the pool. A swap that moved no tokens is no buy.
  bool isBuy() const { return tokenIn < 0; }

  bool operator==(const PoolSwap&) const = default;
};

// Coding: every key is required except "trader", which is left out when absent; a missing
// or mistyped key throws DecodingError. Dates take the form of the carrier's DateFormScope
// (the pool book's files count from 2001).
void to_json(nlohmann::json& json, const PoolSwap& swap);
void from_json(const nlohmann::json& json, PoolSwap& swap);

}  // namespace qx
