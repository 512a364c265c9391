#pragma once

#include <map>
#include <string>

namespace qx::Venues {

/// A venue's asset symbol to its CoinGecko price id ("BTC" to "bitcoin"). Symbols match
/// exactly, case and all; a symbol that is not a key has no entry.
const std::map<std::string, std::string, std::less<>>& coingecko();

}  // namespace qx::Venues
