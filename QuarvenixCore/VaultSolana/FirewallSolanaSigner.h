#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Records/SolanaKey.h"

namespace qx {

/// A key that signs Solana vault transactions without the vault code seeing its bytes.
class FirewallSolanaSigner {
 public:
  virtual ~FirewallSolanaSigner() = default;
  virtual SolanaKey key() const = 0;
  /// The 64-byte signature of the message bytes; throws when the key cannot sign.
  virtual std::array<std::uint8_t, 64> sign(std::span<const std::uint8_t> message) const = 0;
};

/// An Ed25519 signing key held in memory (the Solana keeper's form), over OpenSSL.
class Ed25519Signer final : public FirewallSolanaSigner {
 public:
  /// The key of a 32-byte private seed; throws std::runtime_error when OpenSSL refuses it.
  explicit Ed25519Signer(std::span<const std::uint8_t, 32> seed);
  ~Ed25519Signer() override;
  Ed25519Signer(const Ed25519Signer&) = delete;
  Ed25519Signer& operator=(const Ed25519Signer&) = delete;

  SolanaKey key() const override { return key_; }
  std::array<std::uint8_t, 64> sign(std::span<const std::uint8_t> message) const override;

 private:
  struct Key;
  std::unique_ptr<Key> pkey_;
  SolanaKey key_;
};

}  // namespace qx
