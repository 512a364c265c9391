#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "Records/SolanaKey.h"
#include "Vault/Attestation.h"
#include "Vault/FirewallLimits.h"
#include "Vault/FirewallSolanaKeys.h"
#include "VaultSolana/SolanaInstruction.h"

/// The vault program's side of Solana: its accounts, its queued changes, the markets it
/// trades in, and one builder per instruction. Builders read nothing from the chain.
namespace qx::FirewallSolana {

const SolanaKey& raydiumCPMM();
/// The program under which the pump.fun and PumpSwap fee configurations are derived.
const SolanaKey& feeProgram();
/// The writable fee account of curve trades; its wrapped-SOL account goes into PumpSwap trades.
const SolanaKey& feeRecipient();

/// The size of the program's vault account, whose rent its creation locks.
inline constexpr std::uint64_t vaultSize = 5392;
/// The keeper's exits are valued at the highest of the vault's readings of the market over the
/// last `watchSeconds`, which must hold one in every `partSeconds`: a price has to stand that
/// long to lower an exit's floor.
inline constexpr std::int64_t watchSeconds = 600;
inline constexpr std::int64_t partSeconds = 60;
/// Where the vault account keeps what it saw of each held token's market (`FirewallSolanaClient::Watch`).
inline constexpr std::size_t watchAt = 1552;
inline constexpr std::size_t watchSize = 240;
inline constexpr std::size_t watchReadings = 11;

/// The first 8 bytes of SHA-256 of "global:" and the instruction's name.
std::array<std::uint8_t, 8> discriminator(std::string_view name);

// Every address and instruction below is of the vault program `program`, the deployment the
// vault belongs to (`programOf` its record).

SolanaKey vault(const SolanaKey& program, std::span<const std::uint8_t, 32> id);
SolanaKey purse(const SolanaKey& program, const SolanaKey& vault);
/// The 23 keys the vault's address lookup table holds, in the table's order.
std::vector<SolanaKey> fixedAccounts(const SolanaKey& program, const SolanaKey& vault);
/// The digest the co-signer signs; none when an amount does not fit 64 bits.
std::optional<std::array<std::uint8_t, 32>> digest(const SolanaKey& program, const Attestation& attestation,
                                                   const SolanaKey& vault, const SolanaKey& genesis);

/// A change queued behind the vault's delay; the slot is the `FirewallKind` of the case.
struct Change {
  struct Policy {
    std::array<std::uint8_t, 32> hash{};
    FirewallLimits limits;
    bool operator==(const Policy&) const = default;
  };
  struct Cosigner {
    std::array<std::uint8_t, 33> key{};
    bool operator==(const Cosigner&) const = default;
  };
  struct Keeper {
    SolanaKey key;
    bool operator==(const Keeper&) const = default;
  };
  struct Delay {
    std::int64_t seconds = 0;
    bool operator==(const Delay&) const = default;
  };
  struct Withdraw {
    std::optional<SolanaKey> mint;  ///< none: lamports
    std::uint64_t amount = 0;
    bool operator==(const Withdraw&) const = default;
  };
  struct Unpause {
    std::int64_t until = 0;
    bool operator==(const Unpause&) const = default;
  };

  std::variant<Policy, Cosigner, Keeper, Delay, Withdraw, Unpause> value;

  std::uint8_t slot() const { return static_cast<std::uint8_t>(value.index()); }
  /// The kind byte (slot + 1), then the payload at its fixed width.
  std::vector<std::uint8_t> bytes() const;
  bool operator==(const Change&) const = default;
};

/// Where and how the vault trades one token.
struct Market {
  Attestation::Venue venue = Attestation::Venue::pumpCurve;
  SolanaKey mint;
  SolanaKey pool;  ///< the bonding curve or pool account
  SolanaKey tokenProgram;
  std::vector<SolanaKey> extra;  ///< the venue's own accounts

  static Market pumpCurve(const SolanaKey& mint, const SolanaKey& tokenProgram);
  /// None unless the pool's data holds 203 bytes and pairs its base mint with wrapped SOL.
  static std::optional<Market> pumpSwap(const SolanaKey& pool, std::span<const std::uint8_t> data,
                                        const SolanaKey& tokenProgram);
  /// None unless the pool state holds 328 bytes and one side is wrapped SOL.
  static std::optional<Market> raydium(const SolanaKey& pool, std::span<const std::uint8_t> data);

  bool operator==(const Market&) const = default;
};

/// The program of a venue's trades.
const SolanaKey& venueProgram(Attestation::Venue venue);
/// The venue accounts of a trade, after the vault's own 14.
std::vector<SolanaInstruction::Meta> venueAccounts(const SolanaKey& purse, const Market& market, bool buying);

/// A token withdrawal's accounts: the mint, the owner's token account and its token program.
struct TokenAccounts {
  SolanaKey mint;
  SolanaKey ownerAccount;
  SolanaKey tokenProgram;
};

SolanaInstruction create(const SolanaKey& program, const SolanaKey& owner, std::span<const std::uint8_t, 32> id, const SolanaKey& genesis,
                         const SolanaKey& keeper, std::span<const std::uint8_t, 33> cosigner,
                         std::span<const std::uint8_t, 32> policyHash, const FirewallLimits& limits, std::int64_t delay);
/// None when `maxIn` or `minOut` does not fit 64 bits.
std::optional<SolanaInstruction> buy(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& keeper, const Market& market,
                                     const Attestation& attestation);
SolanaInstruction exit(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, const Market& market, std::uint64_t amount,
                       std::uint64_t minOut);
/// A reading of the market a held token trades in, one of those the keeper's exits of the next
/// ten minutes are valued by: the exit's accounts, and the venue code after the discriminator;
/// then, when given, the market's token and SOL reserves as the sender saw them, above whose
/// price the vault's reading does not go (a program of the first build takes none).
struct Seen {
  std::uint64_t token = 0, sol = 0;
};
SolanaInstruction mark(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, const Market& market,
                       std::optional<Seen> seen = std::nullopt);
SolanaInstruction tighten(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, const FirewallLimits& limits);
SolanaInstruction queue(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, const Change& change);
SolanaInstruction cancel(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, std::uint8_t slot);
SolanaInstruction execute(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, const SolanaKey& owner, std::uint8_t slot,
                          const std::optional<TokenAccounts>& token);
SolanaInstruction pause(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& signer, std::int64_t until);
SolanaInstruction raiseDelay(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& owner, std::int64_t seconds);
SolanaInstruction revokeKeeper(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& owner);
SolanaInstruction revokeCosigner(const SolanaKey& program, const SolanaKey& vault, const SolanaKey& owner);

}  // namespace qx::FirewallSolana
