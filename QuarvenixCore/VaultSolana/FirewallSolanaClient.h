#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Foundation/UInt128.h"
#include "Records/SolanaKey.h"
#include "Vault/FirewallRPC.h"
#include "Vault/FirewallState.h"
#include "Vault/FirewallVault.h"
#include "Vault/FirewallKind.h"
#include "Vault/FirewallRoute.h"
#include "VaultSolana/FirewallSolana.h"
#include "VaultSolana/FirewallSolanaSigner.h"
#include "VaultSolana/SolanaMessageV0.h"

namespace qx {

/// The client of one Solana vault over its node: a plain value that keeps nothing between
/// calls. Every read takes 20 seconds at most and passes on the node's failures.
struct FirewallSolanaClient {
  FirewallVault vault;
  FirewallRPC rpc;
  /// The waits of the confirmation and the lookup table; tests replace it.
  const Sleeper* sleeper = &Sleeper::system();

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
  /// and the address (also for an address that is no key, or an account that is not the vault
  /// program's), "unreadable vault".
  FirewallState state() const;
  /// The chain's time, from the Clock sysvar; none when it does not read.
  std::optional<Date> chainTime() const;

  /// What the vault saw of the market of a held token: the keeper's exits are valued by its
  /// readings of the last `FirewallSolana::watchSeconds`, as the program values them.
  struct Watch {
    struct Reading {
      Date at = 0;  ///< the first reading of its minute
      std::uint64_t token = 0, cash = 0;  ///< the reserves of the minute's highest price
      bool operator==(const Reading&) const = default;
    };
    Date boughtAt = 0;
    std::uint64_t depthToken = 0, depthCash = 0;  ///< the market's reserves after the last buy
    std::vector<Reading> readings;  ///< the stored ones, oldest first
    /// The most a sale of `amount` brings at the readings of the window before `now`, with its
    /// own price impact and no fee; none while they do not cover the window (one in every
    /// minute, the oldest from the window's start or before) and the buy is older than it.
    std::optional<std::uint64_t> value(std::uint64_t amount, Date now) const;
    bool operator==(const Watch&) const = default;
  };
  /// None when the vault holds no slot of the mint. Throws as `state`.
  std::optional<Watch> watch(const SolanaKey& mint) const;

  /// A market's pool cash in lamports: a curve's real SOL reserve, a PumpSwap pool's wrapped-SOL
  /// account; the fallback for any other venue. Throws FirewallFailure::noPool for a curve
  /// that is missing or short.
  UInt128 marketExtraRead(Attestation::Venue venue, const SolanaKey& pool, const std::vector<SolanaKey>& extra,
                          UInt128 fallback) const;

  // Markets (a market is where the vault trades a token against SOL).

  using Market = FirewallSolana::Market;
  struct Reserves {
    UInt128 token = 0;  ///< the market's token units
    UInt128 cash = 0;   ///< its lamports
    double fee = 0;     ///< a fraction: 0.0125 is 1.25 %
    bool operator==(const Reserves&) const = default;
  };
  /// The market of a mint: in the given pool (PumpSwap or Raydium CPMM), else its live bonding
  /// curve, else its canonical PumpSwap pool. Throws noPool.
  Market market(const SolanaKey& mint, const std::optional<SolanaKey>& pool = std::nullopt) const;
  /// The market of a token the vault bought, searched afresh when its pool was a curve.
  Market keeperMarket(const SolanaKey& mint) const;
  /// Throws noPool when the market's accounts are missing or short.
  Reserves reserves(const Market& market) const;
  /// The lamports of a buy left after the rents it must lock; 0 when the rents take all.
  std::uint64_t spendable(const Market& market, std::uint64_t lamports) const;
  /// The raw units held by the ten largest holders apart from the pool and the vault.
  std::optional<double> largestAccounts(const Market& market) const;
  /// The account whose lamports or balance show the pool's SOL side.
  static SolanaKey watched(const Market& market);
  /// The market creator's token units; none for a venue without a creator or no creator.
  std::optional<double> marketCreator(const Market& market) const;

  // Quotes and sending.

  /// The token units a spend would buy after rents; 2^64 − 1 at most. Throws noPool also for
  /// reserves that give no price (an empty side).
  std::uint64_t quoteBuy(const Market& market, std::uint64_t spend) const;
  /// The lamports a sale would bring; 2^64 − 1 at most. Throws as `quoteBuy`.
  std::uint64_t quoteSell(const Market& market, std::uint64_t amount) const;

  struct Blockhash {
    std::array<std::uint8_t, 32> hash{};
    std::uint64_t lastValidBlockHeight = 0;
  };
  /// Throws node("no blockhash").
  Blockhash latestBlockhash() const;
  /// Sends an encoded transaction by the route: the signature, or none when the node's answer
  /// is no text. A bundle is known by the transaction's own first signature.
  std::optional<std::string> send(const FirewallRoute& route, const std::string& base64, const nlohmann::json& options,
                                  std::span<const std::uint8_t> transaction) const;
  /// Builds, signs, simulates, sends and awaits one transaction; its signature once confirmed.
  /// A stop request while waiting ends it with notLanded (it may still land).
  std::string submit(std::vector<SolanaInstruction> instructions, const FirewallSolanaSigner& signer,
                     const std::vector<const FirewallSolanaSigner*>& others,
                     const std::vector<SolanaMessageV0::Table>& tables, const FirewallRoute& route,
                     std::stop_token stop = {}) const;
  /// The vault's lookup table with its fixed accounts; none without a table that reads.
  static std::vector<SolanaMessageV0::Table> lookupTables(const FirewallVault& vault);

  /// Whether the node holds a program at the id: an executable account.
  static bool deployed(const FirewallRPC& rpc, const SolanaKey& program);

  static const SolanaKey& lookupTableProgram();
  static const SolanaKey& tipAccount();
  static constexpr std::uint32_t tradeComputeUnits = 400000;
  static constexpr int statusPolls = 600;

  // The vault's transactions.

  /// A new vault record, and the failure of its lookup table when that step failed after the
  /// vault itself landed: the record (with its seed) is never lost to that failure.
  struct Created {
    FirewallVault vault;
    std::optional<FirewallFailure> tableFailure;
  };
  /// Throws networkNotAllowed before anything is drawn or sent when the network cannot hold a
  /// vault; the failures of sending the vault's own transaction.
  static Created create(const FirewallSolanaSigner& owner, const SolanaKey& keeper, const FirewallSolanaSigner* keeperKey,
                        const VaultNetwork& network, const SolanaKey& program, std::span<const std::uint8_t, 33> cosigner,
                        std::span<const std::uint8_t, 32> policyHash, const FirewallLimits& limits, std::int64_t delay,
                        std::uint64_t floatLamports, std::shared_ptr<const HttpClient> session, Date now,
                        const Sleeper* sleeper = nullptr);
  /// The vault's address lookup table, made from the finalized slot. Throws node("no slot").
  SolanaKey makeTable(const FirewallSolanaSigner& keeper) const;
  /// Pays lamports into the vault account itself.
  std::string deposit(const FirewallSolanaSigner& owner, std::uint64_t lamports) const;

  using CosignFunction = std::function<std::array<std::uint8_t, 64>(std::span<const std::uint8_t>)>;
  struct Traded {
    std::string signature;
    std::uint64_t got = 0;
  };
  /// A co-signed buy. Throws policyChanged (before co-signing), networkNotAllowed,
  /// failed("unusable amounts").
  Traded buy(const FirewallSolanaSigner& keeper, const Market& market, std::uint64_t spend, std::uint64_t minOut,
             std::span<const std::uint8_t, 32> commit, std::span<const std::uint8_t, 32> policyHash,
             const CosignFunction& cosign, Date now) const;
  /// Sells the amount (everything held when none). Throws failed("the vault holds none"). A
  /// signer other than the owner marks the market first, in a transaction of its own: the
  /// keeper's sale is valued at the vault's readings of the last ten minutes, that one among them.
  Traded exit(const FirewallSolanaSigner& signer, const Market& market, std::optional<std::uint64_t> amount,
              std::uint64_t minOut, const FirewallRoute& route) const;
  /// A reading of the market a held token trades in by the vault, one of those the keeper's exits
  /// of the next ten minutes are valued by, at no higher a price than the client reads first.
  std::string mark(const FirewallSolanaSigner& signer, const Market& market, const FirewallRoute& route) const;
  /// Whether the key is the vault's owner, who sells without a mark.
  bool isOwner(const SolanaKey& key) const { return key.description() == vault.owner; }
  std::string cancel(FirewallKind kind, const FirewallSolanaSigner& owner) const;
  std::string revokeKeeper(const FirewallSolanaSigner& owner) const;
  std::string revokeCosigner(const FirewallSolanaSigner& owner) const;

  // Administration through the vault hand.

  std::string tighten(const FirewallLimits& limits, const FirewallSolanaSigner& by) const;
  std::string queue(const FirewallSolana::Change& change, const FirewallSolanaSigner& by) const;
  /// The end of the pause as whole seconds, cut toward zero.
  std::string pause(Date until, const FirewallSolanaSigner& by) const;
  /// With a mint, the owner's token account is made first when missing.
  std::string execute(FirewallKind kind, const FirewallSolanaSigner& by, const std::optional<SolanaKey>& mint) const;

  /// The vault account's key; throws FirewallFailure::failed("no vault at " + address) when the
  /// stored address is no 32-byte key.
  SolanaKey vaultKey() const;
  /// The vault program of the record (`FirewallSolana::programOf`); throws
  /// FirewallFailure::failed("no vault program " + id) when the recorded id is no key.
  SolanaKey program() const;
  SolanaKey purse() const { return FirewallSolana::purse(program(), vaultKey()); }
};

}  // namespace qx
