/*
 * Checks how TokenLink turns a text, either a bare address or a trading site's URL, into a token
 * or a pool on a network, or into nothing. A table of texts covers parse; smaller tests cover the
 * chain words, the host matching of isTradingSite and the host settings. The tests share the
 * addresses at the top and, through TokenLinkHosts::install, one installed set of hosts. The last
 * test changes that set and has to put the defaults back, since the other tests name the default
 * hosts.
 */
#include "Foundation/TokenLink.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"

namespace qx {
namespace {
namespace token_link_tests {  // the file's own names, apart from its folder's in the unity build

const std::string kMint = "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV";
const std::string kPoolSol = "8sLbNZoA1cfnvMJLPfp98ZLAnFSYCFApfJKMbiXNLwxj";
const std::string kEvm = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
// The same address as kEvm with its hex letters in capitals. It tells a result that is
// lower-cased, as for a bare token address, from one that keeps the text's case, as for a
// dexscreener pair.
const std::string kEvmUpper = "0x6982508145454CE325DDBE47A25D4EC3D2311933";

TokenLink tok(Network network, const std::string& address) { return TokenLink::token(AssetID{network, address}); }

struct Case {
  const char* name;
  std::string text;
  // nullopt means that parse must refuse the text; a refusal is an ordinary result here, not an
  // exception.
  std::optional<TokenLink> expected;
};

TEST(TokenLink, ReadsBareAddressesAndEachSiteShape) {
  const Network eth = Network::ethereum();
  // The rows fix which network wins. A known chain in the URL beats the assumed one: gmgn.ai/eth
  // gives ethereum though base is assumed. Under gmgn and birdeye an unknown chain word leaves the
  // choice to the address: base58 gives solana, 0x gives the assumed base. Dexscreener refuses an
  // unknown chain, and bullx refuses a 0x address without a chain instead of assuming one. A known
  // chain with an address of the other form is refused too, such as a 0x token under gmgn.ai/sol.
  const Case cases[] = {
      // Bare addresses.
      {"bare 0x address, trimmed and lower-cased", "  " + kEvmUpper + "\n", tok(Network::base(), kEvm)},
      {"wrapped coin of the assumed network", "0x4200000000000000000000000000000000000006",
       TokenLink::token(AssetID::native(Network::base()))},
      {"bare base58 address", kMint, tok(Network::solana(), kMint)},
      {"import reference", "import:kraken:PEPE", std::nullopt},
      // DexScreener.
      {"dexscreener solana pair", "https://dexscreener.com/solana/" + kPoolSol,
       TokenLink::pool(Network::solana(), kPoolSol)},
      {"dexscreener base pair keeps its case", "https://dexscreener.com/base/" + kEvmUpper,
       TokenLink::pool(Network::base(), kEvmUpper)},
      {"dexscreener solana with 0x pair", "https://dexscreener.com/solana/" + kEvm, std::nullopt},
      {"dexscreener unknown chain", "https://dexscreener.com/fantom/" + kEvm, std::nullopt},
      {"dexscreener one part", "https://dexscreener.com/solana", std::nullopt},
      // GMGN.
      {"gmgn sol token", "https://gmgn.ai/sol/token/" + kMint, tok(Network::solana(), kMint)},
      {"gmgn eth token while base is assumed", "https://gmgn.ai/eth/token/" + kEvm, tok(eth, kEvm)},
      {"gmgn unknown chain word, address decides", "https://gmgn.ai/tron/token/" + kMint, tok(Network::solana(), kMint)},
      {"gmgn token after referral prefix", "https://gmgn.ai/sol/token/ref_" + kMint, tok(Network::solana(), kMint)},
      {"gmgn sol chain with 0x token", "https://gmgn.ai/sol/token/" + kEvm, std::nullopt},
      {"gmgn other page", "https://gmgn.ai/sol/address/" + kMint, std::nullopt},
      // Axiom.
      {"axiom meme pool on solana", "https://axiom.trade/meme/" + kPoolSol, TokenLink::pool(Network::solana(), kPoolSol)},
      {"axiom pool with chain=base", "https://axiom.trade/meme/" + kPoolSol + "?chain=base", std::nullopt},
      {"axiom bnb pool", "https://axiom.trade/meme/" + kEvm + "?Chain=BNB", TokenLink::pool(Network::bsc(), kEvm)},
      {"axiom other page", "https://axiom.trade/discover/" + kPoolSol, std::nullopt},
      // Photon.
      {"photon solana host", "https://photon-sol.tinyastro.io/en/lp/" + kPoolSol,
       TokenLink::pool(Network::solana(), kPoolSol)},
      {"photon base host", "https://photon-base.tinyastro.io/en/lp/" + kEvm, TokenLink::pool(Network::base(), kEvm)},
      {"photon bnb host", "https://photon-bnb.tinyastro.io/en/lp/" + kEvm, TokenLink::pool(Network::bsc(), kEvm)},
      {"photon other host is ethereum", "https://photon.tinyastro.io/en/lp/" + kEvm, TokenLink::pool(eth, kEvm)},
      {"photon lp is the last part", "https://photon-sol.tinyastro.io/en/lp", std::nullopt},
      {"photon family mismatch", "https://photon-sol.tinyastro.io/en/lp/" + kEvm, std::nullopt},
      // BullX.
      {"bullx base token, query names in any case", "https://neo.bullx.io/terminal?chainId=8453&address=" + kEvm,
       tok(Network::base(), kEvm)},
      {"bullx solana default", "https://neo.bullx.io/terminal?address=" + kMint, tok(Network::solana(), kMint)},
      {"bullx 0x address without chain", "https://neo.bullx.io/terminal?address=" + kEvm, std::nullopt},
      {"bullx first of a repeated item wins",
       "https://neo.bullx.io/terminal?chainid=1&chainId=8453&address=" + kEvm, tok(eth, kEvm)},
      // The launchpad.
      {"launchpad coin page", "https://pump.fun/coin/" + kMint, tok(Network::solana(), kMint)},
      {"launchpad reads after the last underscore", "https://pump.fun/coin/x_y_" + kMint, tok(Network::solana(), kMint)},
      {"launchpad without path", "https://pump.fun/", std::nullopt},
      // Birdeye.
      {"birdeye chain/token shape", "https://birdeye.so/solana/token/" + kMint, tok(Network::solana(), kMint)},
      {"birdeye token?chain shape", "https://birdeye.so/token/" + kEvm + "?chain=arbitrum",
       tok(Network::arbitrum(), kEvm)},
      {"birdeye token shape defaults to solana", "https://birdeye.so/token/" + kMint, tok(Network::solana(), kMint)},
      {"birdeye unknown chain word", "https://birdeye.so/sui/token/" + kEvm, tok(Network::base(), kEvm)},
      {"birdeye other page", "https://birdeye.so/profile/" + kMint, std::nullopt},
      // Addresses in general.
      {"site without scheme", "dexscreener.com/solana/" + kPoolSol, TokenLink::pool(Network::solana(), kPoolSol)},
      {"sub-domain of a site", "https://www.gmgn.ai/sol/token/" + kMint, tok(Network::solana(), kMint)},
      {"look-alike domain is no site", "https://evil-gmgn.ai/sol/token/" + kMint, std::nullopt},
      {"site name inside another domain", "https://gmgn.ai.evil.com/sol/token/" + kMint, std::nullopt},
      {"http without host", "http://", std::nullopt},
      {"another site", "https://example.com/solana/" + kPoolSol, std::nullopt},
      {"empty text", "  \n", std::nullopt},
  };
  for (const auto& c : cases) {
    // Base is the assumed network for each row, so rows that get base from a 0x address alone
    // depend on this argument. EXPECT lets the later rows run after a failure, and the name and
    // text tell which row it was.
    EXPECT_EQ(TokenLink::parse(c.text, Network::base()), c.expected) << c.name << ": " << c.text;
  }
}

// Chain words are read in any letter case, and chain ids count as words when given as text. An
// unknown word gives nullopt, with no default network filled in.
TEST(TokenLink, ChainWords) {
  // The count is pinned, so adding or dropping an alias means changing this number as well.
  EXPECT_EQ(TokenLink::chainAliases().size(), 21u);
  EXPECT_EQ(TokenLink::chain("SOL"), Network::solana());
  EXPECT_EQ(TokenLink::chain("1399811149"), Network::solana());
  EXPECT_EQ(TokenLink::chain("56"), Network::bsc());
  EXPECT_EQ(TokenLink::chain("10"), Network::optimism());
  EXPECT_EQ(TokenLink::chain("fantom"), std::nullopt);
}

// A host matches when it is a site's domain or ends in a dot followed by that domain, in any
// letter case. IO.DexScreener.com passes; evil-dexscreener.com has no dot before the domain, and
// dexscreener.com.evil.io has the domain at the wrong end.
TEST(TokenLink, TradingSitesMatchWholeDomainLabels) {
  EXPECT_TRUE(TokenLink::isTradingSite("https://dexscreener.com/solana/x"));
  EXPECT_TRUE(TokenLink::isTradingSite("https://IO.DexScreener.com"));
  EXPECT_TRUE(TokenLink::isTradingSite("https://photon-sol.tinyastro.io/en/lp/x"));
  EXPECT_FALSE(TokenLink::isTradingSite("https://evil-dexscreener.com/solana/x"));
  EXPECT_FALSE(TokenLink::isTradingSite("https://dexscreener.com.evil.io/"));
  // parse is more lenient and reads this host without a scheme, so the two functions do not accept
  // the same texts.
  EXPECT_FALSE(TokenLink::isTradingSite("dexscreener.com/solana/x")) << "no scheme: not a URL";
  EXPECT_FALSE(TokenLink::isTradingSite("not a url"));
  EXPECT_FALSE(TokenLink::isTradingSite("https://jup.ag/swap")) << "a swap site has no token pages";
  EXPECT_EQ(TokenLink::sites().size(), 7u);
  EXPECT_EQ(TokenLink::swapSites().size(), 7u);
  // This compares vectors, so the order of the terminals counts as well as their names.
  EXPECT_EQ(TokenLink::terminals(), (std::vector<std::string>{"axiom.trade", "gmgn.ai", "bullx.io", "tinyastro.io"}));
}

// Hosts take effect in two ways: as an argument that holds for one parse call, and through
// install, which changes what later isTradingSite calls match.
TEST(TokenLink, HostsAreSettings) {
  TokenLinkHosts hosts;
  hosts.dexScreener = "screener.test";
  EXPECT_EQ(TokenLink::parse("https://screener.test/solana/" + kPoolSol, Network::base(), hosts),
            TokenLink::pool(Network::solana(), kPoolSol));
  // The new host takes the place of the default one instead of joining it, so the default address
  // is no longer read.
  EXPECT_EQ(TokenLink::parse("https://dexscreener.com/solana/" + kPoolSol, Network::base(), hosts), std::nullopt);

  nlohmann::json json = hosts;
  EXPECT_EQ(json.at("dexScreener"), "screener.test");
  // Reading lower-cases a host, as Birds.Test shows below; screener.test is lower case already, so
  // it comes back equal.
  EXPECT_EQ(json.get<TokenLinkHosts>(), hosts);
  // A missing key keeps its default; a bad value is refused.
  EXPECT_EQ(nlohmann::json::parse(R"({"birdeye":"Birds.Test"})").get<TokenLinkHosts>().birdeye, "birds.test");
  EXPECT_EQ(nlohmann::json::object().get<TokenLinkHosts>(), TokenLinkHosts{});
  // An empty host is an error, unlike a missing key, which falls back to the default.
  EXPECT_THROW(nlohmann::json::parse(R"({"gmgn":""})").get<TokenLinkHosts>(), DecodingError);

  TokenLinkHosts::install(hosts);
  EXPECT_TRUE(TokenLink::isTradingSite("https://screener.test/x"));
  // Installed hosts outlive this test, so without this line the tests that expect dexscreener.com
  // to match could fail, depending on the order they run in. The check above is an EXPECT, which
  // goes on after a failure; a failed ASSERT would return before the defaults are back.
  TokenLinkHosts::install(TokenLinkHosts{});
  EXPECT_FALSE(TokenLink::isTradingSite("https://screener.test/x"));
}

}  // namespace token_link_tests
}  // namespace
}  // namespace qx
