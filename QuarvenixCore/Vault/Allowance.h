#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/AdoptedRule.h"
#include "Records/CashFlow.h"
#include "Records/RoundTrip.h"
#include "Records/Vault.h"

/// The allowance vault: pure operations on the `Vault` record of the trader's own multisig.
/// Nothing here reads a clock, a file or the network; the caller passes the time and the
/// calendar. (The namespace is not `Allowance`, which is the rule kind of `RuleSpec`.)
namespace qx::AllowanceVault {

/// How long a raise of the daily limit waits before it applies: 48 hours.
inline constexpr double raiseWait = 172'800;
/// The largest daily limit, USD.
inline constexpr double most = 10'000'000;
/// The smallest daily limit, USD.
inline constexpr double least = 1;
/// Amounts within this many USD of the limit count as the limit.
inline constexpr double tolerance = 1;

/// A record for a multisig and the trading wallet it pays, both addresses normalised for
/// the network's family; none when the family does not take an address, the kind does not
/// fit the family (a Safe lives on EVM, Squads on Solana), or the two are the same wallet.
std::optional<Vault> make(Vault::Kind kind, const std::string& address, const Network& network,
                          const std::string& trading);
/// A record read back (settings, phone sync) held to the same checks as `make`, with its
/// addresses normalised and its limit, limit date and raise kept; none when it fails them.
std::optional<Vault> checked(const Vault& stored);

/// Whether `usd` can be a daily limit: finite, from 1 to 10,000,000.
bool takes(double usd);

/// A suggested daily limit.
struct Plan {
  double perDay{};
  /// The float: what the size cap and the open-position limit let stand in open
  /// positions, the money to keep in the trading wallet.
  std::optional<double> floatUSD{};
  /// `perDay` is an adopted daily stop rather than the typical losing day.
  bool fromRule{};
  bool operator==(const Plan&) const = default;
};

/// The smallest adopted daily stop, else the trader's typical losing day; none when
/// neither gives an amount above 0.
std::optional<Plan> plan(const std::vector<AdoptedRule>& adopted, const std::vector<RoundTrip>& trips,
                         const Calendar& calendar);

/// The record with a waiting raise applied once its wait is over; the limit then counts
/// from the end of the wait, not from `now`.
Vault due(const Vault& vault, Date now);
/// The record after the trader asks for `usd` a day: a cut applies at once, a raise waits;
/// an amount `takes` refuses changes nothing but a due raise.
Vault set(const Vault& vault, double usd, Date now);

/// The allowance read on chain against the record.
struct Check {
  enum class Case { otherPeriod, lower, raised, none, matches };
  Case kind{Case::none};
  /// The amount read on chain, USD per period; 0 for `none` and `matches`.
  double amount{};
  bool operator==(const Check&) const = default;
};

/// Compares `onChain` (USD per reset period; `daily` when that period is one day) with the
/// record's limit, a due raise counted as applied.
Check check(std::optional<double> onChain, bool daily, const Vault& vault, Date now);

/// The money that came into the trading wallet from the vault, day by day.
struct TopUps {
  struct Day {
    /// The start of the calendar day.
    Date day{};
    double usd{};
    long long transfers{};
    bool operator==(const Day&) const = default;
  };
  /// Newest day first.
  std::vector<Day> days{};
  double today{};
  /// The days above the limit, in the order of `days`.
  std::vector<Day> over{};
  bool operator==(const TopUps&) const = default;
};

/// The deposits from the vault's address on its family up to `now`, grouped by day, with
/// the days after the current limit took effect that drew more than `perDay` (plus the
/// tolerance).
TopUps topUps(const std::vector<CashFlow>& flows, const Vault& vault, std::optional<double> perDay,
              const Calendar& calendar, Date now);

}  // namespace qx::AllowanceVault
