#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "VaultEVM/EIP1559.h"

namespace qx {

/// A key that signs EVM vault transactions without the vault code seeing its bytes.
class FirewallEVMSigner {
 public:
  virtual ~FirewallEVMSigner() = default;
  /// The signer's 20-byte address.
  virtual std::array<std::uint8_t, 20> address() const = 0;
  /// The signed bytes of the transaction; throws when the key cannot sign.
  virtual std::vector<std::uint8_t> sign(const EIP1559& transaction) const = 0;
};

}  // namespace qx
