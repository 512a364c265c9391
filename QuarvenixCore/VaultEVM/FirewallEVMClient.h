#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Foundation/UInt128.h"
#include "Vault/Attestation.h"
#include "Vault/FirewallLimits.h"
#include "Vault/FirewallRPC.h"
#include "Vault/FirewallRoute.h"
#include "Vault/FirewallState.h"
#include "Vault/FirewallVault.h"
#include "VaultEVM/FirewallEVMSigner.h"

namespace qx {

/// The client of one vault contract on an EVM network: a plain value that keeps nothing
/// between calls. Every request goes to the vault's node with a 20-second time-out and is
/// never retried; the node's failures pass through as FirewallFailure.
struct FirewallEVMClient {
  using Bytes = std::vector<std::uint8_t>;
  using ByteView = std::span<const std::uint8_t>;
  using Address = std::array<std::uint8_t, 20>;
  using Word = std::array<std::uint8_t, 32>;

  FirewallVault vault;
  FirewallRPC rpc;
  /// The waits between receipt reads; tests replace it.
  const Sleeper* sleeper = &Sleeper::system();

  FirewallEVMClient(FirewallVault vault, std::shared_ptr<const HttpClient> session);

  static constexpr double timeout = 20;
  static constexpr double receiptPause = 0.5;
  static constexpr int receiptReads = 240;

  // Reads.

  /// The network behind a node URL: Sepolia and Base Sepolia anywhere, any other chain but
  /// a main network only on this machine. Throws node("no chain id"), networkNotAllowed.
  static VaultNetwork network(const std::string& url, std::shared_ptr<const HttpClient> session);
  /// An eth_call at "latest"; throws node("unreadable eth_call") for a reply that is no hex.
  Bytes ethCall(ByteView to, ByteView data, std::optional<ByteView> from = std::nullopt) const;
  /// Whole 32-byte words; trailing bytes are dropped.
  static std::vector<Word> words(ByteView bytes);
  /// The last 16 bytes (all when fewer), big-endian.
  static UInt128 bigEndianUInt128(ByteView bytes);
  /// The reply of the vault's parameterless getter.
  Bytes readGetter(std::string_view name) const;
  UInt128 tokenBalance(ByteView token, ByteView holder) const;
  /// Wei; 0 when the reply does not read.
  UInt128 balance(ByteView address) const;
  /// The vault's whole state. Throws failed("no vault at " + address) when the contract
  /// answers no limits, node(...) for a value that does not fit its field.
  FirewallState state() const;

  // Pools and quotes.

  struct Market {
    Attestation::Venue venue = Attestation::Venue::uniswapV2;
    Address pool{};
    bool operator==(const Market&) const = default;
  };
  /// The V2 pair or V3 pool against WETH that gives the most tokens for the spend; ties keep
  /// the earlier (V2 first, higher fee tiers first). Throws noPool.
  Market pool(ByteView token, UInt128 spend) const;
  /// The V2 pair or V3 pool against WETH that gives the most WETH for `amount` of the token:
  /// where a sale goes now. Ties keep the earlier, as above. Throws noPool.
  Market salePool(ByteView token, UInt128 amount) const;
  /// The expected output, exact in 256-bit arithmetic. Throws noPool for a short reply.
  UInt128 quote(Attestation::Venue venue, ByteView pool, ByteView tokenIn, ByteView tokenOut, UInt128 amount) const;
  /// Where the vault holds the token; none when it never bought it.
  std::optional<Market> heldPool(ByteView token) const;
  /// The wrapped coin, factories and quoter the vault contract was made with, read from the
  /// contract itself. A vault of an earlier contract, which does not name its quoter, keeps
  /// the record's. Throws failed("no vault at " + address) when the contract names no WETH.
  FirewallVault::EVMChain ownChain() const;
  /// Whether the vault contract names its quoter: the earlier contract, without the exit
  /// window's marks, does not. Any failure of the call counts as no.
  bool namesQuoter() const;
  /// A pool answering reserves is a V2 pair; anything else a V3 pool.
  Attestation::Venue venueOf(ByteView pool) const;
  struct Spot {
    double price = 0;  ///< base units of the other asset per base unit of the token
    double cash = 0;   ///< base units of the other asset behind the pool
  };
  Spot spot(Attestation::Venue venue, ByteView pool, ByteView token) const;

  // Transactions.

  /// A node quantity: text whose first two characters are dropped, the rest base 16 within
  /// 64 bits; none otherwise.
  static std::optional<std::uint64_t> hexQuantity(const nlohmann::json& value);
  /// The gas limit a transaction is sent with: the node's estimate ("pending") and a quarter
  /// more, plus 10,000. Throws node("no gas price") for an estimate that does not read.
  std::uint64_t gasLimit(ByteView from, const std::optional<Address>& to, ByteView data, std::uint64_t value) const;
  /// What a transaction is priced at now: the node's tip (1 gwei when it names none) and at
  /// most twice the latest base fee and the tip per gas.
  struct Fees {
    std::uint64_t tip = 0;
    std::uint64_t maxFee = 0;
  };
  Fees fees() const;
  /// Prices, signs, sends and awaits one transaction; returns its hash only once a receipt
  /// with status 1 is seen. Calls for one signer are serialised from the nonce read to the
  /// send, so overlapping calls never share a nonce. A stop request while waiting ends it
  /// with notLanded (the transaction may still land).
  std::string transact(const FirewallEVMSigner& signer, const std::optional<Address>& to, ByteView data,
                       std::uint64_t value, const FirewallRoute& route, std::stop_token stop = {}) const;
  /// A call of the vault contract with no value through the vault's own node.
  std::string act(ByteView calldata, const FirewallEVMSigner& signer) const;

  /// Deploys a vault from the owner's wallet, then gives the keeper `float` wei for gas;
  /// the record comes back only once both landed. Throws networkNotAllowed before anything
  /// is sent when the network, chain or creation code cannot make a vault.
  static FirewallVault create(const FirewallEVMSigner& owner, ByteView keeper, const VaultNetwork& network,
                              const FirewallVault::EVMChain& chain, std::span<const std::uint8_t, 32> cosignerX,
                              std::span<const std::uint8_t, 32> cosignerY, std::span<const std::uint8_t, 32> policyHash,
                              const FirewallLimits& limits, std::uint64_t delay, std::uint64_t floatWei,
                              std::shared_ptr<const HttpClient> session, Date now, const Sleeper* sleeper = nullptr);
  /// Wraps the owner's coin and hands it to the vault; the transfer's hash.
  std::string deposit(const FirewallEVMSigner& owner, std::uint64_t wei) const;

  // Buys and exits.

  using CosignFunction = std::function<std::array<std::uint8_t, 64>(std::span<const std::uint8_t>)>;
  struct Bought {
    std::string hash;
    UInt128 got = 0;
    bool sellChecked = false;
  };
  /// A co-signed buy after a simulated buy and sale. Throws policyChanged when the vault runs
  /// another policy; refused("CannotSell") when the token cannot be sold right after.
  Bought buy(const FirewallEVMSigner& keeper, ByteView token, Attestation::Venue venue, ByteView pool, UInt128 spend,
             UInt128 minOut, std::span<const std::uint8_t, 32> commit, std::span<const std::uint8_t, 32> policyHash,
             const CosignFunction& cosign, Date now) const;
  struct Sold {
    std::string hash;
    UInt128 got = 0;
  };
  /// Sells the amount (everything held when none) for WETH. The vault values the keeper's sale
  /// (and the owner's with a `minOut` of 0) by the signer's own mark, which must be
  /// `ExitWindow::seconds` old (`mark`, `markedAt`); the owner's sale with a `minOut` is bound
  /// by that alone. Throws failed("the vault holds none") without sending when there is nothing
  /// to sell.
  Sold exit(const FirewallEVMSigner& signer, ByteView token, Attestation::Venue venue, ByteView pool,
            std::optional<UInt128> amount, UInt128 minOut, const FirewallRoute& route) const;
  /// The signer's reading of every pool of the token, which its exits are valued by once it
  /// is old enough; the transaction's hash.
  std::string mark(const FirewallEVMSigner& signer, ByteView token, const FirewallRoute& route) const;
  /// When the keeper (or the owner) last marked the token; none when it never did.
  std::optional<Date> markedAt(ByteView token, bool byOwner) const;
  /// What the vault values a sale of `amount` at now, by the party's mark, and the pool that
  /// value comes from: the floor of that sale is the value less the exit slippage. Throws the
  /// vault's refusal (TooEarly, TooLate) when the mark serves no sale now.
  struct Reference {
    UInt128 value = 0;
    Market market;
  };
  Reference reference(ByteView token, UInt128 amount, bool byOwner) const;
  /// The latest block's time; none when the node gives none that reads.
  std::optional<Date> chainTime() const;
  /// The buy and an immediate sale simulated together: true when both pass, false when the
  /// node cannot simulate. Throws the buy's refusal, or refused("CannotSell").
  bool checkSell(ByteView keeper, ByteView buyCalldata, ByteView token, Attestation::Venue venue, ByteView pool,
                 UInt128 minOut, std::uint64_t blockTime) const;
  /// One simulated call's failure; none when it succeeded.
  static std::optional<FirewallFailure> callFailure(const nlohmann::json& call);
  /// The text of a failed call's revert data and the node's message.
  static std::string revertText(ByteView data, const std::optional<std::string>& message);

  /// The vault contract's address bytes; throws failed("no vault at " + address) when they
  /// do not read.
  Address vaultAddress() const;
  /// Whether the signer is the vault's owner.
  bool isOwner(const FirewallEVMSigner& signer) const;

 private:
  /// The token's V2 pair and V3 pools against WETH that the factories name.
  std::vector<Market> markets(ByteView token) const;
  Market bestMarket(ByteView token, bool selling, UInt128 amount) const;
  /// The transaction request object of the estimate and of a failed transaction's replay.
  static nlohmann::json requestObject(ByteView from, const std::optional<Address>& to, ByteView data, std::uint64_t value);
};

}  // namespace qx
