#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/ManualStop.h"
#include "Records/RoundTrip.h"
#include "Seals/Seals.h"
#include "Vault/FirewallBooks.h"
#include "Vault/FirewallLimits.h"
#include "Vault/FirewallPolicy.h"
#include "Vault/FirewallState.h"
#include "Vault/VaultNetwork.h"

namespace qx::FirewallPolicy {

/// One change the vault hand sends to bring a vault in line with the rule book.
struct Step {
  /// Set these limits now; every field is at least as tight as before.
  struct Tighten {
    FirewallLimits limits;
    bool operator==(const Tighten&) const = default;
  };
  /// Queue this policy behind the vault's delay.
  struct Queue {
    std::vector<std::uint8_t> hash;
    FirewallLimits limits;
    bool operator==(const Queue&) const = default;
  };
  /// Stop buys until then.
  struct Pause {
    Date until = 0;
    bool operator==(const Pause&) const = default;
  };
  /// Execute the queued policy change that came due.
  struct RunQueued {
    bool operator==(const RunQueued&) const = default;
  };

  std::variant<Tighten, Queue, Pause, RunQueued> value;

  bool operator==(const Step&) const = default;
};

/// What a vault should carry.
struct Wanted {
  std::array<std::uint8_t, 32> hash{};
  FirewallLimits limits;
  Numbers numbers;
};

/// The policy the book asks of a vault on the network at a coin price; none when the price is
/// not above zero (the book is then not kept). Throws the error of `FirewallBooks::keep`, and
/// FirewallFailure::failed when a rule's amount is beyond what a limit can hold.
std::optional<Wanted> wanted(const Seals::RuleBook& book, const VaultNetwork& network, double price,
                             const FirewallBooks& books);

/// Until when buys should stop: the latest end of a manual stop that holds now and of the
/// stop kinds' standings that wait or stop, at most `longestPause` after now.
std::optional<Date> pause(const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                          const Network& ruleNetwork, const std::optional<ManualStop>& manual,
                          const Calendar& calendar, Date now);

/// Whether x is in line with y: the same counts, and each cap no more than 5 % below y's.
bool inRepriceBand(const FirewallLimits& x, const FirewallLimits& y);

/// The comparison of what a vault carries with what it should: tighten, queue, pause.
std::vector<Step> steps(const std::vector<std::uint8_t>& hash, const FirewallLimits& limits,
                        const std::optional<Date>& pausedUntil, const std::optional<FirewallState::Pending::Policy>& queued,
                        const std::vector<std::uint8_t>& wantedHash, const FirewallLimits& wanted,
                        const std::optional<Date>& pause);

/// The steps that bring one vault in line with the book: empty when the price is not above
/// zero. Throws as `wanted` does.
std::vector<Step> steps(const FirewallState& state, const Seals::RuleBook& book, const VaultNetwork& network,
                        double price, const FirewallBooks& books, const std::vector<RoundTrip>& trips,
                        const std::optional<ManualStop>& manual, Date now,
                        const Calendar& calendar = Calendar::current());

}  // namespace qx::FirewallPolicy
