/*
 * Describes every supported chain and trading venue in one constant table and hands out small
 * handles that point into it. A Network holds nothing but that pointer, so its accessors read
 * straight from the shared entry, and equality and ordering are comparisons of addresses within
 * the table. The second half recognises address text by family, after trimming Unicode spaces from
 * its ends. The JSON functions at the end write a network or family as text and look it up again
 * on reading, so a decoded network points at the same entry as any other handle to it.
 */
#include "Foundation/Network.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/Base58.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Hex.h"
#include "Foundation/Http.h"
#include "Foundation/TextTrim.h"

namespace qx {

// One row of the table. A row is filled by makeInfo and is const from then on, which is why the
// accessors can return references into it without copying or locking.
struct NetworkInfo {
  std::string id;
  std::string name;
  Network::Family family;
  std::string nativeSymbol;
  // Set for the evm family only. Solana, Hyperliquid and the venues have none.
  std::optional<std::int64_t> evmChainID;
  // Does not identify a network: Ethereum, Base, Arbitrum and Optimism all share the key of ether.
  std::string nativePriceKey;
  // May differ from `id`: Avalanche is "avalanche" there and "avax" here, and the three venues
  // share one value.
  std::string priceChain;
  // The transparent comparator lets callers look up a string_view without building a string first.
  std::set<std::string, std::less<>> nativeAliases;
  std::set<std::string, std::less<>> stablecoins;
  std::string txURLPrefix;
  // Equal to the row's index in the table. Handles are ordered by address, so the two orders agree
  // only while this holds.
  int order;
  std::size_t idHash;
};

namespace {

// Explorer origins of the transaction pages.
constexpr std::string_view kEtherscan = "https://etherscan.io/tx/";
// Each prefix ends with a slash because explorerPage appends the id directly, with no separator of
// its own.
constexpr std::string_view kBasescan = "https://basescan.org/tx/";
constexpr std::string_view kArbiscan = "https://arbiscan.io/tx/";
constexpr std::string_view kOptimismExplorer = "https://optimistic.etherscan.io/tx/";
constexpr std::string_view kPolygonscan = "https://polygonscan.com/tx/";
constexpr std::string_view kBscScan = "https://bscscan.com/tx/";
constexpr std::string_view kSnowtrace = "https://snowtrace.io/tx/";
constexpr std::string_view kSolscan = "https://solscan.io/tx/";
constexpr std::string_view kHyperliquidExplorer = "https://app.hyperliquid.xyz/explorer/tx/";

// `order` has to be the position at which the result is placed in the table, since nothing here
// checks it. The strings are taken by value and moved into the row.
NetworkInfo makeInfo(int order, std::string id, std::string name, Network::Family family, std::string nativeSymbol,
                     std::optional<std::int64_t> chainID, std::string nativePriceKey, std::string priceChain,
                     std::initializer_list<std::string_view> aliases, std::initializer_list<std::string_view> stables,
                     std::string_view txURLPrefix) {
  NetworkInfo info;
  // Hashed before the next line moves `id` away; the other way round, the hash would be taken of a
  // moved-from string.
  info.idHash = std::hash<std::string>{}(id);
  info.id = std::move(id);
  info.name = std::move(name);
  info.family = family;
  info.nativeSymbol = std::move(nativeSymbol);
  info.evmChainID = chainID;
  info.nativePriceKey = std::move(nativePriceKey);
  info.priceChain = std::move(priceChain);
  // The sets go through the same normalisation as every address compared with them.
  for (auto alias : aliases) info.nativeAliases.insert(AssetID::normalizedAddress(alias, family));
  for (auto stable : stables) info.stablecoins.insert(AssetID::normalizedAddress(stable, family));
  info.txURLPrefix = std::string(txURLPrefix);
  info.order = order;
  return info;
}

using F = Network::Family;

// Built on the first call and only once, even when several threads arrive together, so static
// objects elsewhere can use networks while they are being initialised. The array never moves,
// which keeps the pointers held by handles valid. Inserting or moving a row means renumbering the
// `order` arguments and the indexes in the named factories below.
const std::array<NetworkInfo, 12>& catalogue() {
  static const std::array<NetworkInfo, 12> entries = {
      makeInfo(0, "ethereum", "Ethereum", F::evm, "ETH", 1, "coingecko:ethereum", "ethereum",
               {"0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2"},
               {"0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48", "0xdac17f958d2ee523a2206206994597c13d831ec7",
                "0x6b175474e89094c44da98b954eedeac495271d0f", "0xdc035d45d973e3ec169d2276ddab16f1e407384f",
                "0x6c3ea9036406852006290770bedfcaba0e23a0e8", "0xc5f0f7b66764f6ec8c8dff7ba683102295e16409",
                "0x4c9edd5852cd905f086c759e8383e09bff1e68b3", "0xf939e0a03fb07f59a73314e73794be0e57ac1b4e",
                "0x40d16fc0246ad3160ccc09b8d0d3a2cd28ae6c2f", "0x853d955acef822db058eb8505911ed77f175b99e",
                "0x0000000000085d4780b73119b644ae5ecd22b376", "0x5f98805a4e8be255a32880fdec7f6728c6568ba0"},
               kEtherscan),
      makeInfo(1, "base", "Base", F::evm, "ETH", 8453, "coingecko:ethereum", "base",
               {"0x4200000000000000000000000000000000000006"},
               {"0x833589fcd6edb6e08f4c7c32d4f71b54bda02913", "0xd9aaec86b65d86f6a7b5b1b0c42ffa531710b6ca",
                "0x50c5725949a6f0c72e6c4a641f24049a917db0cb", "0xfde4c96c8593536e31f229ea8f37b2ada2699bb2"},
               kBasescan),
      makeInfo(2, "arbitrum", "Arbitrum", F::evm, "ETH", 42161, "coingecko:ethereum", "arbitrum",
               {"0x82af49447d8a07e3bd95bd0d56f35241523fbab1"},
               {"0xaf88d065e77c8cc2239327c5edb3a432268e5831", "0xff970a61a04b1ca14834a43f5de4533ebddb5cc8",
                "0xfd086bc7cd5c481dcc9c85ebe478a1c0b69fcbb9", "0xda10009cbd5d07dd0cecc66161fc93d7c9000da1"},
               kArbiscan),
      makeInfo(3, "optimism", "Optimism", F::evm, "ETH", 10, "coingecko:ethereum", "optimism",
               {"0x4200000000000000000000000000000000000006"},
               {"0x0b2c639c533813f4aa9d7837caf62653d097ff85", "0x7f5c764cbc14f9669b88837ca1490cca17c31607",
                "0x94b008aa00579c1307b0ef2c499ad98a8ce58e58", "0xda10009cbd5d07dd0cecc66161fc93d7c9000da1"},
               kOptimismExplorer),
      makeInfo(4, "polygon", "Polygon", F::evm, "POL", 137, "coingecko:polygon-ecosystem-token", "polygon",
               {"0x0d500b1d8e8ef31e21c99d1db9a6444d3adf1270"},
               {"0x3c499c542cef5e3811e1192ce70d8cc03d5c3359", "0x2791bca1f2de4661ed88a30c99a7a9449aa84174",
                "0xc2132d05d31c914a87c6611c10748aeb04b58e8f", "0x8f3cf7ad23cd3cadbd9735aff958023239c6a063"},
               kPolygonscan),
      makeInfo(5, "bsc", "BNB Chain", F::evm, "BNB", 56, "coingecko:binancecoin", "bsc",
               {"0xbb4cdb9cbd36b01bd1cbaebf2de08d9173bc095c"},
               {"0x55d398326f99059ff775485246999027b3197955", "0x8ac76a51cc950d9822d68b83fe1ad97b32cd580d",
                "0xe9e7cea3dcdb423df1e21e8b33d4b5ba4c6be8a4", "0xc5f0f7b66764f6ec8c8dff7ba683102295e16409"},
               kBscScan),
      makeInfo(6, "avalanche", "Avalanche", F::evm, "AVAX", 43114, "coingecko:avalanche-2", "avax",
               {"0xb31f66aa3c1e785363f0875a1b74e27b85fd66c7"},
               {"0xb97ef9ef8734c71904d8002f8b6bc66dd9c48a6e", "0xa7d7079b0fead91f3e65f86e8915cb59c1a4c664",
                "0x9702230a8ea53601f5cd2dc00fdbc13d4df4a8c7"},
               kSnowtrace),
      makeInfo(7, "solana", "Solana", F::solana, "SOL", std::nullopt, "coingecko:solana", "solana",
               {"So11111111111111111111111111111111111111112"},
               {"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", "Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB",
                "2b1kV6DkPAnxd5ixfnxCpjxmKwqjjaYmCZfHsFu24GXo", "USDSwr9ApdHk5bvJKMjzff41FfuX8bSxdKcR81vTwcA"},
               kSolscan),
      makeInfo(8, "hyperliquid", "Hyperliquid", F::hyperliquid, "USDC", std::nullopt, "coingecko:usd-coin",
               "hyperliquid", {}, {}, kHyperliquidExplorer),
      makeInfo(9, "coinbase", "Coinbase", F::venue, "USD", std::nullopt, "coingecko:usd-coin", "venue", {}, {}, ""),
      makeInfo(10, "kraken", "Kraken", F::venue, "USD", std::nullopt, "coingecko:usd-coin", "venue", {}, {}, ""),
      makeInfo(11, "binance", "Binance", F::venue, "USD", std::nullopt, "coingecko:usd-coin", "venue", {}, {}, ""),
  };
  return entries;
}


// Length of the Unicode space separator (or tab) that starts `text`, 0 when none does.
std::size_t leadingSpaceLength(std::string_view text) {
  // Guards the read of the first byte, and lets the trimming loops stop once nothing is left.
  if (text.empty()) return 0;
  unsigned char c0 = static_cast<unsigned char>(text[0]);
  if (c0 == ' ' || c0 == '\t') return 1;
  if (c0 == 0xC2 && text.size() >= 2 && static_cast<unsigned char>(text[1]) == 0xA0) return 2;  // U+00A0
  // The remaining separators all take three bytes in UTF-8, so one size check covers the reads of
  // both following bytes.
  if (text.size() >= 3) {
    unsigned char c1 = static_cast<unsigned char>(text[1]);
    unsigned char c2 = static_cast<unsigned char>(text[2]);
    if (c0 == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                 // U+1680
    // The range ends at 0x8A, so the zero width space U+200B (E2 80 8B) is not a separator here
    // and stays in the text.
    if (c0 == 0xE2 && c1 == 0x80 && c2 >= 0x80 && c2 <= 0x8A) return 3;   // U+2000..U+200A
    if (c0 == 0xE2 && c1 == 0x80 && c2 == 0xAF) return 3;                 // U+202F
    if (c0 == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                 // U+205F
    if (c0 == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                 // U+3000
  }
  return 0;
}

// Tries the last one, two and three bytes as a separator. For "a" followed by U+00A0 (61 C2 A0),
// the single byte A0 matches nothing, then C2 A0 matches with length 2.
std::size_t trailingSpaceLength(std::string_view text) {
  for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (text.size() < length) break;
    // The match has to fill the whole suffix. In "x y" the two-byte suffix " y" starts with a
    // space of length 1, which is not a space at the end.
    if (leadingSpaceLength(text.substr(text.size() - length)) == length) return length;
  }
  return 0;
}

// The venue form "import:<venue>:<account>", split the way the account name may keep its
// own colons: at most two splits, and empty pieces are neither kept nor counted. The names
// are stored and shown as typed, so control characters and broken UTF-8, which would not
// read back the same, are refused.
bool isVenueAddress(std::string_view text) {
  // "import:coinbase:Main:2" gives "import", "coinbase" and "Main:2" and is accepted.
  // "import:coinbase:" leaves nothing after the second split, so it has two pieces and is refused,
  // as is "import::Main", whose empty middle does not count.
  if (!text.starts_with("import:") || !isPrintableUtf8(text)) return false;
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ':') {
      bool appended = false;
      if (i > start) {
        pieces.push_back(text.substr(start, i - start));
        appended = true;
      }
      start = ++i;
      // Stops looking for colons after the second kept piece, so whatever follows belongs to the
      // account name, colons included.
      if (appended && pieces.size() == 2) break;
      continue;
    }
    ++i;
  }
  // The rest of the text is the last piece; an empty rest adds none.
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces.size() == 3;
}

}  // namespace

// The header names this struct as a friend, so it can reach the private constructor of Network. It
// sits outside the unnamed namespace because the friend declaration means qx::NetworkCatalogue.
// The index is not range-checked.
struct NetworkCatalogue {
  static Network at(std::size_t index) { return Network(&catalogue()[index]); }
};

// Even a default-built handle points at a row, so `info_` is never null and the accessors need no
// check.
Network::Network() : info_(&catalogue()[0]) {}

// The indexes from here to binance() repeat the positions of the rows, and the compiler would not
// notice a mismatch.
Network Network::ethereum() { return NetworkCatalogue::at(0); }
Network Network::base() { return NetworkCatalogue::at(1); }
Network Network::arbitrum() { return NetworkCatalogue::at(2); }
Network Network::optimism() { return NetworkCatalogue::at(3); }
Network Network::polygon() { return NetworkCatalogue::at(4); }
Network Network::bsc() { return NetworkCatalogue::at(5); }
Network Network::avalanche() { return NetworkCatalogue::at(6); }
Network Network::solana() { return NetworkCatalogue::at(7); }
Network Network::hyperliquid() { return NetworkCatalogue::at(8); }
Network Network::coinbase() { return NetworkCatalogue::at(9); }
Network Network::kraken() { return NetworkCatalogue::at(10); }
Network Network::binance() { return NetworkCatalogue::at(11); }

// The list is built once from the table, and the reference stays valid for callers that keep it.
const std::vector<Network>& Network::all() {
  static const std::vector<Network> networks = [] {
    std::vector<Network> list;
    for (std::size_t i = 0; i < catalogue().size(); ++i) list.push_back(NetworkCatalogue::at(i));
    return list;
  }();
  return networks;
}

// A linear scan is enough for twelve rows. The match is exact, so "Ethereum" finds nothing while
// "ethereum" does.
std::optional<Network> Network::named(std::string_view id) {
  for (const Network& network : all()) {
    if (network.id() == id) return network;
  }
  return std::nullopt;
}

std::vector<Network> Network::of(Family family) {
  std::vector<Network> result;
  for (const Network& network : all()) {
    if (network.family() == family) result.push_back(network);
  }
  return result;
}

// The references returned by these accessors point into the table and not into the handle, so they
// outlive a temporary Network.
const std::string& Network::id() const { return info_->id; }
const std::string& Network::name() const { return info_->name; }
Network::Family Network::family() const { return info_->family; }
const std::string& Network::nativeSymbol() const { return info_->nativeSymbol; }
std::optional<std::int64_t> Network::evmChainID() const { return info_->evmChainID; }
const std::string& Network::nativePriceKey() const { return info_->nativePriceKey; }
const std::string& Network::priceChain() const { return info_->priceChain; }
const std::set<std::string, std::less<>>& Network::nativeAliases() const { return info_->nativeAliases; }
const std::set<std::string, std::less<>>& Network::stablecoins() const { return info_->stablecoins; }
const std::string& Network::txURLPrefix() const { return info_->txURLPrefix; }
int Network::order() const { return info_->order; }
std::size_t Network::idHash() const { return info_->idHash; }

// The transaction id is not checked against the form this network uses; it is only encoded.
std::optional<std::string> Network::explorerURL(std::string_view tx) const { return explorerPage(txURLPrefix(), tx); }

std::optional<std::string> Network::explorerPage(std::string_view prefix, std::string_view id) {
  // "." and ".." are unreserved, yet as a path segment they step to the prefix or above it.
  if (prefix.empty() || id.empty() || id == "." || id == "..") return std::nullopt;
  return std::string(prefix) + urlEncode(id);
}

// Decided by the symbol alone, so changing a row's `nativeSymbol` can change the answer. The
// network's stablecoins play no part.
bool Network::nativeIsDollar() const { return nativeSymbol() == "USDC" || nativeSymbol() == "USD"; }

bool Network::accepts(Family family, std::string_view text) {
  // Only this local view is trimmed. Text with spaces around a valid address is accepted, and the
  // caller's copy still has them.
  std::string_view trimmed = trimmingSpaces(text);
  switch (family) {
    case Family::evm:
    case Family::hyperliquid:
      // Two characters of prefix and 40 hex digits, which is 20 bytes. The prefix is matched in
      // lower case, so "0X" is refused. The length is tested first, which keeps `begin() + 2`
      // within the text.
      return trimmed.size() == 42 && trimmed.starts_with("0x") &&
             std::all_of(trimmed.begin() + 2, trimmed.end(), isHexDigit);
    case Family::solana:
      // A 32-byte key takes between 32 and 44 characters in base58, depending on its value.
      return trimmed.size() >= 32 && trimmed.size() <= 44 &&
             isBase58Text(trimmed);
    case Family::venue:
      return isVenueAddress(trimmed);
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return false;
}

// Evm and hyperliquid share one test and evm is tried first, so hyperliquid is never the answer.
// Code that needs it has to ask accepts() with that family.
std::optional<Network::Family> Network::familyOf(std::string_view text) {
  for (Family family : allFamilies()) {
    if (accepts(family, text)) return family;
  }
  return std::nullopt;
}

// Text to show, not sample input: the first two are 5 and 26 bytes long in UTF-8 and fail
// accepts(). Only the venue example is itself an accepted address.
std::string_view Network::addressExample(Family family) {
  switch (family) {
    case Family::evm:
    case Family::hyperliquid:
      return "0x\u2026";
    case Family::solana:
      return "base58, 32\u201344 characters";
    case Family::venue:
      return "import:coinbase:Main";
  }
  return "";
}

// familyOf and networkFamilyFromString both walk this list. A new enumerator left out of it could
// be written as JSON but not read back, and its addresses would not be recognised.
const std::vector<Network::Family>& Network::allFamilies() {
  static const std::vector<Family> families = {Family::evm, Family::solana, Family::hyperliquid, Family::venue};
  return families;
}

// These words are also the JSON form of a family, so renaming one makes data written earlier
// unreadable.
std::string_view toString(Network::Family family) {
  switch (family) {
    case Network::Family::evm: return "evm";
    case Network::Family::solana: return "solana";
    case Network::Family::hyperliquid: return "hyperliquid";
    case Network::Family::venue: return "venue";
  }
  return "";
}

std::optional<Network::Family> networkFamilyFromString(std::string_view text) {
  for (Network::Family family : Network::allFamilies()) {
    if (toString(family) == text) return family;
  }
  return std::nullopt;
}

// Each round drops one whole separator, so mixed runs of spaces, tabs and wider separators go as
// well. Text made only of separators is emptied by the first loop, and the second then finds
// nothing. The result is a view into the caller's buffer and lives no longer than that.
std::string_view trimmingSpaces(std::string_view text) {
  while (std::size_t length = leadingSpaceLength(text)) text.remove_prefix(length);
  while (std::size_t length = trailingSpaceLength(text)) text.remove_suffix(length);
  return text;
}

void to_json(nlohmann::json& j, const Network& network) { j = network.id(); }

void from_json(const nlohmann::json& j, Network& network) {
  // Checked before get_ref, which would throw the JSON library's own exception for another type
  // instead of a DecodingError.
  if (!j.is_string()) throw DecodingError(DecodingError::Case::typeMismatch, "a network is written as its id text");
  const auto& id = j.get_ref<const std::string&>();
  auto found = Network::named(id);
  if (!found) throw DecodingError::dataCorrupted("unknown network " + id);
  // Assigned only after the lookup succeeds, so a failed read leaves the target as it was.
  network = *found;
}

// Without this pair the JSON library would write the enum as its integer, tying stored data to the
// order of the enumerators.
void to_json(nlohmann::json& j, Network::Family family) { j = std::string(toString(family)); }

void from_json(const nlohmann::json& j, Network::Family& family) {
  if (!j.is_string()) throw DecodingError(DecodingError::Case::typeMismatch, "a network family is written as text");
  auto found = networkFamilyFromString(j.get_ref<const std::string&>());
  if (!found) throw DecodingError::dataCorrupted("unknown network family " + j.get<std::string>());
  family = *found;
}

}  // namespace qx
