#pragma once

#include <cstdint>

#include "Foundation/UInt128.h"
#include "Vault/FirewallVault.h"
#include "VaultChain/LocalChain.h"
#include "VaultEVM/FirewallEVMSigner.h"

namespace qx::test {

inline constexpr UInt128 kEther = 1'000'000'000'000'000'000ULL;
inline constexpr UInt128 kTokenUnit = 1'000'000'000'000'000'000ULL;

// The DEX the vault trades on: WETH, both factories, the V3 quoter, and two test tokens with
// V2 pairs against WETH (the first also with a V3 pool), all deployed from the packages'
// own compiled artifacts.
struct Markets {
  Address weth{}, v2Factory{}, v3Factory{}, quoter{}, positions{};
  Address tokenA{}, tokenB{}, pairA{}, pairB{}, poolA{};

  FirewallVault::EVMChain chain() const {
    return {hex0x(weth), hex0x(v2Factory), hex0x(v3Factory), hex0x(quoter)};
  }
};

void approve(const LocalChain& chain, const FirewallEVMSigner& from, const Address& token, const Address& spender);
void wrap(const LocalChain& chain, const FirewallEVMSigner& from, const Address& weth, UInt128 wei);
/// A V2 pair of the token against WETH, with the liquidity of `tokens` and `wei`.
Address v2Pair(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
               UInt128 tokens, UInt128 wei);
/// A full-range V3 position at the price of `tokens` per `wei`, fee tier 0.3 % unless named.
Address v3Pool(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
               UInt128 tokens, UInt128 wei, std::uint32_t fee = 3000);
/// Every market above, by the chain's second account; 100,000 tokens a coin in each.
Markets deployMarkets(const LocalChain& chain);
/// The same contracts' code put at a network's own addresses (WETH, both factories, the
/// quoter), as a development node standing in for that network holds them, with one token
/// and its V2 pair made there (no V3 pool: the factory's copy holds no fee tiers).
Markets marketsAt(const LocalChain& chain, const FirewallVault::EVMChain& at);

}  // namespace qx::test
