// Reading a trading site's page address as a swap intent: the swap sites' sides, the cash
// words and addresses, the chain values, and the pages that give no intent at all.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Foundation/TokenLink.h"

namespace qx {
namespace {
namespace swap_intent_tests {

const std::string kMint = "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV";
const std::string kMint2 = "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263";
// As the output on a Solana site this counts as cash, so the Orca row reads as a sale of the input
// mint.
const std::string kUSDCSolana = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kWSOL = "So11111111111111111111111111111111111111112";
const std::string kEvm = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
// The same address as kEvm with its hex letters in capitals; the Aerodrome row passes this one and
// expects an intent equal to the one made from kEvm.
const std::string kEvmUpper = "0x6982508145454CE325DDBE47A25D4EC3D2311933";
const std::string kEvm2 = "0x1111111111111111111111111111111111111111";
const std::string kWETHMainnet = "0xC02aaA39b223FE8D0A0e5C4F27eAD9083C756Cc2";
// Cash on Base but an ordinary token on Ethereum: the same address makes one row a sale of the
// other side and another row a buy of this address.
const std::string kWETHBase = "0x4200000000000000000000000000000000000006";
const std::string kUSDCMainnet = "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48";

// An intent names just the token and its network. What is paid with is not part of it, so a swap
// from SOL and one from another token expect the same buy.
SwapIntent buy(Network network, const std::string& address) { return SwapIntent::buy(AssetID{network, address}); }
SwapIntent sell(Network network, const std::string& address) { return SwapIntent::sell(AssetID{network, address}); }

// An expected value of nullopt means the address gives no intent at all, while
// SwapIntent::unknown() means a page on a recognised site whose trade can't be told. The two
// compare as different, so a row must pick the right one.
struct Case {
  const char* name;
  std::string url;
  std::optional<SwapIntent> expected;
};

// The sides decide the result: cash in and token out is a buy, token in and cash out is a sell,
// and token to token is a buy of the one received. Two cash sides, or a token input with no
// output, stay unknown. An address of the wrong kind for the site's network doesn't count as a
// side, so a Solana mint paid on Uniswap gives unknown even though the output is a good EVM
// address.
TEST(SwapIntent, ReadsEachSwapSitesSidesIntoABuyASellOrUnknown) {
  const Network sol = Network::solana();
  const Network eth = Network::ethereum();
  const Network base = Network::base();
  // Expected in the row whose chain value is not recognised: PancakeSwap then keeps its own
  // default network.
  const Network bsc = Network::bsc();
  // Shared by the rows of recognised sites that settle on no trade. An input that is present but
  // unreadable, such as the ticker PEPE, belongs here, whereas an absent or empty input still
  // gives a buy.
  const SwapIntent unknown = SwapIntent::unknown();
  // In a Jupiter path the first piece is paid and the second received. "SOL--" plus a mint splits
  // into three pieces, loses the empty one and still forms a pair. "SOL-", a mint and "-X" keep
  // three, so the path is passed over and the query's sell=kMint2 with buy=USDC gives a sell of
  // kMint2. On the EVM sites, the chain value picks the network before the sides are judged: with
  // chain=8453 an output of kEvm is a buy on Base.
  const Case cases[] = {
      // Jupiter: the path pair wins, else the query.
      {"jupiter path cash-token", "https://jup.ag/swap/SOL-" + kMint, buy(sol, kMint)},
      {"jupiter path token-cash", "https://jup.ag/swap/" + kMint + "-USDC", sell(sol, kMint)},
      {"jupiter path A--B drops the empty piece", "https://jup.ag/swap/SOL--" + kMint, buy(sol, kMint)},
      {"jupiter path of three pieces falls back to the query",
       "https://jup.ag/swap/SOL-" + kMint + "-X?sell=" + kMint2 + "&buy=USDC", sell(sol, kMint2)},
      {"jupiter swap last falls back to the query", "https://jup.ag/swap?sell=SOL&buy=" + kMint, buy(sol, kMint)},
      {"jupiter query token to token buys the one received", "https://jup.ag/?sell=" + kMint + "&buy=" + kMint2,
       buy(sol, kMint2)},
      {"jupiter inputMint when sell is absent", "https://jup.ag/?inputMint=" + kMint + "&outputMint=" + kWSOL,
       sell(sol, kMint)},
      {"a www sub-domain matches the site", "https://www.jup.ag/swap/SOL-" + kMint, buy(sol, kMint)},
      {"query keys in capitals, first value wins",
       "https://raydium.io/swap/?INPUTMINT=sol&inputMint=" + kMint + "&OutputMint=" + kMint2, buy(sol, kMint2)},
      {"orca", "https://www.orca.so/?tokenIn=" + kMint + "&tokenOut=" + kUSDCSolana, sell(sol, kMint)},
      {"aerodrome binds to Base", "https://aerodrome.finance/swap?from=eth&to=" + kEvmUpper, buy(base, kEvm)},
      {"aerodrome WETH of Base is cash", "https://aerodrome.finance/swap?from=" + kEvm + "&to=" + kWETHBase,
       sell(base, kEvm)},
      {"meteora is always unknown", "https://app.meteora.ag/dlmm/" + kMint + "?inputMint=SOL&outputMint=" + kMint,
       unknown},
      // Cash words in any case; the network's wrapped coin and stablecoins on that network only.
      {"cash words in any case", "https://app.uniswap.org/swap?inputCurrency=NATIVE&outputCurrency=" + kEvm,
       buy(eth, kEvm)},
      {"WeTh is a cash word", "https://app.uniswap.org/swap?inputCurrency=WeTh&outputCurrency=" + kEvm, buy(eth, kEvm)},
      {"mainnet WETH address is cash on Ethereum",
       "https://app.uniswap.org/swap?inputCurrency=" + kWETHMainnet + "&outputCurrency=" + kEvm, buy(eth, kEvm)},
      {"mainnet USDC address is cash on Ethereum",
       "https://app.uniswap.org/swap?inputCurrency=" + kEvm + "&outputCurrency=" + kUSDCMainnet, sell(eth, kEvm)},
      {"Base's WETH is a token on Ethereum",
       "https://app.uniswap.org/swap?inputCurrency=eth&outputCurrency=" + kWETHBase, buy(eth, kWETHBase)},
      // Missing inputs: only a page that names none counts as a buy.
      {"uniswap without input", "https://app.uniswap.org/swap?outputCurrency=" + kEvm, buy(eth, kEvm)},
      {"uniswap with an empty input", "https://app.uniswap.org/swap?inputCurrency=&outputCurrency=" + kEvm,
       buy(eth, kEvm)},
      {"uniswap with a bare ticker as input", "https://app.uniswap.org/swap?inputCurrency=PEPE&outputCurrency=" + kEvm,
       unknown},
      {"a Solana mint on an EVM site is no side",
       "https://app.uniswap.org/swap?inputCurrency=" + kMint + "&outputCurrency=" + kEvm, unknown},
      {"an EVM address on a Solana site is no side", "https://raydium.io/swap/?inputMint=sol&outputMint=" + kEvm,
       unknown},
      // The chain value.
      {"chain base binds to Base",
       "https://app.uniswap.org/swap?chain=base&inputCurrency=ETH&outputCurrency=" + kEvm, buy(base, kEvm)},
      {"chain Mainnet binds to Ethereum",
       "https://pancakeswap.finance/swap?chain=Mainnet&inputCurrency=BNB&outputCurrency=" + kEvm, buy(eth, kEvm)},
      {"chain 8453 binds to Base",
       "https://pancakeswap.finance/swap?chain=8453&outputCurrency=" + kEvm, buy(base, kEvm)},
      {"an unknown chain keeps the default",
       "https://pancakeswap.finance/swap?chain=zksync&inputCurrency=" + kEvm2 + "&outputCurrency=" + kEvm,
       buy(bsc, kEvm)},
      {"an empty chain keeps the default", "https://app.uniswap.org/swap?chain=&outputCurrency=" + kEvm,
       buy(eth, kEvm)},
      // Undecided pairs.
      {"two cash sides", "https://app.uniswap.org/swap?inputCurrency=ETH&outputCurrency=USDC", unknown},
      {"no sides at all", "https://app.uniswap.org/swap", unknown},
      {"a token input and no output", "https://app.uniswap.org/swap?inputCurrency=" + kEvm, unknown},
      // Trading-site pages.
      {"a token page", "https://dexscreener.com/solana/" + kMint, SwapIntent::page(TokenLink::pool(sol, kMint))},
      {"a launchpad token page", "https://pump.fun/coin/" + kMint,
       SwapIntent::page(TokenLink::token(AssetID{sol, kMint}))},
      {"a trading-site page naming nothing", "https://pump.fun/board", unknown},
      // No intent at all.
      {"a terminal's page", "https://axiom.trade/meme/" + kMint, std::nullopt},
      {"a terminal's sub-domain", "https://photon-sol.tinyastro.io/en/lp/" + kMint, std::nullopt},
      {"a site on neither list", "https://example.com/swap?outputCurrency=" + kEvm, std::nullopt},
      {"a look-alike domain", "https://notjup.ag/swap/SOL-" + kMint, std::nullopt},
      {"no URL", "swap SOL for " + kMint, std::nullopt},
      {"no host", "file:///swap/SOL-" + kMint, std::nullopt},
      {"empty", "", std::nullopt},
  };
  // Base is passed for every row, yet Uniswap pages without a chain expect Ethereum, so this
  // argument does not replace a swap site's own network. EXPECT lets the remaining rows run after
  // a failure, and the name tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(TokenLink::intent(c.url, base), c.expected) << c.name;
}

// The table above compares whole intents, so its results mean something only if equality tells
// apart the direction, the network and the kind of link.
TEST(SwapIntent, EqualityLooksAtNetworkIDsAddressesAndCases) {
  // A network looked up by name must equal the one from the factory function, or intents built in
  // the two ways would never match.
  EXPECT_EQ(buy(Network::base(), kEvm), buy(*Network::named("base"), kEvm));
  EXPECT_NE(buy(Network::base(), kEvm), sell(Network::base(), kEvm));
  EXPECT_NE(buy(Network::base(), kEvm), buy(Network::ethereum(), kEvm));
  // The same address as a pool and as a token must differ: the DexScreener row expects the first
  // and the pump.fun row the second.
  EXPECT_NE(SwapIntent::page(TokenLink::pool(Network::solana(), kMint)),
            SwapIntent::page(TokenLink::token(AssetID{Network::solana(), kMint})));
  EXPECT_EQ(SwapIntent::unknown(), SwapIntent::unknown());
}

}  // namespace swap_intent_tests
}  // namespace
}  // namespace qx
