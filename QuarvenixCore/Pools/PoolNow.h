#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "DataSources/DataSources.h"
#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Records/ExitQuote.h"
#include "Records/Fill.h"
#include "Records/PoolState.h"
#include "Records/TokenInfo.h"
#include "Sources/EVMNode.h"

namespace qx {

/// The live pool of a token the trader still holds: its reserves, price and fee read from
/// the chain now, and what selling a quantity into it would bring. It finds the pool from
/// the trader's buy and from the pools the token facts list: on EVM networks a pair or a
/// concentrated-liquidity pool against the network's coin or a stablecoin, on Solana the
/// token's bonding curve, a listed PumpSwap pool or the pool the buy went through.
///
/// What it read is kept in memory for the object's life: the last state per token (served
/// for 30 seconds by the callers' own clock), token decimals and each pool's cash token.
/// Nothing is written to disk, and nothing it does throws or logs: a pool that cannot be
/// read is simply no state.
///
/// Safe to call from several threads: one lock guards the three tables and is let go around
/// every read of the network, so two reads of one token may run at once; the later store
/// wins.
class PoolNow {
 public:
  /// The JSON-RPC node of an EVM network, or none.
  using NodeResolver = std::function<std::optional<EVMNode>(const Network& network)>;
  using Texts = std::set<std::string, std::less<>>;

  /// Seconds a kept state is served without reading again.
  static constexpr double keep = 30;
  /// Seconds of every contract call.
  static constexpr double callTimeout = 4;
  /// Seconds of every Solana token-account read.
  static constexpr double accountTimeout = 3;
  /// Candidate EVM pools tried, at most.
  static constexpr std::size_t candidatesTried = 3;
  /// An amount sent to a quoter must stay below this many of the token's smallest units.
  static constexpr double largestAmountIn = 1e38;
  static constexpr int largestDecimals = 36;

  static constexpr std::string_view pumpSwapProgram = "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA";

  /// Reads through `sources` (its EVM and Solana readers) and the nodes `node` names.
  PoolNow(DataSources sources, NodeResolver node);
  /// The same with each network's public node over the shared HTTP client.
  explicit PoolNow(DataSources sources);

  PoolNow(const PoolNow&) = delete;
  PoolNow& operator=(const PoolNow&) = delete;

  /// The key of a token in `kept`: its saved key (network id, ":", address).
  static std::string key(const AssetID& asset) { return asset.savedKey(); }
  /// The quoter contract of each network that has one, by network id.
  static const std::map<std::string, std::string, std::less<>>& quoters();

  // ---- The tables ---------------------------------------------------------------------

  /// The last state kept under the key, whatever its age.
  std::optional<PoolState> kept(const std::string& key) const;
  /// The kept state of the token when `now` lies less than 30 seconds after it was read
  /// (a state read after `now` counts as fresh).
  std::optional<PoolState> fresh(const AssetID& asset, Date now) const;
  /// Keeps `state` under the key, replacing the one there.
  void setKept(const std::string& key, PoolState state);
  std::map<std::string, PoolState> keptStates() const;
  std::map<std::string, int> decimals() const;
  std::map<std::string, std::string> cashTokens() const;

  // ---- Reads --------------------------------------------------------------------------

  /// The token's pool now: the fresh kept state, else a read by the network's family (EVM
  /// or Solana; other families have no pools), kept when it succeeds. `buy` is a buy fill
  /// of the trip (its transaction points to the pool), `own` the trader's wallets, `pools`
  /// the token's listed pools in the order to try them. None when no pool could be read.
  std::optional<PoolState> state(const AssetID& token, const Fill* buy, const Texts& own,
                                 const std::vector<TokenInfo::Pool>& pools, Date now);

  /// What selling `qty` whole tokens into the pool brings now, with the quantity's worth at
  /// the mid price. A concentrated-liquidity pool is asked through its network's quoter
  /// contract; every other pool, and one whose quote fails, is priced from its state along
  /// the constant product. None for a quantity that is not a finite number above 0 (nothing
  /// is read) and when no state could be had.
  std::optional<ExitQuote> exit(const AssetID& token, double qty, const Fill* buy, const Texts& own,
                                const std::vector<TokenInfo::Pool>& pools, Date now);

  /// The EVM reading: the pool of the buy's Swap log, then the listed pools of 42
  /// characters; the first of at most three candidates that reads.
  std::optional<PoolState> evmState(const AssetID& token, const Fill* buy, const std::vector<TokenInfo::Pool>& pools,
                                    Date now);
  /// One candidate pool contract: a pair when its reserves read, else a concentrated-
  /// liquidity pool at its current price. None when it does not trade the token against
  /// the network's coin or a stablecoin, or any needed call fails.
  std::optional<PoolState> readPool(const std::string& pool, const AssetID& token, const EVMNode& node, Date now);
  /// A token contract's decimals, asked once per contract: the whole reply read as one
  /// number ("0x" reads 0); none (and nothing kept) for a failed call or more than 36.
  std::optional<int> tokenDecimals(const std::string& address, const EVMNode& node);

  /// The Solana reading: the mint's bonding curve while it runs, else a listed PumpSwap
  /// pool of the mint, else the pool the buy went through.
  std::optional<PoolState> solanaState(const std::string& mint, const Fill* buy, const Texts& own,
                                       const std::vector<TokenInfo::Pool>& pools, Date now);

  /// What the network's quoter pays for `qty` tokens in a concentrated-liquidity pool, in
  /// whole units of the state's cash; none when anything it needs is missing, the amount
  /// reaches 10^38 smallest units, the fee has no tier, or the call fails.
  std::optional<double> quote(const PoolState& state, const AssetID& token, double qty);

  // ---- Pure pieces --------------------------------------------------------------------

  /// The call data of a quoter's single-pool exact-input quote.
  static std::optional<std::string> quoteCall(const std::string& tokenIn, const std::string& tokenOut,
                                              double amountIn, double fee);
  /// A signed 128-bit little-endian amount as a real, two's complement.
  static double signed128(const std::uint8_t* bytes);
  /// The whole-token balance, decimals and mint of a parsed token account; the amount is
  /// none without a readable "uiAmountString".
  struct TokenBalance {
    std::optional<double> amount{};
    std::int64_t decimals{};
    std::optional<std::string> mint{};
  };
  static TokenBalance tokenBalance(const std::optional<nlohmann::json>& account);

 private:
  std::optional<PoolState> curveState(const std::string& mint, Date now);
  std::optional<PoolState> pumpSwapState(const std::string& mint, const TokenInfo::Pool& pool, Date now);
  std::optional<PoolState> buyPoolState(const std::string& mint, const Fill& buy, const Texts& own, Date now);
  /// The family's reader, keeping what it read: steps 3 and 4 of `state`.
  std::optional<PoolState> read(const AssetID& token, const Fill* buy, const Texts& own,
                                const std::vector<TokenInfo::Pool>& pools, Date now);

  DataSources sources_;
  NodeResolver node_;

  mutable std::mutex mutex_;
  std::map<std::string, PoolState> kept_;
  std::map<std::string, int> decimals_;
  std::map<std::string, std::string> cashToken_;
};

}  // namespace qx
