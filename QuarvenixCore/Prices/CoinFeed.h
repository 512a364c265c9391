#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Foundation/Network.h"

namespace qx {

/// One Chainlink price feed of a major coin: the EVM network it lives on and its proxy
/// contract ("0x" and 40 lower-case hex digits).
struct CoinFeed {
  Network network{};
  std::string proxy{};

  /// Coin price key → its feeds. Only the first of each list is read; the others are kept
  /// for reference. The keys are exactly the coins the coin prices store answers.
  static const std::map<std::string, std::vector<CoinFeed>, std::less<>>& byCoin();

  bool operator==(const CoinFeed&) const = default;
};

}  // namespace qx
