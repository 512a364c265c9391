#include "Review/LiveCash.h"

#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include "Foundation/TextTrim.h"
#include "Review/Reviewer.h"
#include "Sources/EVMProxy.h"

namespace qx::LiveCash {
namespace {

// Every token account counts toward the native coin with the SOL it holds itself (rent
// deposits and wrapped SOL); of the tokens only stablecoins are kept.
Held readSolana(const SolanaSource& solana, const std::string& address, const Network& network,
                const std::stop_token& stop) {
  const AssetID native = AssetID::native(network);
  Held held{{native, solana.balance(address, stop)}};
  for (const std::string_view program : {SolanaSource::tokenProgram, SolanaSource::token2022Program}) {
    for (const auto& account : solana.tokenAccounts(address, program, stop)) {
      held[native] += account.sol;
      std::string mint(trimWhitespace(account.mint));
      if (network.nativeAliases().contains(mint)) mint = AssetID::kNative;
      AssetID asset{network, std::move(mint)};
      if (asset.isStable()) held[asset] += account.amount;
    }
  }
  return held;
}

// Only the stablecoins the kept movements touched are asked for: the explorer has no list
// of a wallet's tokens, and a stablecoin never moved is one the wallet never held here.
std::optional<Held> readEVM(const EVMSource& evm, const std::string& address, const Network& network,
                            const std::vector<Movement>& movements, const std::stop_token& stop) {
  const AssetID native = AssetID::native(network);
  Held held{{native, EVMProxy::balance(evm, address, network, stop)}};
  // Sets iterate in ascending text order, the order the reads are made in.
  for (const auto& alias : network.nativeAliases()) {
    held[native] += EVMProxy::tokenBalance(evm, alias, address, network, stop) / 1e18;
  }
  std::set<std::string, std::less<>> stables;
  for (const auto& movement : movements) {
    for (const auto& [asset, delta] : movement.deltas) {
      if (network.stablecoins().contains(asset)) stables.insert(asset);
    }
  }
  for (const auto& token : stables) {
    const double raw = EVMProxy::tokenBalance(evm, token, address, network, stop);
    const auto places = EVMProxy::tokenDecimals(evm, token, network, stop);
    if (!places) return std::nullopt;
    held[AssetID{network, token}] = raw / std::pow(10.0, *places);
  }
  return held;
}

}  // namespace

std::optional<Held> read(const DataSources& sources, const std::string& address, const Network& network,
                         const std::vector<Movement>& movements, std::stop_token stop) {
  try {
    switch (network.family()) {
      case Network::Family::solana: return readSolana(sources.solana, address, network, stop);
      case Network::Family::evm: return readEVM(sources.evm, address, network, movements, stop);
      case Network::Family::hyperliquid:
      case Network::Family::venue: return std::nullopt;
    }
  } catch (const std::exception&) {
    // Any failed request leaves the pair without cash; the review goes on without it.
  }
  return std::nullopt;
}

}  // namespace qx::LiveCash

namespace qx {

std::optional<std::map<AssetID, double>> Reviewer::readCash(const std::string& address, const Network& network,
                                                            const std::vector<Movement>& movements,
                                                            std::stop_token stop) const {
  return LiveCash::read(*sources_, address, network, movements, std::move(stop));
}

}  // namespace qx
