#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"

namespace qx {

/// The web hosts of the trading sites whose pages name tokens and pools, of the swap sites
/// and of the trading terminals. Each is a bare lower-case host; a host matches it when it
/// equals it or ends with "." and it (whole domain labels, so sub-domains match and
/// look-alike domains do not). These are settings: the program installs the trader's
/// values with `install`, and everything reads `current()`.
struct TokenLinkHosts {
  // Sites with token and pool pages.
  std::string dexScreener = "dexscreener.com";
  std::string gmgn = "gmgn.ai";
  std::string axiom = "axiom.trade";
  std::string photon = "tinyastro.io";  ///< the parent domain of Photon's per-chain hosts
  std::string photonSolana = "photon-sol.tinyastro.io";
  std::string photonBase = "photon-base.tinyastro.io";
  std::string photonBnb = "photon-bnb.tinyastro.io";
  std::string bullx = "bullx.io";
  std::string launchpad = "pump.fun";
  std::string birdeye = "birdeye.so";
  // Swap sites.
  std::string jupiter = "jup.ag";
  std::string raydium = "raydium.io";
  std::string meteora = "meteora.ag";
  std::string orca = "orca.so";
  std::string uniswap = "app.uniswap.org";
  std::string aerodrome = "aerodrome.finance";
  std::string pancakeSwap = "pancakeswap.finance";

  bool operator==(const TokenLinkHosts&) const = default;

  /// The hosts in force for this process (the defaults until `install`).
  static std::shared_ptr<const TokenLinkHosts> current();
  static void install(TokenLinkHosts hosts);
};

/// Keys are the field names; a missing key keeps its default, and a value that is not a
/// non-empty text throws DecodingError.
void to_json(nlohmann::json& json, const TokenLinkHosts& hosts);
void from_json(const nlohmann::json& json, TokenLinkHosts& hosts);

/// Whether `host` is `site` or one of its sub-domains (whole labels, ASCII case ignored).
bool hostMatches(std::string_view host, std::string_view site);

struct SwapIntent;

/// The lower-case host of a URL text; none when the text is no URL or names no host.
std::optional<std::string> urlHost(std::string_view text);

/// What a pasted address or trading-site URL names: a token, or a liquidity pool (a
/// network and the pool address exactly as it appeared in the URL).
struct TokenLink {
  struct Pool {
    Network network;
    std::string address;
    bool operator==(const Pool&) const = default;
  };

  std::variant<AssetID, Pool> target;

  static TokenLink token(AssetID asset) { return TokenLink{std::move(asset)}; }
  static TokenLink pool(Network network, std::string address) { return TokenLink{Pool{network, std::move(address)}}; }

  const AssetID* asToken() const { return std::get_if<AssetID>(&target); }
  const Pool* asPool() const { return std::get_if<Pool>(&target); }

  bool operator==(const TokenLink&) const = default;

  /// A bare EVM or Solana address (an "0x" address taken to live on `evm`), else the token
  /// or pool page of one of the seven trading sites; a site address without a scheme is
  /// read as https. None for anything else; never throws.
  static std::optional<TokenLink> parse(std::string_view text, const Network& evm,
                                        const TokenLinkHosts& hosts = *TokenLinkHosts::current());
  /// The site rules alone, for a text that is already a URL.
  static std::optional<TokenLink> parseURL(std::string_view url, const Network& evm,
                                           const TokenLinkHosts& hosts = *TokenLinkHosts::current());

  /// The token that the last "_"-separated piece of `text` names. The EVM network is
  /// `chain` when it is an EVM network, else `evm`; with a chain, a token of another
  /// family gives none.
  static std::optional<AssetID> tokenOnChain(std::optional<std::string_view> text, const std::optional<Network>& chain,
                                             const Network& evm);

  /// The network of a chain word or number of the sites' URLs ("sol", "8453", ...), looked
  /// up in lower case.
  static std::optional<Network> chain(std::string_view word);
  /// The 21 chain words and numbers.
  static const std::map<std::string, Network, std::less<>>& chainAliases();

  /// DexScreener, GMGN, Axiom, Photon, BullX, the launchpad, Birdeye: the sites whose pages
  /// `parse` reads.
  static std::vector<std::string> sites(const TokenLinkHosts& hosts = *TokenLinkHosts::current());
  /// Jupiter, Raydium, Meteora, Orca, Uniswap, Aerodrome, PancakeSwap.
  static std::vector<std::string> swapSites(const TokenLinkHosts& hosts = *TokenLinkHosts::current());
  /// The terminals with built-in wallets: Axiom, GMGN, BullX, Photon.
  static std::vector<std::string> terminals(const TokenLinkHosts& hosts = *TokenLinkHosts::current());

  /// Whether the text is a URL whose host is one of `sites()` or a sub-domain of one.
  static bool isTradingSite(std::string_view text, const TokenLinkHosts& hosts = *TokenLinkHosts::current());

  /// What the page at `url` is about to do: a swap site's buy or sell (its sides read from
  /// the address, an EVM side of a non-EVM site taken to live on `evm`), a trading site's
  /// token or pool page (read with `parseURL` on `evm`), or unknown when a swap site's (or
  /// a trading-site page's) direction or token cannot be told. None for no URL, no host, a
  /// terminal and a site on neither list. Pure; reads nothing from outside.
  static std::optional<SwapIntent> intent(std::string_view url, const Network& evm,
                                          const TokenLinkHosts& hosts = *TokenLinkHosts::current());
};

/// What a trading site's page address asks for. Tokens are equal by network id and
/// address, links as `TokenLink` compares them.
struct SwapIntent {
  /// The swap pays cash or another token and receives `token`.
  struct Buy {
    AssetID token;
    bool operator==(const Buy&) const = default;
  };
  /// The swap gives `token` and receives cash.
  struct Sell {
    AssetID token;
    bool operator==(const Sell&) const = default;
  };
  /// A trading site's page of a token or pool, not a swap.
  struct Page {
    TokenLink link;
    bool operator==(const Page&) const = default;
  };
  /// A swap site, or a trading-site page naming nothing, whose direction or token cannot
  /// be told.
  struct Unknown {
    bool operator==(const Unknown&) const = default;
  };

  std::variant<Buy, Sell, Page, Unknown> value{Unknown{}};

  static SwapIntent buy(AssetID token) { return SwapIntent{Buy{std::move(token)}}; }
  static SwapIntent sell(AssetID token) { return SwapIntent{Sell{std::move(token)}}; }
  static SwapIntent page(TokenLink link) { return SwapIntent{Page{std::move(link)}}; }
  static SwapIntent unknown() { return SwapIntent{Unknown{}}; }

  bool operator==(const SwapIntent&) const = default;
};

}  // namespace qx
