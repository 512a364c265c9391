/*
 * Builds Uniswap v2 and v3 markets on a LocalChain and lets tests trade in them or withdraw their
 * liquidity. deployMarkets installs the contracts, marketsAt places code at addresses a vault's
 * chain settings name, and freshMarket adds a token with markets of its own; accounts()[1]
 * provides the liquidity in all three. The state lives on the chain, so the order of transactions
 * matters: ether is wrapped and spending approved before a mint or swap needs them. Uniswap sorts
 * a market's two tokens by address, so amounts and prices change sides when the token sorts after
 * WETH.
 */
#include "VaultChain/Markets.h"

#include <cmath>

#include "Vault/FirewallVault.h"
#include "VaultEVM/FirewallEVMClient.h"

namespace qx::test {

void approve(const LocalChain& chain, const FirewallEVMSigner& from, const Address& token, const Address& spender) {
  // A word of all 0xFF bytes is the largest uint256, in effect an unlimited allowance.
  chain.send(from, token, calldata("approve(address,uint256)", {word(spender), Bytes(32, 0xFF)}));
}

void wrap(const LocalChain& chain, const FirewallEVMSigner& from, const Address& weth, UInt128 wei) {
  for (UInt128 left = wei; left > 0;) {
    const UInt128 part = std::min<UInt128>(left, 10 * kEther);
    chain.send(from, weth, calldata("deposit()"), static_cast<std::uint64_t>(part));
    left -= part;
  }
}

Address v2Pair(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
               UInt128 tokens, UInt128 wei) {
  chain.send(lp, m.v2Factory, calldata("createPair(address,address)", {word(token), word(m.weth)}));
  const Address pair = addressOf(chain.call(m.v2Factory, calldata("getPair(address,address)", {word(token), word(m.weth)})));
  // A v2 pair has no deposit call that pulls tokens: mint credits whatever its balances exceed the
  // recorded reserves by. Both transfers must therefore land before the mint, and lp must already
  // hold the WETH.
  chain.send(lp, token, calldata("transfer(address,uint256)", {word(pair), word(tokens)}));
  chain.send(lp, m.weth, calldata("transfer(address,uint256)", {word(pair), word(wei)}));
  chain.send(lp, pair, calldata("mint(address)", {word(lp.address())}));
  return pair;
}

UInt128 mintPosition(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
                     UInt128 tokens, UInt128 wei, std::uint32_t fee) {
  // Arrays compare byte by byte from the front, which for addresses is the numeric order Uniswap
  // uses to choose token0.
  const bool tokenFirst = token < m.weth;
  const Address& first = tokenFirst ? token : m.weth;
  const Address& second = tokenFirst ? m.weth : token;
  const double amount0 = static_cast<double>(tokenFirst ? tokens : wei);
  const double amount1 = static_cast<double>(tokenFirst ? wei : tokens);
  // A v3 pool stores its price as the square root of token1 per token0, scaled by 2^96. With
  // 2,000,000 tokens against 20 WETH and the token first, the ratio is 0.00001 and the root about
  // 0.00316 * 2^96. Both amounts must be above zero.
  const auto root = static_cast<UInt128>(std::sqrt(amount1 / amount0) * std::ldexp(1.0, 96));
  // If the pool already has a price, this call leaves it alone and root has no effect.
  chain.send(lp, m.positions,
             calldata("createAndInitializePoolIfNecessary(address,address,uint24,uint160)",
                      {word(first), word(second), word(fee), word(root)}));
  approve(chain, lp, token, m.positions);
  approve(chain, lp, m.weth, m.positions);
  // The widest range the tier's tick spacing allows.
  const std::uint64_t spacing = fee == 100 ? 1 : fee == 500 ? 10 : fee == 3000 ? 60 : 200;
  // Range ends must be multiples of the spacing, and 887272 is the largest tick v3 knows. Integer
  // division rounds down to a multiple: spacing 60 gives 887220, spacing 200 gives 887200.
  const std::uint64_t widest = 887272 / spacing * spacing;
  // The two zeros accept any amounts actually deposited, and the last word is a deadline in Unix
  // seconds, late enough to outlast the days a test skips.
  chain.send(lp, m.positions,
             calldata("mint((address,address,uint24,int24,int24,uint256,uint256,uint256,uint256,address,uint256))",
                      {word(first), word(second), word(fee), negativeWord(widest), word(widest),
                       word(tokenFirst ? tokens : wei), word(tokenFirst ? wei : tokens), word(0), word(0),
                       word(lp.address()), word(UInt128(4'000'000'000ULL))}));
  // A sent transaction yields only its hash, so the new position's id is read back: the manager
  // lists an owner's positions by index and appends the newest at the end.
  const UInt128 owned = number(chain.call(m.positions, calldata("balanceOf(address)", {word(lp.address())})));
  return number(
      chain.call(m.positions, calldata("tokenOfOwnerByIndex(address,uint256)", {word(lp.address()), word(owned - 1)})));
}

// The price at a tick is 1.0001^tick, so its root is 1.0001^(tick / 2); the cast before the
// division keeps the half of an odd tick. nudge multiplies the price, hence its own square root:
// tick 0 with nudge 1 gives exactly 2^96.
UInt128 rootAtTick(std::int64_t tick, double nudge) {
  const long double root = std::pow(1.0001L, static_cast<long double>(tick) / 2) * std::sqrt(static_cast<long double>(nudge));
  return static_cast<UInt128>(std::ldexp(root, 96));
}

double tickOfPrice(const Markets& m, const Address& token, double wethPerToken) {
  const double price = token < m.weth ? wethPerToken : 1 / wethPerToken;
  return std::log(price) / std::log(1.0001);
}

// Creates the pool with a price but no liquidity, for mintRange to fill. getPool accepts the two
// tokens in either order, so only the creating call has to sort them.
Address startPool(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
                  std::uint32_t fee, UInt128 root) {
  const bool tokenFirst = token < m.weth;
  chain.send(lp, m.positions,
             calldata("createAndInitializePoolIfNecessary(address,address,uint24,uint160)",
                      {word(tokenFirst ? token : m.weth), word(tokenFirst ? m.weth : token), word(fee), word(root)}));
  return addressOf(chain.call(m.v3Factory, calldata("getPool(address,address,uint24)", {word(token), word(m.weth), word(fee)})));
}

namespace {

/// A tick as a two's-complement word.
Bytes tickWord(std::int64_t tick) {
  // Zero takes the unsigned branch, as negativeWord cannot express it.
  return tick < 0 ? negativeWord(static_cast<std::uint64_t>(-tick)) : word(static_cast<UInt128>(tick));
}

}  // namespace

// The pool must already exist with a price. lower and upper are the pool's own ticks, in token1
// per token0, and must be multiples of the tier's spacing with lower below upper. A range wholly
// above the current tick takes only token0, one wholly below only token1.
UInt128 mintRange(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
                  std::uint32_t fee, std::int64_t lower, std::int64_t upper, UInt128 tokens, UInt128 wei) {
  const bool tokenFirst = token < m.weth;
  approve(chain, lp, token, m.positions);
  approve(chain, lp, m.weth, m.positions);
  chain.send(lp, m.positions,
             calldata("mint((address,address,uint24,int24,int24,uint256,uint256,uint256,uint256,address,uint256))",
                      {word(tokenFirst ? token : m.weth), word(tokenFirst ? m.weth : token), word(fee), tickWord(lower),
                       tickWord(upper), word(tokenFirst ? tokens : wei), word(tokenFirst ? wei : tokens), word(0),
                       word(0), word(lp.address()), word(UInt128(4'000'000'000ULL))}));
  const UInt128 owned = number(chain.call(m.positions, calldata("balanceOf(address)", {word(lp.address())})));
  return number(
      chain.call(m.positions, calldata("tokenOfOwnerByIndex(address,uint256)", {word(lp.address()), word(owned - 1)})));
}

Address v3Pool(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
               UInt128 tokens, UInt128 wei, std::uint32_t fee) {
  mintPosition(chain, m, lp, token, tokens, wei, fee);
  return addressOf(chain.call(m.v3Factory, calldata("getPool(address,address,uint24)", {word(token), word(m.weth), word(fee)})));
}

void pullPosition(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, UInt128 id,
                  std::uint32_t shareBps) {
  const auto position = FirewallEVMClient::words(chain.call(m.positions, calldata("positions(uint256)", {word(id)})));
  // The eighth word of positions() is the liquidity, after nonce, operator, both tokens, fee and
  // the two ticks.
  const UInt128 liquidity = number(position.at(7));
  // Splitting by 10000 avoids a product beyond 128 bits. Liquidity 12345 at 2500 basis points
  // gives 1 * 2500 + 2345 * 2500 / 10000 = 3086, and 10000 gives back all 12345. shareBps must not
  // exceed 10000.
  const UInt128 taken = liquidity / 10000 * shareBps + liquidity % 10000 * shareBps / 10000;
  // Sixteen zero bytes and sixteen 0xFF make the largest uint128, which asks collect for
  // everything owed.
  Bytes all128(16, 0);
  all128.resize(32, 0xFF);
  chain.send(lp, m.positions,
             calldata("decreaseLiquidity((uint256,uint128,uint256,uint256,uint256))",
                      {word(id), word(taken), word(0), word(0), word(UInt128(4'000'000'000ULL))}));
  // decreaseLiquidity only credits the withdrawn tokens to the position; collect pays them out,
  // along with any fees credited to it.
  chain.send(lp, m.positions,
             calldata("collect((uint256,address,uint128,uint128))", {word(id), word(lp.address()), all128, all128}));
}

void pullPair(const LocalChain& chain, const FirewallEVMSigner& lp, const Address& pair, std::uint32_t shareBps) {
  const UInt128 held = number(chain.call(pair, calldata("balanceOf(address)", {word(lp.address())})));
  // burn redeems the liquidity tokens the pair itself holds, so they are sent there first.
  // Dividing before multiplying keeps the product small but drops the remainder: even a share of
  // 10000 leaves lp with held % 10000 units.
  chain.send(lp, pair, calldata("transfer(address,uint256)", {word(pair), word(held / 10000 * shareBps)}));
  chain.send(lp, pair, calldata("burn(address)", {word(lp.address())}));
}

// For v3 pools only: the first word of slot0 is the current root price, on the same 2^96 scale as
// rootAtTick.
UInt128 rootOf(const LocalChain& chain, const Address& pool) {
  return number(FirewallEVMClient::words(chain.call(pool, calldata("slot0()"))).at(0));
}

void give(const LocalChain& chain, const Address& token, const Address& to, UInt128 amount) {
  // Account 1 deployed the test tokens and received their whole supply, so it can hand them out.
  chain.send(chain.accounts()[1], token, calldata("transfer(address,uint256)", {word(to), word(amount)}));
}

// Sells an exact amount of tokenIn, straight to the pair on v2 and through the router on v3.
// priceLimit counts only on v3, where zero means no limit and reaching the limit ends the swap
// with part of the amount unspent.
void swapIn(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& from, Attestation::Venue venue,
            const Address& pool, const Address& tokenIn, UInt128 amount, UInt128 priceLimit) {
  const Address token0 = addressOf(chain.call(pool, calldata("token0()")));
  if (venue == Attestation::Venue::uniswapV2) {
    const auto reserves = FirewallEVMClient::words(chain.call(pool, calldata("getReserves()")));
    const bool inFirst = tokenIn == token0;
    const UInt128 reserveIn = number(reserves.at(inFirst ? 0 : 1)), reserveOut = number(reserves.at(inFirst ? 1 : 0));
    // The pair's own formula, in doubles only for the size of the product: the last unit
    // is left in the pair.
    const double out = static_cast<double>(amount) * 997 * static_cast<double>(reserveOut) /
                       (static_cast<double>(reserveIn) * 1000 + static_cast<double>(amount) * 997);
    // A double has about 16 digits and may round above the exact result, and the pair reverts when
    // asked for too much; taking off a trillionth outweighs that rounding.
    const UInt128 taken = static_cast<UInt128>(out * (1 - 1e-12));
    // The pair works out its input from its balance, so the tokens must arrive before swap is
    // called.
    chain.send(from, tokenIn, calldata("transfer(address,uint256)", {word(pool), word(amount)}));
    // The output goes on the side opposite the input. 128 is the offset of the bytes argument,
    // just past four 32-byte head words, and 0 its length; empty data means the pair makes no
    // callback.
    chain.send(from, pool, calldata("swap(uint256,uint256,address,bytes)",
                                    {word(inFirst ? 0 : taken), word(inFirst ? taken : 0), word(from.address()),
                                     word(128), word(0)}));
    return;
  }
  const Address tokenOut = tokenIn == token0 ? addressOf(chain.call(pool, calldata("token1()"))) : token0;
  // The router finds the pool from the two tokens and the fee, not from an address, so the fee is
  // read from the pool that is meant.
  const UInt128 fee = number(chain.call(pool, calldata("fee()")));
  approve(chain, from, tokenIn, m.router);
  chain.send(from, m.router,
             calldata("exactInputSingle((address,address,uint24,address,uint256,uint256,uint256,uint160))",
                      {word(tokenIn), word(tokenOut), word(fee), word(from.address()), word(UInt128(4'000'000'000ULL)),
                       word(amount), word(0), word(priceLimit)}));
}

Market freshMarket(const LocalChain& chain, const Markets& m, UInt128 tokens, UInt128 wei, bool withPool,
                   bool withPair) {
  const auto& lp = chain.accounts()[1];
  Market out;
  // Constructor arguments follow the creation code as ABI words; here the single one is the
  // token's supply.
  out.token = chain.deploy(lp, joined({LocalChain::artifact("@uniswap/v2-core/build/ERC20.json"),
                                       word(1'000'000'000 * kTokenUnit)}));
  // Wraps just what the chosen markets will take, wei for each; with neither chosen, nothing is
  // wrapped and both addresses keep their defaults.
  wrap(chain, lp, m.weth, (withPool ? wei : 0) + (withPair ? wei : 0));
  if (withPair) out.pair = v2Pair(chain, m, lp, out.token, tokens, wei);
  if (withPool) out.pool = v3Pool(chain, m, lp, out.token, tokens, wei);
  return out;
}

// WETH and the factories come first because the constructors of the quoter, position manager and
// router take their addresses.
Markets deployMarkets(const LocalChain& chain) {
  const auto& lp = chain.accounts()[1];
  Markets m;
  m.weth = chain.deploy(lp, LocalChain::artifact("@uniswap/v2-periphery/build/WETH9.json"));
  m.v2Factory = chain.deploy(lp, joined({LocalChain::artifact("@uniswap/v2-core/build/UniswapV2Factory.json"), word(lp.address())}));
  m.v3Factory = chain.deploy(lp, LocalChain::artifact("@uniswap/v3-core/artifacts/contracts/UniswapV3Factory.sol/UniswapV3Factory.json"));
  m.quoter = chain.deploy(lp, joined({LocalChain::artifact("@uniswap/v3-periphery/artifacts/contracts/lens/QuoterV2.sol/QuoterV2.json"),
                                      word(m.v3Factory), word(m.weth)}));
  // The third argument is the contract that describes positions for tokenURI. Nothing here asks
  // for that, so lp's address fills the place.
  m.positions = chain.deploy(
      lp, joined({LocalChain::artifact(
                      "@uniswap/v3-periphery/artifacts/contracts/NonfungiblePositionManager.sol/NonfungiblePositionManager.json"),
                  word(m.v3Factory), word(m.weth), word(lp.address())}));
  m.router = chain.deploy(lp, joined({LocalChain::artifact("@uniswap/v3-periphery/artifacts/contracts/SwapRouter.sol/SwapRouter.json"),
                                      word(m.v3Factory), word(m.weth)}));
  const Bytes erc20 = LocalChain::artifact("@uniswap/v2-core/build/ERC20.json");
  m.tokenA = chain.deploy(lp, joined({erc20, word(1'000'000'000 * kTokenUnit)}));
  m.tokenB = chain.deploy(lp, joined({erc20, word(1'000'000'000 * kTokenUnit)}));
  // The three markets below take 20 + 10 + 20 ether, which leaves the provider 10 WETH.
  wrap(chain, lp, m.weth, 60 * kEther);
  // 100,000 tokens a coin in every market.
  m.pairA = v2Pair(chain, m, lp, m.tokenA, 2'000'000 * kTokenUnit, 20 * kEther);
  m.pairB = v2Pair(chain, m, lp, m.tokenB, 1'000'000 * kTokenUnit, 10 * kEther);
  m.poolA = v3Pool(chain, m, lp, m.tokenA, 2'000'000 * kTokenUnit, 20 * kEther);
  return m;
}


Markets marketsAt(const LocalChain& chain, const FirewallVault::EVMChain& at) {
  const auto& lp = chain.accounts()[1];
  const Markets made = deployMarkets(chain);
  Markets m;
  const auto place = [&](const Address& from, const std::string& to, Address& into) {
    into = addressOf(*bytesFromHex0x(to));
    // Only runtime code is copied, not storage. The v3 factory's fee tiers are written by its
    // constructor and so are absent at the new address, while v2 pairs can be created from empty
    // storage.
    chain.rpc("hardhat_setCode", {hex0x(into), hex0x(chain.code(from))});
  };
  place(made.weth, at.weth, m.weth);
  place(made.v2Factory, at.v2Factory, m.v2Factory);
  place(made.v3Factory, at.v3Factory, m.v3Factory);
  place(made.quoter, at.quoter, m.quoter);
  m.tokenA = made.tokenA;
  m.tokenB = made.tokenB;
  // Balances are storage too, so the provider has no WETH at the new address and wraps again: 20 +
  // 10 ether for the two pairs. positions, router and poolA stay unset.
  wrap(chain, lp, m.weth, 30 * kEther);
  m.pairA = v2Pair(chain, m, lp, m.tokenA, 2'000'000 * kTokenUnit, 20 * kEther);
  m.pairB = v2Pair(chain, m, lp, m.tokenB, 1'000'000 * kTokenUnit, 10 * kEther);
  return m;
}

}  // namespace qx::test
