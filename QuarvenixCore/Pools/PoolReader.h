#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Records/PoolSwap.h"
#include "Sources/EVMProxy.h"

namespace qx {

/// The pure decoders from chain data to the swaps of a pool tape, and the finder of the pool
/// a Solana buy traded in. Nothing here throws, logs or reads the network: what cannot be
/// decoded gives no result and is skipped, and the callers say what a missing result means.
namespace PoolReader {

/// One EVM Swap log with both sides' raw amounts, before the traded token's side is known.
struct Raw {
  EVMLog log{};
  double in0{};     ///< signed raw amount of token0 into the pool
  double in1{};     ///< signed raw amount of token1 into the pool
  double after0{};  ///< token0 reserve after the swap, raw units
  double after1{};  ///< token1 reserve after the swap, raw units

  bool operator==(const Raw&) const = default;
};

/// One entry of a transaction's token balance list.
struct Balance {
  std::int64_t accountIndex{};
  std::string owner{};
  std::string mint{};
  double amount{};  ///< whole units: "uiAmountString", else "uiAmount", else 0

  bool operator==(const Balance&) const = default;
};

/// The pool a buy traded in: the owner of its two vaults, the vault of the traded token,
/// the vault of the cash and the cash mint.
struct PoolOfBuy {
  std::string owner{};
  std::string tokenVault{};
  std::string cashVault{};
  std::string cashMint{};

  bool operator==(const PoolOfBuy&) const = default;
};

/// The topic of the pair pools' reserve event, hashed once per process.
const std::string& syncTopic();

/// The 32-byte ABI word `k` (0 = first) of a log's hex data, as a real; two's complement
/// when `isSigned`. None when the data is too short or the word holds a non-hex character.
std::optional<double> word(std::string_view data, std::int64_t k, bool isSigned);

/// The logs of one pool (one address, or one pool id) as raws, in block and log order;
/// logs that do not decode are left out. A pair-pool Swap takes the reserves of the latest
/// Sync of its own transaction; it is dropped without one.
std::vector<Raw> raws(const std::vector<EVMLog>& logs);

/// One swap per raw, in order: the token side chosen by `tokenIsToken0`, token amounts times
/// `scale` (whole tokens), cash amounts unscaled, the time of each log from `time`.
std::vector<PoolSwap> swaps(const std::vector<Raw>& raws, bool tokenIsToken0,
                            const std::function<Date(const EVMLog&)>& time, double scale);

/// The bonding-curve trade of `mint` in a parsed transaction, from the first trade event of
/// that mint in its log messages (tokens in whole tokens, cash in SOL, reserves virtual).
std::optional<PoolSwap> curveSwap(const nlohmann::json& transaction, std::string_view mint,
                                  const std::string& signature, std::int64_t index);

/// The trade of a constant-product pool in a parsed transaction, from the balance changes
/// of its two vault accounts; none when the token vault's balance did not change.
std::optional<PoolSwap> vaultSwap(const nlohmann::json& transaction, std::string_view tokenVault,
                                  std::string_view cashVault, const std::string& signature, std::int64_t index);

/// The pool the trader's buy traded in: by preference an owner whose token and cash
/// accounts moved in opposite directions, the largest token movement first. The trader's
/// own accounts never count.
std::optional<PoolOfBuy> poolOfBuy(const nlohmann::json& transaction, std::string_view mint,
                                   const std::set<std::string, std::less<>>& cash,
                                   const std::set<std::string, std::less<>>& own);

/// The "pubkey" texts of the transaction's account keys, an empty text for an entry without
/// one (positions are kept); empty when the path is missing or a key is not an object.
std::vector<std::string> accountKeys(const nlohmann::json& transaction);

/// The balance entries of `meta[key]` ("preTokenBalances" or "postTokenBalances") in order;
/// entries without an integer "accountIndex", a text "owner" or a text "mint" are dropped.
std::vector<Balance> tokenBalances(const nlohmann::json& meta, std::string_view key);

/// "blockTime" as a date; 1970-01-01 when missing or not a number.
Date blockTime(const nlohmann::json& transaction);

/// The top-level "slot"; 0 when missing or not an integer.
std::int64_t slot(const nlohmann::json& transaction);

}  // namespace PoolReader
}  // namespace qx
