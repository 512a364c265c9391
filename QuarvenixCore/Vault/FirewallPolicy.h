#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Records/AdoptedRule.h"
#include "Vault/FirewallLimits.h"
#include "Vault/VaultNetwork.h"

namespace qx::FirewallPolicy {

/// The policy in dollars that the adopted rules ask of a vault.
struct Numbers {
  double perBuy = 0;
  double perDay = 0;
  std::uint32_t buysPerDay = 0;
  std::uint32_t open = 0;
  std::optional<std::string> perBuyRule;  ///< the rule that set `perBuy`; absent: the built-in number
  std::optional<std::string> perDayRule;  ///< the allowance rule that bounds `perDay`
  std::optional<std::string> openRule;    ///< the open-positions rule that set `open`
  bool operator==(const Numbers&) const = default;
};

inline constexpr double perBuyWithoutRule = 100;
inline constexpr std::uint32_t buysPerDay = 20;
inline constexpr std::uint32_t openWithoutRule = 10;
inline constexpr std::uint16_t exitSlipBps = 1500;
inline constexpr std::uint32_t solanaOpen = 16;
inline constexpr double longestPause = 604800;
inline constexpr UInt128 repriceBandBps = 500;

/// What a vault's chain means for its policy: whose rules apply, the coin's decimals, the
/// cap on open tokens.
struct ChainParameters {
  Network ruleNetwork;
  int decimals = 0;
  std::uint32_t openCap = 0;
};
ChainParameters parameters(const VaultNetwork::Chain& chain);

/// The rules, in order, on that network or on all, and under no experiment.
std::vector<AdoptedRule> applicable(const std::vector<AdoptedRule>& rules, const Network& ruleNetwork);

/// The dollar policy of the rules that apply: the smallest offer of each wins, the earliest
/// rule keeping its name on a tie; the built-in numbers where no rule speaks.
Numbers numbers(const std::vector<AdoptedRule>& rules, const Network& ruleNetwork);

/// The limits in base units at a price (USD per whole coin). None when the price is not
/// above zero, and when an amount comes out negative, not finite or at 2^128 or more, which
/// no limit can hold.
std::optional<FirewallLimits> limits(const Numbers& numbers, double price, int decimals, std::uint32_t maxOpen);

}  // namespace qx::FirewallPolicy
