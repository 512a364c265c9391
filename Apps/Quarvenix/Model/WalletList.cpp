// The wallets' normal form, in which the model matches and keys them.
#include "Model/WalletList.h"

#include "Foundation/AssetID.h"

namespace qx::app {

std::vector<Wallet> normalisedWallets(std::vector<Wallet> list) {
  for (auto& wallet : list) wallet.address = AssetID::normalizedAddress(wallet.address, wallet.family());
  return list;
}

bool sameWallets(const std::vector<Wallet>& a, const std::vector<Wallet>& b) {
  return a.size() == b.size() && normalisedWallets(a) == normalisedWallets(b);
}

}  // namespace qx::app
