#pragma once

#include <vector>

#include "Foundation/Wallet.h"

namespace qx::app {

/// Whether `wallets` are the sample trader's, their addresses compared in their family's normal
/// form.
bool areSampleWallets(const std::vector<Wallet>& wallets);

}  // namespace qx::app
