/*
 * Turns pasted text or a page address into a token, a pool or a swap intent. `parseURLText` splits
 * an address into host, path and query, and the host, compared with a `TokenLinkHosts`, selects
 * the rule that reads the rest. `parse` and `parseURL` give what a trading page shows, while
 * `intent` also reads the two sides of a swap page and lets `decideSwap` judge them. The host
 * names are shared state behind a mutex, replaced as a whole by `install`; the parsing functions
 * take theirs as an argument.
 */
#include "Foundation/TokenLink.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/Hex.h"
#include "Foundation/TextTrim.h"

namespace qx {
namespace {

// Changes only the bytes A to Z, whatever the locale, so the bytes of other UTF-8 letters pass
// through intact.
std::string lowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

/// Percent-decoding as URL components do it ("+" stays a plus sign).
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the sign: "a%2Fb" becomes "a/b", while "%2" at the end
    // or "%zz" stays as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexDigitValue(text[i + 1]);
      int low = hexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

/// The parts of a URL that the site rules read.
struct ParsedURL {
  std::string host;                // lower case
  std::vector<std::string> parts;  // decoded path segments, empty ones dropped
  std::map<std::string, std::string, std::less<>> query;  // lower-case name → value; first wins

  const std::string* item(std::string_view name) const {
    auto it = query.find(name);
    return it == query.end() ? nullptr : &it->second;
  }
};

// Owns one libcurl URL handle and frees it on destruction. Copying is off because two owners would
// free the same handle.
struct CurlURL {
  CURLU* handle = curl_url();
  ~CurlURL() { curl_url_cleanup(handle); }
  CurlURL() = default;
  CurlURL(const CurlURL&) = delete;
  CurlURL& operator=(const CurlURL&) = delete;

  // None when libcurl reports an error, which includes a part the URL lacks. The text libcurl
  // hands out is copied and then released with `curl_free`, so the result does not depend on the
  // handle.
  std::optional<std::string> part(CURLUPart which) const {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  }
};

std::optional<ParsedURL> parseURLText(std::string_view text) {
  // A zero byte would end the C string given to libcurl early, and only the start of the text
  // would be judged.
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  CurlURL url;
  if (url.handle == nullptr) return std::nullopt;
  std::string input(text);
  // The flag admits schemes libcurl cannot transfer. No flag asks it to guess a missing scheme, so
  // a bare host with a path is not read here; `parse` puts one in front first.
  if (curl_url_set(url.handle, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  auto host = url.part(CURLUPART_HOST);
  if (!host || host->empty()) return std::nullopt;
  ParsedURL out;
  out.host = lowerASCII(*host);
  std::string path = url.part(CURLUPART_PATH).value_or("");
  std::size_t start = 0;
  // Segments are split before they are decoded, so an escaped slash stays inside its segment.
  // "/swap/a%2Fb/" gives "swap" and "a/b"; the last round sets `start` past the end and stops the
  // loop.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) out.parts.push_back(percentDecoded(std::string_view(path).substr(start, slash - start)));
    start = slash + 1;
  }
  if (auto query = url.part(CURLUPART_QUERY)) {
    std::string_view rest = *query;
    while (!rest.empty()) {
      std::size_t amp = rest.find('&');
      std::string_view item = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      if (item.empty()) continue;
      // Only the first "=" divides name from value: "a=b=c" gives "a" and "b=c". An item without
      // one is kept with an empty value, which later code tells apart from a missing item.
      std::size_t eq = item.find('=');
      std::string name = lowerASCII(percentDecoded(item.substr(0, eq)));
      std::string value = eq == std::string_view::npos ? std::string() : percentDecoded(item.substr(eq + 1));
      out.query.emplace(std::move(name), std::move(value));  // the first occurrence wins
    }
  }
  return out;
}

std::optional<TokenLink> tokenOf(std::optional<AssetID> asset) {
  if (!asset) return std::nullopt;
  return TokenLink::token(std::move(*asset));
}

// Drops an address whose form belongs to another family than the network the page names, so a pool
// is never paired with a chain it cannot be on.
std::optional<TokenLink> poolIfFamily(const Network& network, const std::string& address) {
  if (Network::familyOf(address) != network.family()) return std::nullopt;
  return TokenLink::pool(network, address);
}

std::optional<std::string_view> optionalItem(const ParsedURL& url, std::string_view name) {
  if (const std::string* value = url.item(name)) return std::string_view(*value);
  return std::nullopt;
}

// A missing value and a word that names no known network both give Solana.
Network chainOrSolana(const ParsedURL& url, std::string_view name) {
  if (const std::string* word = url.item(name)) {
    if (auto network = TokenLink::chain(*word)) return *network;
  }
  return Network::solana();
}

// Reading a swap site's address as a swap intent.

/// Words that stand for the cash side of a swap whatever the site's network: the coins,
/// their wrapped forms, the dollar stablecoins and the sites' own word for the coin.
const std::set<std::string, std::less<>>& cashSymbols() {
  // Kept in lower case, as `swapSide` lowers the text before it looks here.
  static const std::set<std::string, std::less<>> words = {
      "sol",  "wsol", "eth",  "weth", "bnb",  "wbnb", "avax",  "wavax",
      "pol",  "matic", "usdc", "usdt", "dai", "usds", "pyusd", "native",
  };
  return words;
}

/// One side of a swap as the page address names it.
struct SwapSide {
  enum class Kind { token, cash };
  Kind kind = Kind::cash;
  // Meaningful only for `Kind::token`; a cash side leaves it at its default.
  AssetID token{};
};

/// The side that `text` names on a site of `network`; none for an empty text, a text that
/// names no token, and a token of another family than the site's.
std::optional<SwapSide> swapSide(std::string_view text, const Network& network, const Network& evm) {
  if (text.empty()) return std::nullopt;
  if (cashSymbols().contains(lowerASCII(text))) return SwapSide{SwapSide::Kind::cash, {}};
  const bool evmSite = network.family() == Network::Family::evm;
  // On an EVM site the text is read for that site's network, elsewhere for the caller's `evm`. The
  // family test below then drops a token that cannot trade on the site.
  const auto token = AssetID::fromPastedText(text, evmSite ? network : evm);
  if (!token || token->network.family() != network.family()) return std::nullopt;
  // Normalized first, since the alias and stablecoin sets are asked by exact address. An alias of
  // the native coin becomes `kNative`, so the coin counts as cash however the page writes it.
  std::string address = AssetID::normalizedAddress(token->address, network.family());
  if (network.nativeAliases().contains(address)) address = std::string(AssetID::kNative);
  if (address == AssetID::kNative || network.stablecoins().contains(address)) return SwapSide{SwapSide::Kind::cash, {}};
  // The token lives on the site's network, whichever network the text was read on.
  return SwapSide{SwapSide::Kind::token, AssetID{network, std::move(address)}};
}

/// The network a "chain" value of a swap site names; the site's own network when the value
/// is missing, empty or names no network.
Network chainNetwork(const std::string* value, const Network& fallback) {
  if (!value || value->empty()) return fallback;
  const std::string word = lowerASCII(*value);
  // `TokenLink::chainAliases` has no entry for this word, so without this line it would give the
  // fallback, which is BNB Chain on PancakeSwap.
  if (word == "mainnet") return Network::ethereum();
  return TokenLink::chain(word).value_or(fallback);
}

/// What a swap site's page pays (`input`) and receives (`output`), on `network`.
struct SwapSides {
  std::optional<std::string> input;
  std::optional<std::string> output;
  Network network;
};

// `name` must be in lower case, as `parseURLText` stores the names that way. An item present
// without a value gives an empty text, not none.
std::optional<std::string> queryText(const ParsedURL& url, std::string_view name) {
  if (const std::string* value = url.item(name)) return *value;
  return std::nullopt;
}

// The second name is asked only when the first is absent; a first item with an empty value still
// wins.
std::optional<std::string> queryText(const ParsedURL& url, std::string_view name, std::string_view otherwise) {
  if (auto value = queryText(url, name)) return value;
  return queryText(url, otherwise);
}

/// Jupiter names a pair in its path ("/swap/SOL-<mint>") or, failing that, in its query.
SwapSides jupiterSides(const ParsedURL& url) {
  const auto& parts = url.parts;
  const auto swap = std::find(parts.begin(), parts.end(), "swap");
  if (swap != parts.end() && swap + 1 != parts.end()) {
    std::vector<std::string> pieces;
    std::string_view rest = *(swap + 1);
    while (true) {
      const std::size_t dash = rest.find('-');
      if (std::string_view piece = rest.substr(0, dash); !piece.empty()) pieces.emplace_back(piece);
      if (dash == std::string_view::npos) break;
      rest = rest.substr(dash + 1);
    }
    // Exactly two pieces make a pair. "SOL-USDC" pays SOL and receives USDC; a lone "SOL" or three
    // pieces leave the decision to the query.
    if (pieces.size() == 2) return SwapSides{pieces[0], pieces[1], Network::solana()};
  }
  return SwapSides{queryText(url, "sell", "inputmint"), queryText(url, "buy", "outputmint"), Network::solana()};
}

// Judges a swap by its two sides, where a side is none both when the page left it out and when its
// text could not be read. `inputText` is the raw input that tells these apart. Cash into a token
// is a buy, a token into cash a sell, and cash into cash unknown.
SwapIntent decideSwap(const std::optional<std::string>& inputText, const std::optional<SwapSide>& input,
                      const std::optional<SwapSide>& output) {
  using Kind = SwapSide::Kind;
  const bool outputToken = output && output->kind == Kind::token;
  if (!input) {
    // An input the page left out pays with whatever the site offers; one it names but that
    // reads as nothing could be the token being sold.
    const bool inputEmpty = !inputText || inputText->empty();
    return outputToken && inputEmpty ? SwapIntent::buy(output->token) : SwapIntent::unknown();
  }
  if (input->kind == Kind::cash) return outputToken ? SwapIntent::buy(output->token) : SwapIntent::unknown();
  // A token is being paid, but what it is swapped for could not be read, so this is not taken for
  // a sale.
  if (!output) return SwapIntent::unknown();
  if (output->kind == Kind::cash) return SwapIntent::sell(input->token);
  // A swap from one token into another buys the one received.
  return SwapIntent::buy(output->token);
}

// The mutex guards the pointer only. The hosts behind it are const and never change once
// installed, so readers need no lock while they use them.
struct HostsHolder {
  std::mutex mutex;
  std::shared_ptr<const TokenLinkHosts> hosts = std::make_shared<const TokenLinkHosts>();
};

HostsHolder& holder() {
  // Built on first use, which the language makes thread-safe and independent of the order in which
  // other statics start.
  static HostsHolder h;
  return h;
}

// The fields of TokenLinkHosts by their JSON keys.
const std::vector<std::pair<const char*, std::string TokenLinkHosts::*>>& hostFields() {
  static const std::vector<std::pair<const char*, std::string TokenLinkHosts::*>> fields = {
      {"dexScreener", &TokenLinkHosts::dexScreener}, {"gmgn", &TokenLinkHosts::gmgn},
      {"axiom", &TokenLinkHosts::axiom},             {"photon", &TokenLinkHosts::photon},
      {"photonSolana", &TokenLinkHosts::photonSolana}, {"photonBase", &TokenLinkHosts::photonBase},
      {"photonBnb", &TokenLinkHosts::photonBnb},     {"bullx", &TokenLinkHosts::bullx},
      {"launchpad", &TokenLinkHosts::launchpad},     {"birdeye", &TokenLinkHosts::birdeye},
      {"jupiter", &TokenLinkHosts::jupiter},         {"raydium", &TokenLinkHosts::raydium},
      {"meteora", &TokenLinkHosts::meteora},         {"orca", &TokenLinkHosts::orca},
      {"uniswap", &TokenLinkHosts::uniswap},         {"aerodrome", &TokenLinkHosts::aerodrome},
      {"pancakeSwap", &TokenLinkHosts::pancakeSwap},
  };
  return fields;
}

}  // namespace

// Hands out a snapshot: a caller keeps the same hosts for as long as it holds the pointer, even
// when `install` puts others in place meanwhile.
std::shared_ptr<const TokenLinkHosts> TokenLinkHosts::current() {
  std::lock_guard lock(holder().mutex);
  return holder().hosts;
}

void TokenLinkHosts::install(TokenLinkHosts hosts) {
  // Allocated before the lock is taken, so that readers wait only for the pointer to change.
  auto installed = std::make_shared<const TokenLinkHosts>(std::move(hosts));
  std::lock_guard lock(holder().mutex);
  holder().hosts = std::move(installed);
}

void to_json(nlohmann::json& json, const TokenLinkHosts& hosts) {
  json = nlohmann::json::object();
  for (const auto& [key, field] : hostFields()) json[key] = hosts.*field;
}

void from_json(const nlohmann::json& json, TokenLinkHosts& hosts) {
  if (!json.is_object()) throw DecodingError(DecodingError::Case::typeMismatch, "Site hosts are not an object");
  TokenLinkHosts out;
  // A missing key keeps the default host and an unknown key is ignored. A value that is no text or
  // is empty throws, and as `out` is filled first, `hosts` is then left as it was.
  for (const auto& [key, field] : hostFields()) {
    auto it = json.find(key);
    if (it == json.end()) continue;
    if (!it->is_string() || it->get_ref<const std::string&>().empty())
      throw DecodingError(DecodingError::Case::typeMismatch, std::string("Site host \"") + key + "\" is not a host name");
    out.*field = lowerASCII(it->get_ref<const std::string&>());
  }
  hosts = std::move(out);
}

bool hostMatches(std::string_view host, std::string_view site) {
  if (site.empty() || host.size() < site.size()) return false;
  std::string h = lowerASCII(host);
  std::string s = lowerASCII(site);
  if (h == s) return true;
  return h.size() > s.size() && h.ends_with(s) && h[h.size() - s.size() - 1] == '.';
}

const std::map<std::string, Network, std::less<>>& TokenLink::chainAliases() {
  // Keys must be in lower case, since `chain` lowers the word before the lookup. Numbers are
  // looked up as texts, so "056" finds nothing.
  static const std::map<std::string, Network, std::less<>> table = {
      {"solana", Network::solana()},      {"sol", Network::solana()},       {"1399811149", Network::solana()},
      {"ethereum", Network::ethereum()},  {"eth", Network::ethereum()},     {"1", Network::ethereum()},
      {"base", Network::base()},          {"8453", Network::base()},        {"bsc", Network::bsc()},
      {"bnb", Network::bsc()},            {"56", Network::bsc()},           {"arbitrum", Network::arbitrum()},
      {"arb", Network::arbitrum()},       {"42161", Network::arbitrum()},   {"polygon", Network::polygon()},
      {"137", Network::polygon()},        {"avalanche", Network::avalanche()}, {"avax", Network::avalanche()},
      {"43114", Network::avalanche()},    {"optimism", Network::optimism()}, {"10", Network::optimism()},
  };
  return table;
}

std::optional<Network> TokenLink::chain(std::string_view word) {
  const auto& table = chainAliases();
  auto it = table.find(lowerASCII(word));
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// Reads the last non-empty piece between underscores as the token: "ref_ABC" and "ABC_" both give
// "ABC". Without a chain the token is taken on whatever network its text reads as; with one, a
// token of another family is refused.
std::optional<AssetID> TokenLink::tokenOnChain(std::optional<std::string_view> text, const std::optional<Network>& chain,
                                               const Network& evm) {
  if (!text) return std::nullopt;
  std::string_view piece = *text;
  std::string_view rest = *text;
  bool found = false;
  while (!rest.empty()) {
    std::size_t underscore = rest.find('_');
    std::string_view candidate = rest.substr(0, underscore);
    if (!candidate.empty()) {
      piece = candidate;
      found = true;
    }
    if (underscore == std::string_view::npos) break;
    rest = rest.substr(underscore + 1);
  }
  if (!found) piece = *text;
  // A known EVM chain from the page overrides the caller's `evm`, so the token is placed on the
  // chain the page shows.
  Network evmNetwork = chain && chain->family() == Network::Family::evm ? *chain : evm;
  auto asset = AssetID::fromPastedText(piece, evmNetwork);
  if (!asset) return std::nullopt;
  if (chain && asset->network.family() != chain->family()) return std::nullopt;
  return asset;
}

std::optional<TokenLink> TokenLink::parse(std::string_view text, const Network& evm, const TokenLinkHosts& hosts) {
  std::string_view trimmed = trimWhitespace(text);
  // A bare token address is tried first; only text that is none goes on to be read as a URL.
  if (auto asset = AssetID::fromPastedText(trimmed, evm)) return token(std::move(*asset));
  std::string url(trimmed);
  if (!url.starts_with("http")) url = "https://" + url;
  return parseURL(url, evm, hosts);
}

// The first site whose host matches decides alone: a page of that site that does not fit its
// layout gives none, and no later rule is tried. Each rule tests the number of segments before it
// reads them by index.
std::optional<TokenLink> TokenLink::parseURL(std::string_view text, const Network& evm, const TokenLinkHosts& hosts) {
  auto parsed = parseURLText(text);
  if (!parsed) return std::nullopt;
  const ParsedURL& url = *parsed;
  const auto& parts = url.parts;
  auto on = [&](const std::string& site) { return hostMatches(url.host, site); };

  if (on(hosts.dexScreener)) {
    if (parts.size() < 2) return std::nullopt;
    auto network = chain(parts[0]);
    if (!network) return std::nullopt;
    // This site's path carries a pool, not a token: "/base/<address>" gives that pool on Base. A
    // first segment that names no network gives none, with no fallback to Solana.
    return poolIfFamily(*network, parts[1]);
  }
  if (on(hosts.gmgn)) {
    if (parts.size() < 3 || parts[1] != "token") return std::nullopt;
    // An unknown first segment does not stop the reading here: the chain is then none and the
    // token is read without a family test.
    return tokenOf(tokenOnChain(parts[2], chain(parts[0]), evm));
  }
  if (on(hosts.axiom)) {
    if (parts.size() < 2 || parts[0] != "meme") return std::nullopt;
    return poolIfFamily(chainOrSolana(url, "chain"), parts[1]);
  }
  if (on(hosts.photon)) {
    // The subdomain names the network, and Ethereum stands for any other host of the site. These
    // names are asked only once `photon` has matched, so they must be hosts under it.
    Network network = on(hosts.photonSolana) ? Network::solana()
                      : on(hosts.photonBase) ? Network::base()
                      : on(hosts.photonBnb)  ? Network::bsc()
                                             : Network::ethereum();
    // The pool is the segment after the first "lp", wherever that stands in the path.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (parts[i] != "lp") continue;
      if (i + 1 == parts.size()) return std::nullopt;
      return poolIfFamily(network, parts[i + 1]);
    }
    return std::nullopt;
  }
  if (on(hosts.bullx)) {
    return tokenOf(tokenOnChain(optionalItem(url, "address"), chainOrSolana(url, "chainid"), evm));
  }
  if (on(hosts.launchpad)) {
    if (parts.empty()) return std::nullopt;
    // The token is the last segment, whatever comes before it, and it must be of Solana's family.
    return tokenOf(tokenOnChain(parts.back(), Network::solana(), evm));
  }
  if (on(hosts.birdeye)) {
    // Two layouts: "/solana/token/<address>" names the chain in the path,
    // "/token/<address>?chain=solana" in the query. Only the second falls back to Solana when the
    // chain is missing or unknown.
    if (parts.size() >= 3 && parts[1] == "token") return tokenOf(tokenOnChain(parts[2], chain(parts[0]), evm));
    if (parts.size() >= 2 && parts[0] == "token")
      return tokenOf(tokenOnChain(parts[1], chainOrSolana(url, "chain"), evm));
    return std::nullopt;
  }
  return std::nullopt;
}

// The same sites `parseURL` has rules for. A site added to one and not the other would be read but
// not recognized by `isTradingSite`, or the reverse.
std::vector<std::string> TokenLink::sites(const TokenLinkHosts& hosts) {
  return {hosts.dexScreener, hosts.gmgn, hosts.axiom, hosts.photon, hosts.bullx, hosts.launchpad, hosts.birdeye};
}

std::vector<std::string> TokenLink::swapSites(const TokenLinkHosts& hosts) {
  return {hosts.jupiter, hosts.raydium, hosts.meteora, hosts.orca, hosts.uniswap, hosts.aerodrome, hosts.pancakeSwap};
}

// Each of these is also in `sites`; `intent` uses this list to leave them out.
std::vector<std::string> TokenLink::terminals(const TokenLinkHosts& hosts) {
  return {hosts.axiom, hosts.gmgn, hosts.bullx, hosts.photon};
}

bool TokenLink::isTradingSite(std::string_view text, const TokenLinkHosts& hosts) {
  auto url = parseURLText(text);
  if (!url) return false;
  for (const auto& site : sites(hosts)) {
    if (hostMatches(url->host, site)) return true;
  }
  return false;
}

// The host comes back in lower case. The text needs its scheme, as none is added here.
std::optional<std::string> urlHost(std::string_view text) {
  auto url = parseURLText(text);
  if (!url) return std::nullopt;
  return std::move(url->host);
}

// None means the page is not one whose swaps are read; `unknown` means that it is, but that the
// token or the direction is unclear. On Uniswap, "chain=base" with "inputcurrency=ETH" and a
// token's address as "outputcurrency" gives cash paid on Base for a token, so a buy of that token.
std::optional<SwapIntent> TokenLink::intent(std::string_view text, const Network& evm, const TokenLinkHosts& hosts) {
  const auto parsed = parseURLText(text);
  if (!parsed) return std::nullopt;
  const ParsedURL& url = *parsed;
  auto on = [&](const std::string& site) { return hostMatches(url.host, site); };

  std::optional<SwapSides> sides;
  if (on(hosts.jupiter)) {
    sides = jupiterSides(url);
  } else if (on(hosts.raydium)) {
    sides = SwapSides{queryText(url, "inputmint"), queryText(url, "outputmint"), Network::solana()};
  } else if (on(hosts.meteora)) {
    // Its pages never name both sides of a swap.
    return SwapIntent::unknown();
  } else if (on(hosts.orca)) {
    sides = SwapSides{queryText(url, "tokenin"), queryText(url, "tokenout"), Network::solana()};
  } else if (on(hosts.uniswap)) {
    sides = SwapSides{queryText(url, "inputcurrency"), queryText(url, "outputcurrency"),
                      chainNetwork(url.item("chain"), Network::ethereum())};
  } else if (on(hosts.aerodrome)) {
    sides = SwapSides{queryText(url, "from"), queryText(url, "to"), Network::base()};
  } else if (on(hosts.pancakeSwap)) {
    sides = SwapSides{queryText(url, "inputcurrency"), queryText(url, "outputcurrency"),
                      chainNetwork(url.item("chain"), Network::bsc())};
  }

  // Reached for hosts that are not swap sites. Past the test below only trading sites that are not
  // terminals remain, and their page tells which token or pool is shown but not a direction.
  if (!sides) {
    // A terminal's page trades through the terminal's own wallet: not a swap read here.
    const auto terminal = terminals(hosts);
    if (!isTradingSite(text, hosts) || std::any_of(terminal.begin(), terminal.end(), on)) return std::nullopt;
    if (auto link = parseURL(text, evm, hosts)) return SwapIntent::page(std::move(*link));
    return SwapIntent::unknown();
  }
  // Reads a side on the network the page names. A missing item and an unreadable one both come out
  // as none, which is why the raw input text goes to `decideSwap` as well.
  auto sideOf = [&](const std::optional<std::string>& side) -> std::optional<SwapSide> {
    if (!side) return std::nullopt;
    return swapSide(*side, sides->network, evm);
  };
  return decideSwap(sides->input, sideOf(sides->input), sideOf(sides->output));
}

}  // namespace qx
