#include "VaultChain/Markets.h"

#include <cmath>

#include "Vault/FirewallVault.h"

namespace qx::test {

void approve(const LocalChain& chain, const FirewallEVMSigner& from, const Address& token, const Address& spender) {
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
  chain.send(lp, token, calldata("transfer(address,uint256)", {word(pair), word(tokens)}));
  chain.send(lp, m.weth, calldata("transfer(address,uint256)", {word(pair), word(wei)}));
  chain.send(lp, pair, calldata("mint(address)", {word(lp.address())}));
  return pair;
}

Address v3Pool(const LocalChain& chain, const Markets& m, const FirewallEVMSigner& lp, const Address& token,
               UInt128 tokens, UInt128 wei, std::uint32_t fee) {
  const bool tokenFirst = token < m.weth;
  const Address& first = tokenFirst ? token : m.weth;
  const Address& second = tokenFirst ? m.weth : token;
  const double amount0 = static_cast<double>(tokenFirst ? tokens : wei);
  const double amount1 = static_cast<double>(tokenFirst ? wei : tokens);
  const auto root = static_cast<UInt128>(std::sqrt(amount1 / amount0) * std::ldexp(1.0, 96));
  chain.send(lp, m.positions,
             calldata("createAndInitializePoolIfNecessary(address,address,uint24,uint160)",
                      {word(first), word(second), word(fee), word(root)}));
  approve(chain, lp, token, m.positions);
  approve(chain, lp, m.weth, m.positions);
  chain.send(lp, m.positions,
             calldata("mint((address,address,uint24,int24,int24,uint256,uint256,uint256,uint256,address,uint256))",
                      {word(first), word(second), word(fee), negativeWord(887220), word(887220),
                       word(tokenFirst ? tokens : wei), word(tokenFirst ? wei : tokens), word(0), word(0),
                       word(lp.address()), word(UInt128(4'000'000'000ULL))}));
  return addressOf(chain.call(m.v3Factory, calldata("getPool(address,address,uint24)", {word(token), word(m.weth), word(fee)})));
}

Markets deployMarkets(const LocalChain& chain) {
  const auto& lp = chain.accounts()[1];
  Markets m;
  m.weth = chain.deploy(lp, LocalChain::artifact("@uniswap/v2-periphery/build/WETH9.json"));
  m.v2Factory = chain.deploy(lp, joined({LocalChain::artifact("@uniswap/v2-core/build/UniswapV2Factory.json"), word(lp.address())}));
  m.v3Factory = chain.deploy(lp, LocalChain::artifact("@uniswap/v3-core/artifacts/contracts/UniswapV3Factory.sol/UniswapV3Factory.json"));
  m.quoter = chain.deploy(lp, joined({LocalChain::artifact("@uniswap/v3-periphery/artifacts/contracts/lens/QuoterV2.sol/QuoterV2.json"),
                                      word(m.v3Factory), word(m.weth)}));
  m.positions = chain.deploy(
      lp, joined({LocalChain::artifact(
                      "@uniswap/v3-periphery/artifacts/contracts/NonfungiblePositionManager.sol/NonfungiblePositionManager.json"),
                  word(m.v3Factory), word(m.weth), word(lp.address())}));
  const Bytes erc20 = LocalChain::artifact("@uniswap/v2-core/build/ERC20.json");
  m.tokenA = chain.deploy(lp, joined({erc20, word(1'000'000'000 * kTokenUnit)}));
  m.tokenB = chain.deploy(lp, joined({erc20, word(1'000'000'000 * kTokenUnit)}));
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
    chain.rpc("hardhat_setCode", {hex0x(into), hex0x(chain.code(from))});
  };
  place(made.weth, at.weth, m.weth);
  place(made.v2Factory, at.v2Factory, m.v2Factory);
  place(made.v3Factory, at.v3Factory, m.v3Factory);
  place(made.quoter, at.quoter, m.quoter);
  m.tokenA = made.tokenA;
  m.tokenB = made.tokenB;
  wrap(chain, lp, m.weth, 30 * kEther);
  m.pairA = v2Pair(chain, m, lp, m.tokenA, 2'000'000 * kTokenUnit, 20 * kEther);
  m.pairB = v2Pair(chain, m, lp, m.tokenB, 1'000'000 * kTokenUnit, 10 * kEther);
  return m;
}

}  // namespace qx::test
