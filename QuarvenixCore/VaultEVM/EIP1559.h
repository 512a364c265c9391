#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "VaultEVM/RLP.h"

namespace qx {

/// One unsigned type-2 EVM transaction, the only kind the vault sends.
struct EIP1559 {
  std::uint64_t chainId = 0;
  std::uint64_t nonce = 0;
  std::uint64_t maxPriorityFee = 0;  ///< wei per gas
  std::uint64_t maxFee = 0;          ///< wei per gas
  std::uint64_t gas = 0;
  std::optional<std::array<std::uint8_t, 20>> to;  ///< none creates a contract
  std::uint64_t value = 0;                          ///< wei
  std::vector<std::uint8_t> data;

  /// Keccak-256 of 0x02 and the nine fields: what the keeper signs.
  std::array<std::uint8_t, 32> signingHash() const;

  /// 0x02, then the nine fields with the signature's parity, r and s (as minimal integers).
  std::vector<std::uint8_t> signedBytes(std::uint8_t yParity, std::span<const std::uint8_t> r,
                                    std::span<const std::uint8_t> s) const;

  bool operator==(const EIP1559&) const = default;

 private:
  RLP::List fields() const;
};

}  // namespace qx
