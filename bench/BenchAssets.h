#pragma once

#include <cstdint>
#include <string>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"

namespace qx::bench {

/// USDC on Base, the cash side of the made-up histories.
inline AssetID usdc() { return AssetID{Network::base(), "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913"}; }

/// A distinct 42-character token address for every index.
inline std::string tokenAddress(std::int64_t index) {
  std::string text = "0x" + std::to_string(1'000'000 + index);
  text.resize(42, '0');
  return text;
}

}  // namespace qx::bench
