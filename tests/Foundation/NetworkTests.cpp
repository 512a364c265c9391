/*
 * Pins down the network catalogue and the asset identities built on it. The catalogue's position
 * gives each network its order, and that order then decides how networks and assets sort. Address
 * text passes through two separate steps: Network::familyOf and accepts judge whether it has a
 * family's form, while AssetID::normalizedAddress only rewrites it. AssetID::token and
 * fromSavedKey normalise and fold wrapped coins into the native one, whereas brace-built and
 * decoded assets keep their address as given, and several tests depend on that difference.
 */
#include <algorithm>
#include <compare>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Network.h"

namespace qx {
namespace {

using Family = Network::Family;

// Written in lower case, the form AssetID::token stores for it on Ethereum, so the tests can
// compare addresses and saved keys with it directly.
const std::string kUSDC = "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48";
// The wrapped coin's address on both Base and Optimism. On Ethereum the same text is an ordinary
// token, which the wrapped-coin test uses to show that the match is made per network.
const std::string kWrappedOnBase = "0x4200000000000000000000000000000000000006";

// A new network changes the count and the id list here, and one put in the middle shifts the order
// of the networks after it.
TEST(NetworkCatalogue, EntriesInOrderWithTheirFacts) {
  const auto& all = Network::all();
  ASSERT_EQ(all.size(), 12u);
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < all.size(); ++i) {
    ids.push_back(all[i].id());
    // The order equals the index, so comparing two orders is the same as comparing positions in
    // the catalogue.
    EXPECT_EQ(all[i].order(), static_cast<int>(i));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"ethereum", "base", "arbitrum", "optimism", "polygon", "bsc", "avalanche",
                                           "solana", "hyperliquid", "coinbase", "kraken", "binance"}));
  EXPECT_EQ(Network::bsc().name(), "BNB Chain");
  // The price chain may differ from the id. It is the prefix of a token's price key, so an
  // avalanche token is priced under "avax:" and a venue symbol without a known coin under
  // "venue:".
  EXPECT_EQ(Network::avalanche().priceChain(), "avax");
  EXPECT_EQ(Network::kraken().priceChain(), "venue");
  EXPECT_EQ(Network::base().evmChainID(), 8453);
  EXPECT_EQ(Network::solana().evmChainID(), std::nullopt);
  EXPECT_EQ(Network::polygon().nativePriceKey(), "coingecko:polygon-ecosystem-token");
  // Fixed counts show at once when an entry is dropped from a set or merged with a duplicate.
  EXPECT_EQ(Network::ethereum().stablecoins().size(), 12u);
  EXPECT_EQ(Network::avalanche().stablecoins().size(), 3u);
  EXPECT_TRUE(Network::hyperliquid().nativeAliases().empty());
  // The Solana sets keep their case; the EVM sets are lower case.
  EXPECT_TRUE(Network::solana().stablecoins().contains("EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"));
}

// Ids match exactly, including case. An unknown or empty id gives nullopt and not an exception,
// unlike decoding a network from JSON.
TEST(NetworkCatalogue, LookupsByIdAndFamily) {
  EXPECT_EQ(Network::named("kraken"), Network::kraken());
  EXPECT_EQ(Network::named("Kraken"), std::nullopt);
  EXPECT_EQ(Network::named(""), std::nullopt);
  // The vectors are compared element by element, so the members of a family must also come back in
  // catalogue order.
  EXPECT_EQ(Network::of(Family::venue), (std::vector<Network>{Network::coinbase(), Network::kraken(), Network::binance()}));
  EXPECT_EQ(Network::of(Family::evm).size(), 7u);
  EXPECT_EQ(Network::of(Family::hyperliquid), std::vector<Network>{Network::hyperliquid()});
}

TEST(NetworkCatalogue, SortsByCatalogueOrder) {
  // These have orders 11, 7 and 0, so a correct sort reverses the list.
  std::vector<Network> networks = {Network::binance(), Network::solana(), Network::ethereum()};
  std::sort(networks.begin(), networks.end());
  EXPECT_EQ(networks, (std::vector<Network>{Network::ethereum(), Network::solana(), Network::binance()}));
  // Every pair compares as its catalogue orders do, copies and default-built ones too.
  for (const Network& a : Network::all()) {
    for (const Network& b : Network::all()) {
      // Comparing against a copy keeps the result from depending on both sides being the
      // catalogue's own elements.
      const Network copy = b;
      EXPECT_EQ(a <=> copy, a.order() <=> b.order()) << a.id() << " against " << b.id();
      EXPECT_EQ(a < copy, a.order() < b.order()) << a.id() << " against " << b.id();
    }
    // A default-built Network compares as order 0, which makes it equivalent to ethereum, the
    // first entry.
    EXPECT_EQ(Network() <=> a, 0 <=> a.order()) << a.id();
  }
}

TEST(NetworkCatalogue, ExplorerPagesAndDollarCoins) {
  EXPECT_EQ(Network::ethereum().explorerURL("0xabc"), "https://etherscan.io/tx/0xabc");
  EXPECT_EQ(Network::hyperliquid().explorerURL("0xabc"), "https://app.hyperliquid.xyz/explorer/tx/0xabc");
  // A venue has no transaction page, so the result is nullopt and not an empty string.
  EXPECT_EQ(Network::coinbase().explorerURL("0xabc"), std::nullopt);
  // Every byte of the id outside the unreserved characters is percent-encoded, so an id
  // names one page below the prefix and never a query, a fragment or another path.
  struct Case {
    const char* id;
    // Holds nullopt when the id cannot name a page.
    std::optional<std::string> page;
  };
  // The percent sign is encoded too, so an id that already holds %2F becomes %252F and decodes
  // back to the same text. Encoding works on bytes: é is C3 A9 in UTF-8 and gives %C3%A9. Dots are
  // unreserved and stay as they are, so "." and ".." would be resolved as path steps and are
  // refused along with the empty id.
  const Case cases[] = {
      {"5Kq8-._~", "https://solscan.io/tx/5Kq8-._~"},
      {"a b", "https://solscan.io/tx/a%20b"},
      {"x/../../y?", "https://solscan.io/tx/x%2F..%2F..%2Fy%3F"},
      {"%2F", "https://solscan.io/tx/%252F"},
      {"a&b;c=d#e", "https://solscan.io/tx/a%26b%3Bc%3Dd%23e"},
      {"s:@!$'()*+,", "https://solscan.io/tx/s%3A%40%21%24%27%28%29%2A%2B%2C"},
      {"\xC3\xA9\\", "https://solscan.io/tx/%C3%A9%5C"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
  };
  for (const Case& c : cases) {
    // The member function and the static one must agree when given the same prefix.
    EXPECT_EQ(Network::solana().explorerURL(c.id), c.page) << c.id;
    EXPECT_EQ(Network::explorerPage("https://solscan.io/tx/", c.id), c.page) << c.id;
  }
  // Without a prefix there is no page, even for a well-formed id.
  EXPECT_EQ(Network::explorerPage("", "0xabc"), std::nullopt);
  for (const auto& network : Network::all()) {
    // Networks without an explorer have an empty prefix and are passed over.
    if (!network.txURLPrefix().empty()) {
      EXPECT_TRUE(network.txURLPrefix().starts_with("https://")) << network.id();
    }
  }
  EXPECT_TRUE(Network::hyperliquid().nativeIsDollar());
  EXPECT_TRUE(Network::binance().nativeIsDollar());
  EXPECT_FALSE(Network::ethereum().nativeIsDollar());
}

TEST(NetworkCoding, WrittenAsIdAndUnknownIdsFail) {
  // A network is written as a bare string, not an object, so its id is part of the saved format.
  nlohmann::json j = Network::avalanche();
  EXPECT_EQ(j, "avalanche");
  EXPECT_EQ(j.get<Network>(), Network::avalanche());
  // Caught by hand because EXPECT_THROW checks the type alone, and here the kind and the message
  // matter as well.
  try {
    (void)nlohmann::json("fantom").get<Network>();
    FAIL() << "an unknown network decoded";
  } catch (const DecodingError& error) {
    EXPECT_EQ(error.kind(), DecodingError::Case::dataCorrupted);
    EXPECT_STREQ(error.what(), "unknown network fantom");
  }
  // JSON of the wrong type must also surface as DecodingError and not as the JSON library's own
  // exception, so callers have one type to catch.
  EXPECT_THROW((void)nlohmann::json(3).get<Network>(), DecodingError);
}

TEST(NetworkFamily, RawValuesAndExamples) {
  std::vector<std::string> raw;
  // The comparison below fixes the order of allFamilies as well as the spellings.
  for (auto family : Network::allFamilies()) raw.emplace_back(toString(family));
  EXPECT_EQ(raw, (std::vector<std::string>{"evm", "solana", "hyperliquid", "venue"}));
  EXPECT_EQ(networkFamilyFromString("hyperliquid"), Family::hyperliquid);
  // Family names are matched with their case, as network ids are.
  EXPECT_EQ(networkFamilyFromString("EVM"), std::nullopt);
  EXPECT_EQ(nlohmann::json(Family::venue), "venue");
  EXPECT_EQ(nlohmann::json("solana").get<Family>(), Family::solana);
  EXPECT_EQ(Network::addressExample(Family::evm), "0x\u2026");
  EXPECT_EQ(Network::addressExample(Family::solana), "base58, 32\u201344 characters");
  EXPECT_EQ(Network::addressExample(Family::venue), "import:coinbase:Main");
}

// One input of the acceptance table. The text is a std::string and not a char pointer so that a
// row can hold a NUL byte.
struct AcceptanceCase {
  std::string text;
  std::optional<Family> family;  // the family Network::familyOf should find
};

TEST(AddressAcceptance, Table) {
  // Forty digits without the prefix, so "0x" + hex40 has the required 42 characters. Dropping the
  // first digit gives 41 and adding one gives 43, which tests the length from both sides.
  const std::string hex40 = "a0b86991c6218b36c1d19d4a2e9eb0ce3606eb48";
  const std::string base58_32 = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefgh";
  // The row with an embedded NUL passes its length, 19, because a string built from the bare
  // literal would end at the NUL and read "import:kraken:Ma", which is a valid account.
  const std::vector<AcceptanceCase> cases = {
      {"0x" + hex40, Family::evm},
      {"0xA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48", Family::evm},
      {"0x" + hex40.substr(1), std::nullopt},           // 41 characters
      {"0x" + hex40 + "a", std::nullopt},               // 43 characters
      {"0x" + hex40.substr(1) + "g", std::nullopt},     // not hexadecimal
      {"0X" + hex40, std::nullopt},                      // capital X
      {"  0x" + hex40 + "\t", Family::evm},              // spaces and tabs are trimmed
      {"\u00a00x" + hex40 + "\u3000", Family::evm},     // so are the other space separators
      {"0x" + hex40 + "\n", std::nullopt},               // line breaks are not
      {base58_32, Family::solana},
      {base58_32.substr(1), std::nullopt},               // 31 characters
      {base58_32 + "ijkmnopqrstuv", std::nullopt},      // 45 characters
      {base58_32 + "ijkmnopqrstu", Family::solana},      // 44 characters
      {"So11111111111111111111111111111111111111112", Family::solana},
      {"0" + base58_32.substr(1), std::nullopt},
      {"O" + base58_32.substr(1), std::nullopt},
      {"I" + base58_32.substr(1), std::nullopt},
      {"l" + base58_32.substr(1), std::nullopt},
      {"import:coinbase:Main", Family::venue},
      {"import:coinbase:Main:Spare", Family::venue},     // the account name keeps its colons
      {"import:coinbase::Main", Family::venue},
      {"import:coinbase", std::nullopt},
      {"import:coinbase:", std::nullopt},
      {"import::Main", std::nullopt},                    // empty venue piece
      {"import:", std::nullopt},
      {"Import:coinbase:Main", std::nullopt},
      {"import:kraken:\u00c9pargne \u00b7 2", Family::venue},  // any printable text names the account
      {"import:kraken:Main\x01", std::nullopt},       // control characters: C0,
      {"import:kraken:Ma\x7fin", std::nullopt},       // DEL,
      {"import:kraken:Main\u0085", std::nullopt},     // C1,
      {"import:kraken:Ma\tin", std::nullopt},         // a tab inside
      {"import:kraken:Main\n", std::nullopt},         // and a line break at the end
      {"import:kraken:Main\xff", std::nullopt},       // bytes that are not UTF-8
      {"import:kraken:Main\xc3", std::nullopt},       // a cut sequence
      {"import:kra\xedken:Main", std::nullopt},       // also in the venue piece
      {std::string("import:kraken:Ma\0in", 19), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The brackets make leading and trailing blanks visible in a failure message.
    EXPECT_EQ(Network::familyOf(c.text), c.family) << "text: [" << c.text << "]";
  }
}

// The two hex families share one address form, so the text alone cannot tell them apart and
// familyOf settles on evm. Code that means Hyperliquid has to ask accepts with that family.
TEST(AddressAcceptance, HexAddressesBelongToBothHexFamiliesButClassAsEvm) {
  const std::string address = "0xA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48";
  EXPECT_TRUE(Network::accepts(Family::evm, address));
  EXPECT_TRUE(Network::accepts(Family::hyperliquid, address));
  EXPECT_FALSE(Network::accepts(Family::solana, address));  // "0" is not base58
  EXPECT_FALSE(Network::accepts(Family::venue, address));
  EXPECT_EQ(Network::familyOf(address), Family::evm);
}

// Both hex families are trimmed and lower-cased, Solana is trimmed but keeps its case, and a venue
// account stays as written. Normalising does not validate: the short "0xABC" is rewritten like a
// full address.
TEST(AddressNormalisation, PerFamily) {
  EXPECT_EQ(AssetID::normalizedAddress(" 0xABCdef \t", Family::evm), "0xabcdef");
  EXPECT_EQ(AssetID::normalizedAddress("0xABC", Family::hyperliquid), "0xabc");
  EXPECT_EQ(AssetID::normalizedAddress(" EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v ", Family::solana),
            "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v");
  EXPECT_EQ(AssetID::normalizedAddress("import:Coinbase:Main", Family::venue), "import:Coinbase:Main");
  // A line break is not among the trimmed characters, so it survives, and the acceptance table
  // rejects an address that ends in one.
  EXPECT_EQ(AssetID::normalizedAddress("0xAB\n", Family::evm), "0xab\n");
}

// token() normalises while building, so both spellings end up as the same stored address, and
// equality and hashing need no case rule of their own.
TEST(AssetIdentity, UpperAndLowerCaseSpellingsAreOneAsset) {
  auto upper = AssetID::token(Network::ethereum(), "0xA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48");
  auto lower = AssetID::token(Network::ethereum(), kUSDC);
  EXPECT_EQ(upper, lower);
  EXPECT_EQ(upper.address, kUSDC);
  // Equal assets must also hash alike, or the set would hold two entries.
  std::unordered_set<AssetID> set = {upper, lower};
  EXPECT_EQ(set.size(), 1u);
  // Same address on another network is another asset.
  EXPECT_NE(AssetID::token(Network::base(), kUSDC), lower);
  // Solana mints are case-sensitive.
  EXPECT_NE(AssetID::token(Network::solana(), "abcDEF"), AssetID::token(Network::solana(), "abcdef"));
}

// A wrapped coin and its native coin become one asset, whether it comes from token() or from a
// saved key, so a balance is not split between two identities.
TEST(AssetIdentity, WrappedCoinIsTheNativeCoin) {
  EXPECT_EQ(AssetID::token(Network::base(), kWrappedOnBase), AssetID::native(Network::base()));
  EXPECT_EQ(AssetID::fromSavedKey("optimism:" + kWrappedOnBase), AssetID::native(Network::optimism()));
  // The capitals show that the wrapped-coin match does not depend on how a hex address is spelled.
  EXPECT_EQ(AssetID::fromSavedKey("ethereum:0xC02AAA39B223FE8D0A0E5C4F27EAD9083C756CC2"),
            AssetID::native(Network::ethereum()));
  EXPECT_EQ(AssetID::fromSavedKey("solana:So11111111111111111111111111111111111111112"),
            AssetID::native(Network::solana()));
  // Base's wrapped coin is not Ethereum's.
  EXPECT_FALSE(AssetID::token(Network::ethereum(), kWrappedOnBase).isNative());
}

// A saved key is the network id, a colon and the address, with "native" standing for the network's
// own coin.
TEST(AssetIdentity, SavedKeys) {
  EXPECT_EQ(AssetID::native(Network::solana()).savedKey(), "solana:native");
  EXPECT_EQ(AssetID::fromSavedKey("solana:native"), AssetID::native(Network::solana()));
  EXPECT_EQ(AssetID::fromSavedKey("avalanche:" + kUSDC)->savedKey(), "avalanche:" + kUSDC);
  EXPECT_EQ(AssetID::fromSavedKey("kraken:BTC")->address, "BTC");
  // The key is split at the first colon, so the address keeps its own: "coinbase:import:x:y" gives
  // "import:x:y".
  EXPECT_EQ(AssetID::fromSavedKey("coinbase:import:x:y")->address, "import:x:y");
  // A key without a colon, with an id in the wrong case or with an empty id gives nullopt.
  EXPECT_EQ(AssetID::fromSavedKey("ethereum"), std::nullopt);
  EXPECT_EQ(AssetID::fromSavedKey("Ethereum:" + kUSDC), std::nullopt);
  EXPECT_EQ(AssetID::fromSavedKey(":" + kUSDC), std::nullopt);
}

TEST(AssetIdentity, PriceKeys) {
  struct Row {
    AssetID asset;
    std::string priceKey;
  };
  // A native coin uses its network's own key. A token joins the price chain and its address,
  // except that a venue symbol is first looked up in a table of known coins: "BTC" gives
  // "coingecko:bitcoin", while "PEPE" is not in it and becomes "venue:PEPE".
  const std::vector<Row> rows = {
      {AssetID::native(Network::avalanche()), "coingecko:avalanche-2"},
      {AssetID::token(Network::avalanche(), kUSDC), "avax:" + kUSDC},
      {AssetID::token(Network::base(), kUSDC), "base:" + kUSDC},
      {AssetID::native(Network::ethereum()), "coingecko:ethereum"},
      {AssetID::native(Network::solana()), "coingecko:solana"},
      {AssetID::token(Network::kraken(), "BTC"), "coingecko:bitcoin"},
      {AssetID::token(Network::binance(), "MATIC"), "coingecko:polygon-ecosystem-token"},
      {AssetID::token(Network::coinbase(), "btc"), "venue:btc"},  // the table is case-sensitive
      {AssetID::token(Network::coinbase(), "PEPE"), "venue:PEPE"},
      {AssetID::native(Network::coinbase()), "coingecko:usd-coin"},
      {AssetID::native(Network::hyperliquid()), "coingecko:usd-coin"},
      // Only venues read the venue table.
      {AssetID::token(Network::solana(), "BTC"), "solana:BTC"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.asset.priceKey(), row.priceKey) << row.asset.savedKey();
    // Starting with text in the buffer exposes an appendPriceKey that assigns where it should
    // append.
    std::string buffer = "kept@";
    row.asset.appendPriceKey(buffer);
    EXPECT_EQ(buffer, "kept@" + row.priceKey) << "appended after what the buffer held";
  }
}

// Covers both ways to be stable: a native coin that counts as dollars, and a token address found
// in its own network's stablecoin set.
TEST(AssetIdentity, StablecoinTest) {
  EXPECT_TRUE(AssetID::native(Network::hyperliquid()).isStable());
  EXPECT_TRUE(AssetID::native(Network::kraken()).isStable());
  EXPECT_FALSE(AssetID::native(Network::ethereum()).isStable());
  EXPECT_TRUE(AssetID::token(Network::ethereum(), kUSDC).isStable());
  EXPECT_TRUE(AssetID::token(Network::ethereum(), "0xA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48").isStable());
  // Stored unnormalised (as a decoded file may hold it), the exact match fails.
  AssetID unnormalised{Network::ethereum(), "0xA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48"};
  // Brace initialisation skips the normalising in token(), so the capitals stay and do not match
  // the lower-case set.
  EXPECT_FALSE(unnormalised.isStable());
  // The address is Ethereum's, and Base's set does not hold it.
  EXPECT_FALSE(AssetID::token(Network::base(), kUSDC).isStable());
  EXPECT_TRUE(AssetID::token(Network::solana(), "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v").isStable());
}

TEST(AssetIdentity, EveryCatalogueStablecoinAndNoNearMissIsStable) {
  // Each network's own stablecoins and no other network's; a text that shares a stable's
  // length and ending, or its ending alone, is none.
  for (const Network& network : Network::all()) {
    for (const std::string& stable : network.stablecoins()) {
      // The extra parentheses are needed because the preprocessor would split the macro's argument
      // at the comma inside the braces.
      EXPECT_TRUE((AssetID{network, stable}.isStable())) << network.id() << " " << stable;
      std::string changed = stable;
      // Picks 2 when the character is already 1, so the text really changes. Index 2 is the first
      // digit after "0x" in a hex address, and the length and ending stay the same.
      changed[2] = changed[2] == '1' ? '2' : '1';
      EXPECT_FALSE((AssetID{network, changed}.isStable())) << changed;
      // Keeps the last eight characters, so the ending matches but the length does not.
      EXPECT_FALSE((AssetID{network, stable.substr(stable.size() - 8)}.isStable())) << stable;
      EXPECT_FALSE((AssetID{network, stable + "0"}.isStable())) << stable;
      for (const Network& other : Network::all()) {
        // Two networks may list the same address, and such a pair is left out because the asset is
        // then rightly stable on both.
        if (other != network && !other.stablecoins().contains(stable)) {
          EXPECT_FALSE((AssetID{other, stable}.isStable())) << other.id() << " " << stable;
        }
      }
    }
  }
}

// A native coin shows its symbol. Other addresses show their first four and last four characters
// around an ellipsis.
TEST(AssetIdentity, ShortNames) {
  EXPECT_EQ(AssetID::native(Network::polygon()).shortName(), "POL");
  EXPECT_EQ(AssetID::token(Network::ethereum(), kUSDC).shortName(), "0xa0\u2026eb48");
  // With fewer than eight characters the two ends overlap: "ABCDEF" shows C and D twice. With
  // fewer than four, as in "AB", each end is the whole text.
  EXPECT_EQ(AssetID::token(Network::coinbase(), "ABCDEF").shortName(), "ABCD\u2026CDEF");
  EXPECT_EQ(AssetID::token(Network::coinbase(), "AB").shortName(), "AB\u2026AB");
  // Characters, not bytes.
  EXPECT_EQ(AssetID::token(Network::coinbase(), "\u00e9\u00e9\u00e9\u00e9\u00e9x").shortName(),
            "\u00e9\u00e9\u00e9\u00e9\u2026\u00e9\u00e9\u00e9x");
}

// The network's catalogue order decides first, and the address only orders assets of the same
// network, here "0xa" before "0xb".
TEST(AssetIdentity, OrderingByNetworkThenAddress) {
  std::vector<AssetID> assets = {AssetID::token(Network::binance(), "A"), AssetID::token(Network::ethereum(), "0xb"),
                                 AssetID::token(Network::ethereum(), "0xa"), AssetID::native(Network::solana())};
  std::sort(assets.begin(), assets.end());
  EXPECT_EQ(assets, (std::vector<AssetID>{AssetID::token(Network::ethereum(), "0xa"),
                                          AssetID::token(Network::ethereum(), "0xb"),
                                          AssetID::native(Network::solana()), AssetID::token(Network::binance(), "A")}));
}

TEST(AssetCoding, RoundTripKeepsAddressAsStored) {
  // Built with braces so that the capitals stay. Neither writing nor reading the JSON may
  // normalise them, or the decoded asset would no longer equal this one.
  AssetID asset{Network::ethereum(), "0xABC"};
  nlohmann::json j = asset;
  EXPECT_EQ(j, nlohmann::json::parse(R"({"network":"ethereum","address":"0xABC"})"));
  EXPECT_EQ(j.get<AssetID>(), asset);
  std::unordered_map<AssetID, int> prices = {{asset, 1}};
  // The decoded asset must find the entry stored under the original, which needs equal hashes as
  // well as equality.
  EXPECT_EQ(prices.count(j.get<AssetID>()), 1u);
  try {
    (void)nlohmann::json::parse(R"({"network":"fantom","address":"0x1"})").get<AssetID>();
    FAIL() << "an unknown network decoded";
  } catch (const DecodingError& error) {
    // The network's own message comes through unchanged from inside the asset.
    EXPECT_STREQ(error.what(), "unknown network fantom");
  }
  // A missing field is reported as DecodingError too, not as the JSON library's exception.
  EXPECT_THROW((void)nlohmann::json::parse(R"({"network":"base"})").get<AssetID>(), DecodingError);
}

}  // namespace
}  // namespace qx
