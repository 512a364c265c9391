#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/ManualStop.h"
#include "Records/RoundTrip.h"
#include "Records/TokenFacts.h"
#include "Records/TradePlan.h"
#include "Unwind/UnwindRecords.h"
#include "VaultHand/FirewallHand.h"

/// The exit lines of vault positions: how a new position's lines are derived, how a reading
/// is judged against them, the trader's words for them, and the three chain operations that
/// arm, read and sell a position through the vault's hand.
namespace qx::Unwind {

inline constexpr double poolDrop = 0.3;
inline constexpr double holdersSold = 0.2;
/// Seconds between a trip and the sale in which the trader may veto it.
inline constexpr double countdown = 15;
inline constexpr std::uint16_t slipBps = 300;
inline constexpr int tries = 3;
/// The most armed positions the unwind book keeps.
inline constexpr std::size_t most = 10;
/// The failure of an exit that found nothing to sell; the book disarms the position on it.
inline constexpr const char* noneHeld = "the vault holds none";
/// The failure of an exit from a vault of the earlier EVM contract, whose keeper's sales a
/// price moved for a block could rig: the watch sends none.
inline constexpr const char* earlierContract =
    "the vault's contract is an earlier one, whose sales can be rigged: sell from the owner's wallet or take the tokens "
    "out after the delay, and make a new vault";

/// The lines every armed position gets after its derived ones: pool cash, largest
/// holders, creator.
const std::vector<UnwindGuard>& always();

/// The lines of a new position: the thesis stamp's line first, then one line per followed
/// exit rule that applies to the token now (in rule order), then `always()`.
std::vector<UnwindGuard> guards(const std::vector<AdoptedRule>& rules, const TokenFacts& token,
                                const std::vector<RoundTrip>& trips, const std::optional<ManualStop>& manual,
                                const std::optional<TradePlan>& stamp, const Calendar& calendar, Date now);

/// Judges one reading: raises the peak, re-bases the entry's pool on a venue move, and
/// gives the first line in list order that the reading crosses. A comparison with a value
/// that is no number never trips, and neither does a target while the entry price is not
/// above 0.
std::optional<UnwindGuard> trip(ArmedPosition& position, const UnwindReading& reading);

/// The unwind line of a guard ("Stop at −30%").
std::string text(const UnwindGuard& guard);
/// Why the vault sells, a fragment starting in lower case ("price is −25% from your entry").
std::string reason(const UnwindGuard& guard, const ArmedPosition& position, const UnwindReading& reading);

// The chain.

/// The mint of a position's token and, for a Raydium CPMM position only, its pool; throws
/// FirewallFailure::noPool for a token that is no 32-byte base58 key.
FirewallSolana::Market market(const ArmedPosition& position, const FirewallSolanaClient& client);

/// A fresh buy as an armed position, with its entry reading; the holders and creator lines
/// are kept only when the entry has such a figure above 0. Throws the reading's failure.
ArmedPosition arm(const FirewallHand& hand, const std::string& token, const std::optional<std::string>& symbol,
                  const std::optional<std::string>& pool, Attestation::Venue venue, const std::vector<UnwindGuard>& guards,
                  Date now);

/// One reading of the position's market; with `holders` (Solana only) also the largest
/// holders and the creator. On EVM the market is the token's factory pool that gives the most
/// for the vault's holding, where a sale would go, chosen afresh on a reading with `holders`
/// (the watch's full readings and the entry's) and kept until the next: a pool that took the
/// buy and was emptied since, or one held at a price with nothing behind it, is not read.
/// Throws FirewallFailure (noPool for an address that does not decode) or the client's failure.
UnwindReading read(const ArmedPosition& position, const FirewallHand& hand, bool holders, Date now);

/// Solana: the keeper's reading of the position's market into the vault (a mark), one of those
/// the keeper's exits are valued by, unless this watch read the chain's current minute already
/// (`lastMinute`, which it moves on to the minute read). The watch asks every few seconds, so
/// that the vault's floor stands on the app's own readings in every minute, whoever else reads
/// the market then. Nothing on EVM. Whether a reading landed; never throws.
bool keepWatch(const ArmedPosition& position, const FirewallHand& hand, std::optional<std::int64_t>& lastMinute);

/// Sells everything the vault holds of the token, in up to `tries` attempts, never below the
/// vault's reference of the holding less `slipBps`. On EVM an attempt first marks the token
/// when no mark of the keeper serves, and waits (on the client's sleeper, by the chain's
/// clock) until the mark is `ExitWindow::seconds` old; the sale then goes through the pool the
/// reference comes from. On Solana it waits until the vault's floor admits the sale, whose
/// minimum is never under that floor. Never throws: the result says what happened. Sales of
/// one vault run one at a time, so each counts only its own proceeds (the waits do not hold
/// the others); a sale that was sent but not seen landed is looked for again before the next
/// attempt.
UnwindResult exit(const ArmedPosition& position, const FirewallHand& hand, const UnwindGuard& tripped,
                  const UnwindReading& reading, std::uint16_t slipBps, int tries, const Clock& clock = Clock::system());

}  // namespace qx::Unwind
