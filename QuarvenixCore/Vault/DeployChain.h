#pragma once

#include <cstdint>
#include <vector>

namespace qx::FirewallEVM {

/// The DEX contracts a vault contract is created against, 20-byte addresses; the vault keeps
/// them, the quoter too, so that whoever adds the vault reads them from the vault itself. It lives with
/// the vault records, which make it (`FirewallVault::EVMChain::deployChain`), and the
/// contract calldata of the EVM client writes it.
struct Chain {
  std::vector<std::uint8_t> weth;
  std::vector<std::uint8_t> v2Factory;
  std::vector<std::uint8_t> v3Factory;
  std::vector<std::uint8_t> quoter;
  bool operator==(const Chain&) const = default;
};

}  // namespace qx::FirewallEVM
