#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Date.h"
#include "Vault/FirewallKind.h"
#include "Vault/FirewallLimits.h"
#include "Vault/FirewallPolicySteps.h"
#include "Vault/FirewallState.h"
#include "Vault/FirewallVault.h"
#include "VaultEVM/FirewallEVMClient.h"
#include "VaultEVM/FirewallEVMSigner.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "VaultSolana/FirewallSolanaSigner.h"

namespace qx {

/// The acting side of one trading vault: its chain's client paired with this computer's
/// keeper signer, with one set of operations for both chains. A plain value: copies act on
/// the same vault with the same key, and nothing is kept between calls. Every failure is the
/// client's, passed on unchanged.
class FirewallHand {
 public:
  struct Solana {
    FirewallSolanaClient client;
    std::shared_ptr<const FirewallSolanaSigner> signer;
  };
  struct EVM {
    FirewallEVMClient client;
    std::shared_ptr<const FirewallEVMSigner> signer;
  };

  static FirewallHand solana(FirewallSolanaClient client, std::shared_ptr<const FirewallSolanaSigner> signer) {
    return FirewallHand(Solana{std::move(client), std::move(signer)});
  }
  static FirewallHand evm(FirewallEVMClient client, std::shared_ptr<const FirewallEVMSigner> signer) {
    return FirewallHand(EVM{std::move(client), std::move(signer)});
  }

  const Solana* asSolana() const { return std::get_if<Solana>(&value_); }
  const EVM* asEVM() const { return std::get_if<EVM>(&value_); }

  /// The record of the hand's client.
  const FirewallVault& vault() const;

  FirewallState state() const;
  /// Each returns the transaction id (EVM hash, Solana signature) once it landed.
  std::string tighten(const FirewallLimits& limits) const;
  /// Throws FirewallFailure::failed("unusable policy hash") without sending for a hash that
  /// is not 32 bytes.
  std::string queuePolicy(const std::vector<std::uint8_t>& hash, const FirewallLimits& limits) const;
  /// Throws FirewallFailure::failed("unusable date") without sending for a time outside the
  /// chain's seconds.
  std::string pause(Date until) const;
  /// On EVM only the kind goes on chain; on Solana a mint that is no 32-byte base58 key is
  /// passed as none.
  std::string execute(FirewallKind kind, const std::optional<std::string>& mint = std::nullopt) const;
  /// The steps one transaction each, in order; the first failure ends the run and is thrown
  /// (the steps sent before it stay in force on chain).
  std::vector<std::string> apply(const std::vector<FirewallPolicy::Step>& steps) const;

 private:
  explicit FirewallHand(std::variant<Solana, EVM> value) : value_(std::move(value)) {}
  std::variant<Solana, EVM> value_;
};

}  // namespace qx
