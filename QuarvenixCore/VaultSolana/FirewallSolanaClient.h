#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Http.h"
#include "Foundation/UInt128.h"
#include "Records/SolanaKey.h"
#include "Vault/FirewallRPC.h"
#include "Vault/FirewallState.h"
#include "Vault/FirewallVault.h"
#include "VaultSolana/FirewallSolana.h"

namespace qx {

/// The client of one Solana vault over its node: a plain value that keeps nothing between
/// calls. Every read takes 20 seconds at most and passes on the node's failures.
struct FirewallSolanaClient {
  FirewallVault vault;
  FirewallRPC rpc;

  FirewallSolanaClient(FirewallVault vault, std::shared_ptr<const HttpClient> session);

  static constexpr double timeout = 20;
  /// The Clock sysvar.
  static const SolanaKey& clock();

  struct AccountInfo {
    std::vector<std::uint8_t> data;
    std::uint64_t lamports = 0;
    SolanaKey owner;
    bool operator==(const AccountInfo&) const = default;
  };

  /// The network behind a node URL: devnet on any host, any other cluster only on this
  /// machine and never the main one. Throws FirewallFailure: node("no genesis hash"),
  /// networkNotAllowed.
  static VaultNetwork network(const std::string& url, std::shared_ptr<const HttpClient> session);

  /// None when the account does not exist or the reply lacks its data, lamports or owner.
  std::optional<AccountInfo> accountInfo(const SolanaKey& key) const;
  /// A token account's amount; 0 when it is missing or shorter than a token account.
  std::uint64_t tokenAmount(const SolanaKey& account) const;
  /// Lamports at the confirmed commitment; 0 when the reply has no numeric value.
  std::uint64_t balance(const SolanaKey& key) const;
  /// The vault's tokens of the market's mint.
  std::uint64_t held(const FirewallSolana::Market& market) const;
  /// The rent-exempt minimum of an account of that size. Throws FirewallFailure::node("no rent").
  std::uint64_t rentMinimum(std::uint64_t size) const;

  /// The vault's state with the chain's clock. Throws FirewallFailure::failed: "no vault at "
  /// and the address (also for an address that is no key), "unreadable vault".
  FirewallState state() const;

  /// A market's pool cash in lamports: a curve's real SOL reserve, a PumpSwap pool's wrapped-SOL
  /// account; the fallback for any other venue. Throws FirewallFailure::noPool for a curve
  /// that is missing or short.
  UInt128 marketExtraRead(Attestation::Venue venue, const SolanaKey& pool, const std::vector<SolanaKey>& extra,
                          UInt128 fallback) const;

  /// The vault account's key; throws FirewallFailure::failed("no vault at " + address) when the
  /// stored address is no 32-byte key.
  SolanaKey vaultKey() const;
  SolanaKey purse() const { return FirewallSolana::purse(vaultKey()); }
};

}  // namespace qx
