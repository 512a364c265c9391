// The Solana reading of the pool prices: the own transaction's swap, else a recent swap of
// one of the token's pools or of its bonding curve.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Market/PlaceInLine.h"
#include "Pools/PoolPrices.h"

namespace qx {
namespace {

/// The mints a Solana pool may be paid in: the wrapped coin and the stablecoins.
const PoolPrices::Texts& cashMints() {
  static const PoolPrices::Texts mints = [] {
    const Network solana = Network::solana();
    PoolPrices::Texts out(solana.nativeAliases().begin(), solana.nativeAliases().end());
    out.insert(solana.stablecoins().begin(), solana.stablecoins().end());
    return out;
  }();
  return mints;
}

}  // namespace

/// What one swap of the token says: its price and the pool's cash depth after it.
struct PoolPrices::SwapStep {
  double price{};
  double depth{};  ///< USD of the pool's cash reserve after the swap
};

std::optional<PoolPrices::SwapStep> PoolPrices::swapStep(const nlohmann::json& transaction,
                                                         const std::string& signature, const AssetID& asset,
                                                         const Texts& own, std::stop_token cancel) {
  // 1-2. The curve's trade of the mint, else the trade of the pool the transaction used.
  std::optional<PoolSwap> swap = PoolReader::curveSwap(transaction, asset.address, signature, 0);
  AssetID cash = AssetID::native(asset.network);
  if (!swap) {
    const auto pool = PoolReader::poolOfBuy(transaction, asset.address, cashMints(), own);
    if (!pool) return std::nullopt;
    swap = PoolReader::vaultSwap(transaction, pool->tokenVault, pool->cashVault, signature, 0);
    if (!swap) return std::nullopt;
    cash = AssetID::token(asset.network, pool->cashMint);
  }
  // 3. Token and cash went opposite ways.
  if (!(swap->tokenIn * swap->cashIn < 0)) return std::nullopt;
  // 4-5. The cash's price at the transaction's time.
  const auto cashPrice = cashUSD(cash, PoolReader::blockTime(transaction), std::move(cancel));
  if (!cashPrice) return std::nullopt;
  const double price = std::fabs(swap->cashIn / swap->tokenIn) * *cashPrice;
  if (!std::isfinite(price) || !(price > 0)) return std::nullopt;
  return SwapStep{price, swap->cash * *cashPrice};
}

std::optional<double> PoolPrices::solanaPrice(const PriceWant& want, const std::vector<TokenInfo::Pool>& pools,
                                              const Texts& own, const Limits& limits) {
  // 1-2.
  if (!want.txID || !chain_) return std::nullopt;
  check(limits);
  const SolanaSource& solana = chain_->solana;
  const std::string& mint = want.asset.address;

  // 3. The own transaction's swap, for a token that was bought or sold.
  if (!want.received) {
    if (const auto tx = solana.transaction(*want.txID, limits.cancel); tx && !tx->is_null()) {
      if (const auto step = swapStep(*tx, *want.txID, want.asset, own, limits.cancel)) return step->price;
    }
  }

  // 4. The first two listed pools that existed at the moment, and the bonding curve.
  std::vector<std::string> candidates;
  for (const auto& listed : pools) {
    if (candidates.size() == poolsTried) break;
    if (!listed.created || *listed.created <= want.at) candidates.push_back(listed.address);
  }
  if (mint.ends_with("pump")) {
    const auto curve = PlaceInLine::curve(mint);
    if (curve && std::find(candidates.begin(), candidates.end(), *curve) == candidates.end()) {
      candidates.push_back(*curve);
    }
  }

  // 5. The newest swaps of each candidate before the want's transaction.
  for (const auto& candidate : candidates) {
    check(limits);
    const auto signatures = solana.signatures(candidate, *want.txID, std::nullopt, signaturesPerPool, limits.cancel);
    for (const auto& entry : signatures) {
      if (entry.failed) continue;
      if (!entry.time || want.at - *entry.time > solanaLookBack) break;  // too old: the pool is given up
      check(limits);
      const auto tx = solana.transaction(entry.signature, limits.cancel);
      if (!tx || tx->is_null()) continue;
      const auto step = swapStep(*tx, entry.signature, want.asset, own, limits.cancel);
      if (!step) continue;
      if (want.received && !(step->depth >= floor)) break;  // too shallow to trust
      return step->price;
    }
  }
  return std::nullopt;
}

PoolPrices::Result PoolPrices::solanaPrices(const std::vector<PriceWant>& wants, const PoolLists& pools,
                                            const Texts& own, const Limits& limits) {
  Result result;
  const std::vector<TokenInfo::Pool> none;
  for (const auto& want : wants) {
    if (!want.txID) continue;
    if (cutShort(limits)) break;
    const auto listed = pools.find(want.asset);
    take(result, want, [&] { return solanaPrice(want, listed == pools.end() ? none : listed->second, own, limits); });
  }
  return result;
}

}  // namespace qx
