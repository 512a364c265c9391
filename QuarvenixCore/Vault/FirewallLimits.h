#pragma once

#include <cstdint>
#include <vector>

#include "Foundation/UInt128.h"

namespace qx {

/// The six limits a trading vault enforces on chain. Amounts are base units of the
/// network's coin (wei or lamports).
struct FirewallLimits {
  UInt128 perBuy = 0;             ///< tighter when lower
  UInt128 perDay = 0;             ///< tighter when lower
  std::uint32_t buysPerDay = 0;   ///< tighter when lower
  std::uint32_t gap = 0;          ///< least spacing between buys; tighter when higher
  std::uint32_t open = 0;         ///< tighter when lower
  std::uint16_t exitSlipBps = 0;  ///< tighter when lower

  /// The tighter value of each field.
  FirewallLimits meet(const FirewallLimits& other) const;
  /// Whether every field is at least as tight as the other's.
  bool noLooserThan(const FirewallLimits& other) const;

  /// The ABI form of the static tuple (uint128,uint128,uint32,uint32,uint32,uint16): 192 bytes.
  std::vector<std::uint8_t> abiWords() const;
  /// The Solana program's form: 30 bytes little-endian, amounts saturated to 64 bits.
  std::vector<std::uint8_t> solanaBytes() const;

  bool operator==(const FirewallLimits&) const = default;
};

}  // namespace qx
