#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace qx {

/// The kind of a change a vault holds queued behind its delay; the raw value is the kind
/// number the vault contract's calls carry and the slot of the change in a Solana vault.
enum class FirewallKind : std::uint8_t { policy = 0, cosigner = 1, keeper = 2, delay = 3, withdraw = 4, unpause = 5 };

inline constexpr std::array<FirewallKind, 6> kAllFirewallKinds{FirewallKind::policy,   FirewallKind::cosigner,
                                                               FirewallKind::keeper,   FirewallKind::delay,
                                                               FirewallKind::withdraw, FirewallKind::unpause};

/// The kind of a raw value; none for 6 and above.
inline std::optional<FirewallKind> firewallKind(std::uint8_t raw) {
  if (raw >= kAllFirewallKinds.size()) return std::nullopt;
  return static_cast<FirewallKind>(raw);
}

inline std::uint8_t rawValue(FirewallKind kind) { return static_cast<std::uint8_t>(kind); }

}  // namespace qx
