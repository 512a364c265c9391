// The sample trader's wallets, recognised in their normal form.
#include "Model/SampleWallets.h"

#include "Model/WalletList.h"
#include "Sample/Sample.h"

namespace qx::app {

bool areSampleWallets(const std::vector<Wallet>& wallets) { return Sample::isSample(normalisedWallets(wallets)); }

}  // namespace qx::app
