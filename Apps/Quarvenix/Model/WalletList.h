#pragma once

#include <vector>

#include "Foundation/Wallet.h"

namespace qx::app {

/// The wallets with every address in its family's normal form (EVM addresses in lower case): the
/// form in which the model matches and keys wallets.
std::vector<Wallet> normalisedWallets(std::vector<Wallet> list);
/// Two wallet lists are the same list once their addresses are normalised.
bool sameWallets(const std::vector<Wallet>& a, const std::vector<Wallet>& b);

}  // namespace qx::app
