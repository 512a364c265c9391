#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/UInt128.h"
#include "Vault/FirewallKind.h"
#include "Vault/FirewallLimits.h"

namespace qx {

/// One vault as its chain showed it at one read. Never stored: every use reads it afresh.
struct FirewallState {
  /// One change queued behind the vault's delay.
  struct Pending {
    struct Policy {
      std::vector<std::uint8_t> hash;
      FirewallLimits limits;
      bool operator==(const Policy&) const = default;
    };

    FirewallKind kind = FirewallKind::policy;
    Date eta = 0;
    bool byOwner = false;
    std::optional<Policy> policy;
    std::string detail;  ///< the change's argument for display; empty for a policy change

    /// How long a change that came due still counts: 48 hours.
    static constexpr double window = 172800;
    Date expires() const { return eta + window; }

    bool operator==(const Pending&) const = default;
  };

  std::string owner;
  std::string keeper;
  std::vector<std::uint8_t> cosigner;  ///< 33 compressed bytes on Solana; X then Y on EVM
  std::vector<std::uint8_t> policyHash;
  FirewallLimits limits;
  double delay = 0;
  std::optional<Date> pausedUntil;
  UInt128 spentToday = 0;
  std::uint32_t buysToday = 0;
  std::optional<Date> lastBuyAt;
  std::uint64_t lastNonce = 0;
  std::int64_t openCount = 0;
  std::vector<Pending> pending;
  UInt128 cash = 0;
  std::optional<Date> chainTime;
  std::map<std::string, std::string> boughtPools;  ///< Solana: base58 mint → base58 pool

  bool paused(Date at) const { return pausedUntil && *pausedUntil > at; }
  /// The payload of the first queued policy change; later ones are never looked at.
  std::optional<Pending::Policy> queuedPolicy() const;
  bool keeperRevoked() const;
  bool cosignerRevoked() const;

  /// Decodes the Solana vault program's account; `rent` is the rent-exempt minimum of data
  /// of its length. None when the data runs short or a queued slot has an unknown tag.
  static std::optional<FirewallState> solana(std::span<const std::uint8_t> data, std::uint64_t lamports,
                                             std::uint64_t rent);

  /// Two reads that differ only in the chain's clock are the same state.
  bool operator==(const FirewallState& other) const;
};

}  // namespace qx
