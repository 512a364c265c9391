// The sample trader's wallets, recognised in their normal form.
#include "Model/SampleWallets.h"

#include "Foundation/AssetID.h"
#include "Sample/Sample.h"

namespace qx::app {

bool areSampleWallets(const std::vector<Wallet>& wallets) {
  std::vector<Wallet> normal = wallets;
  for (auto& wallet : normal) wallet.address = AssetID::normalizedAddress(wallet.address, wallet.family());
  return Sample::isSample(normal);
}

}  // namespace qx::app
