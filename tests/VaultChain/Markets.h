#pragma once

#include <cstdint>

#include "Foundation/UInt128.h"
#include "Vault/Attestation.h"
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
  Address weth{}, v2Factory{}, v3Factory{}, quoter{}, positions{}, router{};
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
/// A token of its own with its V2 pair (unless told not) and, when asked, a full-range V3 pool
/// at 0.3 %, both at `tokens` per `wei`, made by the chain's second account: a test that moves
/// these prices moves no price another test reads.
struct Market {
  Address token{}, pair{}, pool{};
  const Address& at(Attestation::Venue venue) const { return venue == Attestation::Venue::uniswapV2 ? pair : pool; }
};
Market freshMarket(const LocalChain& chain, const Markets& m, UInt128 tokens, UInt128 wei, bool withPool = true,
                   bool withPair = true);
/// Gives `to` tokens of the markets' maker (the chain's second account).
void give(const LocalChain& chain, const Address& token, const Address& to, UInt128 amount);
/// `from` sells `amount` of `tokenIn`, which it holds, into the pool for the pool's other
/// token; on V3 the sale stops at the price limit when one is given.
void swapIn(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& from, Attestation::Venue venue,
            const Address& pool, const Address& tokenIn, UInt128 amount, UInt128 priceLimit = 0);
/// The full-range V3 position `lp` makes in the token's pool of the fee tier (made when
/// missing, at the price of `tokens` per `wei`); its id.
UInt128 mintPosition(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
                     UInt128 tokens, UInt128 wei, std::uint32_t fee);
/// The square root of the V3 price at a tick (1.0001 to the tick), Q64.96, times `nudge`: a
/// nudge just over 1 puts a price inside the tick, just above its lower edge.
UInt128 rootAtTick(std::int64_t tick, double nudge = 1);
/// The V3 tick of the token's price in WETH (WETH per token), in the pool's own terms: the
/// price of token1 in token0.
double tickOfPrice(const Markets& m, const Address& token, double wethPerToken);
/// The token's pool of the fee tier, made and started at `root` when missing; its address.
Address startPool(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
                  std::uint32_t fee, UInt128 root);
/// A V3 position of `lp` between two ticks of the pool of the fee tier, with at most the
/// amounts given (the position manager takes what the range at the pool's price needs); its id.
UInt128 mintRange(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
                  std::uint32_t fee, std::int64_t lower, std::int64_t upper, UInt128 tokens, UInt128 wei);
/// Takes the share (of 10,000) of a V3 position's liquidity out, back to its owner.
void pullPosition(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, UInt128 id,
                  std::uint32_t shareBps);
/// Takes the share (of 10,000) of what `lp` holds of a V2 pair's liquidity out.
void pullPair(const LocalChain& chain, const FirewallEVMSigner& lp, const Address& pair, std::uint32_t shareBps);
/// The square root of a V3 pool's price, Q64.96, from slot0.
UInt128 rootOf(const LocalChain& chain, const Address& pool);

/// Every market above, by the chain's second account; 100,000 tokens a coin in each.
Markets deployMarkets(const LocalChain& chain);
/// The same contracts' code put at a network's own addresses (WETH, both factories, the
/// quoter), as a development node standing in for that network holds them, with one token
/// and its V2 pair made there (no V3 pool: the factory's copy holds no fee tiers).
Markets marketsAt(const LocalChain& chain, const FirewallVault::EVMChain& at);

}  // namespace qx::test
