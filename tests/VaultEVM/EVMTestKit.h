#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Keccak.h"
#include "Foundation/UInt128.h"
#include "VaultEVM/FirewallEVMSigner.h"

namespace qx::test {

/// The 4-byte selector of a signature as "0x" and 8 hex digits.
inline std::string selectorHex(const std::string& signature) { return Keccak::hexOfText(signature).substr(0, 10); }

/// A 32-byte word as 64 lower-case hex digits, no prefix.
inline std::string wordHex(UInt128 value) {
  std::string digits;
  for (int i = 0; i < 32; ++i) {
    digits.insert(0, 1, "0123456789abcdef"[static_cast<int>(value & 0xF)]);
    value >>= 4;
  }
  return std::string(32, '0') + digits;
}

/// A signer that records what it is given and answers with the transaction's nonce as bytes.
class RecordingSigner final : public FirewallEVMSigner {
 public:
  std::array<std::uint8_t, 20> address() const override {
    std::array<std::uint8_t, 20> out{};
    out[19] = 0x4b;
    return out;
  }
  std::vector<std::uint8_t> sign(const EIP1559& transaction) const override {
    std::lock_guard lock(mutex_);
    signed_.push_back(transaction);
    return {0x02, static_cast<std::uint8_t>(transaction.nonce)};
  }
  std::vector<EIP1559> signedTransactions() const {
    std::lock_guard lock(mutex_);
    return signed_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<EIP1559> signed_;
};

}  // namespace qx::test
