// The token information book: its file, the takeover of the older files, the readings from
// DexScreener and the pool lookup.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Prices/PriceFixtures.h"
#include "Prices/TokenInfoBook.h"
#include "support/Fakes.h"
#include "support/StoreFiles.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {
namespace token_info_book_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::ethToken;
using test::FixtureReply;
using test::FixtureServer;

// Start of the fake clock, in seconds since 1970. A supply stamped with exactly this value was
// taken before a test moved the clock, which is how RepliesBecomeRecords tells an old supply from
// a new one.
constexpr Date kNow = 1'750'000'000;

// Zero padding to 40 hex digits gives every address one width, so sorting them as text also sorts
// them by number; the batching test needs that to predict its requests. address(10) ends in "00a".
// The buffer is 2 characters for "0x", 40 digits and the closing zero byte, 43 in all.
std::string address(int i) {
  char text[43];
  std::snprintf(text, sizeof text, "0x%040x", i);
  return text;
}

// Builds the comma-separated address list as it stands in a request path. The order is kept as
// given, so callers must pass the addresses in the order the book will ask for them.
std::string join(const std::vector<std::string>& addresses) {
  std::string joined;
  for (const auto& one : addresses) joined += (joined.empty() ? "" : ",") + one;
  return joined;
}

// One test's private world: a temporary folder, a clock that stands still until moved, and a local
// server in place of DexScreener. Nothing is shared between two instances, so a loop that needs a
// clean start makes a new one in each round.
struct Facts {
  test::TempDir dir;
  test::FakeClock clock{kNow};
  FixtureServer server;

  std::filesystem::path file() const { return dir.path() / "token-info-v1.json"; }
  // Each call builds a new book over the same file, which stands for a relaunch: what the new book
  // knows can come only from the folder, not from an earlier book's memory.
  TokenInfoBook book() { return TokenInfoBook(file(), HttpClient::make(), server.baseURL(), clock); }
  // Reads the file from disk rather than asking a book. The file must exist, since the optional is
  // dereferenced unchecked; tests that expect no file check for its existence instead.
  json saved() const { return json::parse(*AtomicFile::read(file())); }
  void write(const std::string& name, const json& content) const { AtomicFile::write(dir.path() / name, content.dump()); }
  // The reply is tied to one exact path, so a test that sets it also fixes which addresses go
  // together in a request and in what order. A book that grouped them differently would not get
  // this reply.
  void answer(const Network& network, const std::vector<std::string>& addresses, const json& pairs, int status = 200) {
    server.reply("/tokens/v1/" + network.id() + "/" + join(addresses), FixtureReply::json(pairs.dump(), status));
  }
  // Paths in the order the server lists its requests, so a comparison checks the number of
  // requests and their order as well as their content.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.path);
    return out;
  }
};

// A pair with a base and a quote token but no pool address, liquidity, price or creation time; a
// test adds what it needs through `extra`. The merge is shallow: an extra "baseToken" replaces the
// whole object, so giving one with just an address also removes the symbol "PEPE".
json pair(const std::string& base, const json& extra = json::object()) {
  json out{{"chainId", "ethereum"}, {"dexId", "uniswap"}, {"baseToken", {{"address", base}, {"symbol", "PEPE"}}},
           {"quoteToken", {{"address", test::kWETH}, {"symbol", "WETH"}}}};
  out.update(extra);
  return out;
}

TEST(TokenInfoBookFile, RoundTripAndTakeoverOfTheOlderFiles) {
  const AssetID pepe = ethToken(test::kPepe);
  {  // A record without "complete" rejects the whole file; the older files are taken over.
    Facts facts;
    // The first record here is well formed and marked complete, yet it must be lost along with the
    // bad second one. If the file were read record by record, the symbol below would be "PEPE" and
    // `complete` would be true.
    facts.write("token-info-v1.json", {{pepe.priceKey(), {{"symbol", "PEPE"}, {"pools", json::array()}, {"complete", true}}},
                                       {"ethereum:0x1", {{"pools", json::array()}}}});
    facts.write("token-names.json", {{pepe.priceKey(), " Pepe "}, {"solana:Mint", "BONK"}});
    facts.write("token-ages-v1.json", {{pepe.priceKey(), 1'700'000'000}});
    auto book = facts.book();
    const auto known = book.known();
    // Two records from three entries: the token in both older files gets one record holding its
    // name and its age, and the Solana token, named in one of them, gets a record without a date.
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known.at(pepe.priceKey()), (TokenInfo{" Pepe ", 1'700'000'000.0, {}, {}, {}, false}));  // not trimmed
    EXPECT_EQ(known.at("solana:Mint").symbol, "BONK");
    EXPECT_FALSE(known.at("solana:Mint").complete);

    // The next save replaces the file, dates as seconds since 2001.
    book.save();
    // 2001-01-01 is 978'307'200 seconds after 1970, so 1'700'000'000 is stored as 721'692'800.
    // Values that are not known are left out of the record instead of being written as null, while
    // "pools" and "complete" are written even when empty or false.
    EXPECT_EQ(facts.saved(), (json{{pepe.priceKey(), {{"symbol", " Pepe "}, {"firstTraded", 721'692'800.0},
                                                      {"pools", json::array()}, {"complete", false}}},
                                   {"solana:Mint", {{"symbol", "BONK"}, {"pools", json::array()}, {"complete", false}}}}));

    // Read back: symbols trimmed, a blank one dropped.
    facts.write("token-info-v1.json",
                {{pepe.priceKey(),
                  {{"symbol", " Pepe "},
                   {"supply", 5.0},
                   {"supplyAt", 10.0},
                   {"pools", json::array({{{"address", "0xPool"}, {"dex", ""}, {"created", 20.0}, {"liquidityUSD", 7.5}}})},
                   {"complete", true}}},
                 {"solana:Mint", {{"symbol", "   "}, {"pools", json::array()}, {"complete", true}}}});
    const auto reread = facts.book().known();
    // The stored 10 and 20 are seconds since 2001 and must come back as clock dates. The pool's
    // empty "dex" is kept as it is: an empty text is valid, whereas the next block shows that a
    // missing one is not.
    const TokenInfo expected{"Pepe", std::nullopt, 5.0, dateFromReferenceSeconds(10),
                             {{"0xPool", "", dateFromReferenceSeconds(20), 7.5}}, true};
    EXPECT_EQ(reread.at(pepe.priceKey()), expected);
    EXPECT_EQ(reread.at("solana:Mint").symbol, std::nullopt);
  }
  {  // Older files that do not decode are skipped; a pool without "dex" rejects the file.
    Facts facts;
    // All three sources fail here, each in its own way: a pool lacks a required member, a name is
    // a number, and the ages are an array instead of an object. The book must start empty rather
    // than throw.
    facts.write("token-info-v1.json",
                {{pepe.priceKey(), {{"pools", json::array({{{"address", "0xPool"}}})}, {"complete", true}}}});
    facts.write("token-names.json", {{pepe.priceKey(), 5}});
    facts.write("token-ages-v1.json", json::array());
    EXPECT_TRUE(facts.book().known().empty());
  }
}

TEST(TokenInfoBookFile, TwoBooksOverOneFileEachAddingTwentyRecordsKeepAllForty) {
  Facts facts;
  // Both books are made before anything is written, so neither can have learnt the other's records
  // at its start. Whatever they share later must come through the file at a save.
  auto first = facts.book();
  auto second = facts.book();
  // The writes alternate, and the ranges 0x100 to 0x113 and 0x200 to 0x213 do not overlap. A save
  // that wrote just the book's own memory would drop the other's records, leaving 20 in the file
  // instead of 40.
  for (int i = 0; i < 20; ++i) {
    first.addSupply({{ethToken(address(0x100 + i)), 1e6 + i}});
    second.addSupply({{ethToken(address(0x200 + i)), 2e6 + i}});
  }
  EXPECT_EQ(facts.saved().size(), 40u);
  EXPECT_EQ(facts.book().known().size(), 40u);
  // The second book is the one checked because it saves last, after all twenty records of the
  // first are on disk. The first book's last save comes before the second's twentieth record
  // exists.
  EXPECT_EQ(second.known().size(), 40u) << "a save takes in what the other book wrote";
}

TEST(TokenInfoBookFile, AnUnreadableCacheIsSetAsideAtTheFirstSaveNeverBefore) {
  for (const auto& bad : test::badFiles()) {
    SCOPED_TRACE(bad.name);
    Facts facts;
    bad.make(facts.file(), R"({"eth:0x1":{"symbol":"A"}})");
    // Taken before the book is built, so a change made by opening, reading or an empty save would
    // show as a difference.
    const std::string before = test::fingerprint(facts.file());
    auto book = facts.book();
    EXPECT_TRUE(book.known().empty());
    // With nothing learnt, a save has nothing to write, so the file it could not read must stay
    // exactly as it was.
    book.save();
    EXPECT_EQ(test::fingerprint(facts.file()), before);
    // The first new record forces a real write. The old content must then be found unchanged under
    // the ".unreadable" name, with the new file holding this one record.
    book.addSupply({{ethToken(address(0xa)), 1e6}});
    EXPECT_EQ(test::fingerprint(facts.dir.path() / "token-info-v1.json.unreadable"), before);
    EXPECT_EQ(facts.saved().size(), 1u);
  }
}

TEST(TokenInfoBookInfo, OnlyEligibleWantedTokensAreAskedThirtyToARequest) {
  Facts facts;
  auto book = facts.book();
  // None of these three is looked up: a native coin, an exchange's coin and an asset held at
  // Kraken. They stay in the set for the later calls, where they must not appear in any request
  // path or result.
  std::set<AssetID> assets{AssetID::native(Network::ethereum()), test::hyperliquidCoin("@107"),
                           AssetID::token(Network::kraken(), "SOL")};
  EXPECT_TRUE(book.info(assets).empty());
  EXPECT_TRUE(facts.server.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(facts.file()));

  std::vector<std::string> addresses;
  // Built in descending order so that the sort below does real work. 61 tokens are two full
  // requests of 30 and one of a single token, which covers both the limit and the remainder.
  for (int i = 61; i >= 1; --i) {
    assets.insert(ethToken(address(i)));
    addresses.push_back(address(i));
  }
  std::sort(addresses.begin(), addresses.end());
  const std::vector<std::string> first(addresses.begin(), addresses.begin() + 30),
      second(addresses.begin() + 30, addresses.begin() + 60), third{addresses.back()};
  // Three outcomes in one call: the first batch finds one token with a pool, the second finds
  // none, and the third finds a token whose pair has no pool address. That last one still gets a
  // record, so two tokens are known and 59 are misses.
  facts.answer(Network::ethereum(), first, json::array({pair(address(1), {{"pairAddress", "0xp1"}})}));
  facts.answer(Network::ethereum(), second, json::array());
  facts.answer(Network::ethereum(), third, json::array({pair(address(61))}));

  const auto known = book.info(assets);
  EXPECT_EQ(facts.paths(), (std::vector<std::string>{"/tokens/v1/ethereum/" + join(first), "/tokens/v1/ethereum/" + join(second),
                                                     "/tokens/v1/ethereum/" + join(third)}));
  for (const auto& request : facts.server.requests()) EXPECT_EQ(request.headers.at("user-agent"), "Vornacle/0.1");
  EXPECT_EQ(known.size(), 2u);
  EXPECT_EQ(known.at(ethToken(address(1))).pools.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(facts.file()));

  // Complete records and misses are not asked again and nothing is saved.
  facts.server.clearRequests();
  const json kept = facts.saved();
  // With the file gone, any write would create it again, so its absence further down proves that
  // no save took place. Its content is kept for the new book at the end.
  std::filesystem::remove(facts.file());
  EXPECT_EQ(book.info(assets).size(), 2u);
  // The same assets held elsewhere and pointed at give the same records.
  std::vector<const AssetID*> pointed;
  // The pointers lead into `assets`, so the set must outlive them and keep its elements; they are
  // used again for the new book below.
  for (const AssetID& asset : assets) pointed.push_back(&asset);
  EXPECT_EQ(book.info(pointed), known);
  EXPECT_TRUE(facts.server.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(facts.file()));
  book.save();
  EXPECT_FALSE(std::filesystem::exists(facts.file())) << "nothing new since the last save";

  // A new book (with the saved file) asks again about the misses only.
  facts.write("token-info-v1.json", kept);
  // Misses are held in the book's memory and not in the file, so a new book does not know of them.
  // The two records it reads are complete and are left out of its requests.
  auto later = facts.book();
  // Tokens 2 to 31, the first thirty of the 59 misses; token 1 has a record. The other 29, tokens
  // 32 to 60, make the second request, for which no reply was set, and the result must still equal
  // what was known.
  const std::vector<std::string> missed(addresses.begin() + 1, addresses.begin() + 31);
  facts.answer(Network::ethereum(), missed, json::array());
  EXPECT_EQ(later.info(pointed), known);
  ASSERT_EQ(facts.paths().size(), 2u);
  EXPECT_EQ(facts.paths()[0], "/tokens/v1/ethereum/" + join(missed));
}

TEST(TokenInfoBookInfo, RepliesBecomeRecords) {
  Facts facts;
  auto book = facts.book();
  const std::string a = address(0xa), b = address(0xb), c = address(0xc);
  // The supply creates a record for b before any reading, stamped with the clock's start. The
  // clock then moves by 60 seconds, so a supply taken from the reply carries a different time.
  const AssetID tokenA = ethToken(a), tokenB = ethToken(b), tokenC = ethToken(c);
  // b has an incomplete record from a supply; c none.
  book.addSupply({{tokenB, 1e6}});
  facts.clock.advance(60);

  std::string upperA = a;
  // Starts after "0x" so that the prefix stays in lower case. The request path carries the address
  // as it was asked, which is why the reply is set for the upper-case form.
  std::transform(upperA.begin() + 2, upperA.end(), upperA.begin() + 2, [](char ch) { return static_cast<char>(std::toupper(ch)); });
  // For a, the blank symbol is passed over and the next one, " AAA\n", is trimmed and taken,
  // although the pair with the most liquidity says "PEPE". The last pair names c as its quote
  // token, which does not count as finding c.
  facts.answer(Network::ethereum(), {upperA, b, c},
               json::array({
                   pair(a, {{"baseToken", {{"address", a}, {"symbol", "  "}}}, {"pairAddress", "0xPoolLow"},
                            {"liquidity", {{"usd", 500}}}, {"pairCreatedAt", 1'700'000'000'000LL}}),
                   pair(a, {{"baseToken", {{"address", a}, {"symbol", " AAA\n"}}}, {"pairAddress", "0xPoolNone"},
                            {"pairCreatedAt", 1'600'000'000'000LL}}),
                   pair(a, {{"pairAddress", "0xPoolHigh"}, {"liquidity", {{"usd", 1000}}}, {"fdv", 1'000'000},
                            {"priceUsd", "0.5"}, {"dexId", nullptr}}),
                   pair(a, {{"liquidity", {{"usd", 10}}}}),  // no pool address: symbol and time only
                   pair(test::kWETH, {{"quoteToken", {{"address", c}}}, {"pairAddress", "0xQuoteOnly"}}),
               }));
  const auto answered = book.info({AssetID{Network::ethereum(), upperA}, tokenB, tokenC});
  // Each value comes from its own pair. The first trade is the earliest creation time,
  // 1'600'000'000'000 ms, turned into seconds; the supply is 1'000'000 / 0.5 from the most liquid
  // pair, stamped with the moved clock. Pools run from most to least liquid, one without an amount
  // last, and a null dex becomes an empty text.
  const TokenInfo expectedA{"AAA",
                            1'600'000'000.0,
                            2'000'000.0,
                            kNow + 60,
                            {{"0xPoolHigh", "", std::nullopt, 1000.0},
                             {"0xPoolLow", "uniswap", 1'700'000'000.0, 500.0},
                             {"0xPoolNone", "uniswap", 1'600'000'000.0, std::nullopt}},
                            true};
  // Asked in upper case, filed under the normalised address.
  EXPECT_EQ(book.known().at(tokenA.priceKey()), expectedA);
  // The supply keeps its first stamp, not the one 60 seconds later, because the reply brought
  // nothing for b.
  EXPECT_EQ(answered.at(tokenB), (TokenInfo{std::nullopt, std::nullopt, 1e6, kNow, {}, true}));  // not found: completed
  EXPECT_FALSE(answered.contains(tokenC));  // not found, no record: missed
  // Records for a and b alone: the wrapped coin was the base of a returned pair but had not been
  // asked for, so it gets none.
  EXPECT_EQ(book.known().size(), 2u);

  // The file holds what was read, dates and all; a skipped supply still saves.
  book.addSupply({{tokenA, -1.0}});
  TokenInfoBook reread(facts.file(), HttpClient::make(), facts.server.baseURL(), facts.clock);
  EXPECT_EQ(reread.known(), book.known());
}

TEST(TokenInfoBookInfo, ASymbolAndFirstTradeKnownBeforeWin) {
  Facts facts;
  const std::string a = address(0xa);
  // Names and ages taken over from the older files make an incomplete record, so the token is
  // still asked for. The reply offers "PEPE" and 1'600'000'000 and must complete the record
  // without replacing either value.
  facts.write("token-names.json", {{ethToken(a).priceKey(), "OLD"}});
  facts.write("token-ages-v1.json", {{ethToken(a).priceKey(), 1'500'000'000}});
  auto book = facts.book();
  facts.answer(Network::ethereum(), {a}, json::array({pair(a, {{"pairCreatedAt", 1'600'000'000'000LL}})}));
  const auto record = book.info({ethToken(a)}).at(ethToken(a));
  EXPECT_EQ(record.symbol, "OLD");
  EXPECT_EQ(record.firstTraded, 1'500'000'000.0);
  EXPECT_TRUE(record.complete);
}

TEST(TokenInfoBookInfo, SupplyComesFromTheBestPairOfTheReading) {
  struct Case {
    const char* what;
    json extra;
    std::optional<double> supply;
  };
  // Each row changes the most liquid pair alone. The price is text and must be a number from its
  // first character to its last, so a leading space spoils it. The last row overflows: 1e300 /
  // 1e-300 is infinite, which counts as no supply.
  const Case cases[] = {
      {"fdv over price", {{"fdv", 1'000'000}, {"priceUsd", "0.5"}}, 2'000'000.0},
      {"price zero", {{"fdv", 1'000'000}, {"priceUsd", "0"}}, std::nullopt},
      {"price not a number", {{"fdv", 1'000'000}, {"priceUsd", "abc"}}, std::nullopt},
      {"price with a space", {{"fdv", 1'000'000}, {"priceUsd", " 0.5"}}, std::nullopt},
      {"no fdv", {{"priceUsd", "0.5"}}, std::nullopt},
      {"quotient beyond a double", {{"fdv", 1e300}, {"priceUsd", "1e-300"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    Facts facts;
    auto book = facts.book();
    const std::string a = address(0xa);
    book.addSupply({{ethToken(a), 42.0}});  // an earlier supply is not kept by a reading
    json best = pair(a, c.extra);
    best["liquidity"] = {{"usd", 100}};
    // This pair comes first in the reply and would give a supply of 10 / 1. Seeing 10 would mean
    // that the book took the first pair, or fell back to a less liquid one when the best had no
    // usable numbers.
    json worse = pair(a, {{"fdv", 10}, {"priceUsd", "1"}, {"liquidity", {{"usd", 50}}}});
    facts.answer(Network::ethereum(), {a}, json::array({worse, best}));
    const auto record = book.info({ethToken(a)}).at(ethToken(a));
    EXPECT_EQ(record.supply, c.supply) << c.what;
    // The stamp goes with the supply: when the reading clears the earlier 42, its time must go
    // too.
    EXPECT_EQ(record.supplyAt, c.supply ? std::optional<Date>(kNow) : std::nullopt) << c.what;
  }
}

TEST(TokenInfoBookInfo, AFailedReadingChangesNothingAndIsAskedAgain) {
  Facts facts;
  auto book = facts.book();
  const std::string a = address(0xa);
  json noBase = pair(a);
  noBase.erase("baseToken");
  // The first body holds one good pair, but the pair without a base token voids the whole reply,
  // so even the good one is not used. The second is an object where an array is expected.
  for (const auto& body : {json::array({pair(a), noBase}), json{{"error", "rate limited"}}}) {
    facts.answer(Network::ethereum(), {a}, body, 429);
    EXPECT_TRUE(book.info({ethToken(a)}).empty());
  }
  // One request per round: a failed reading is not remembered as a miss, unlike an empty array,
  // after which the same book does not ask again.
  EXPECT_EQ(facts.server.requests().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(facts.file())) << "nothing learnt: nothing written";

  // The status is not what counts: an array of pairs is read whatever it came with.
  facts.answer(Network::ethereum(), {a}, json::array({pair(a)}), 404);
  EXPECT_EQ(book.names({ethToken(a)}), (std::unordered_map<AssetID, std::string>{{ethToken(a), "PEPE"}}));
}

TEST(TokenInfoBookInfo, NamesFirstTradedAndSupplies) {
  Facts facts;
  auto book = facts.book();
  const std::string a = address(0xa), b = address(0xb);
  book.addSupply({});
  EXPECT_FALSE(std::filesystem::exists(facts.file()));
  // Neither entry depends on a request. If the zero had been taken, the file would hold two
  // records.
  book.addSupply({{ethToken(a), 0.0}, {AssetID::native(Network::ethereum()), 1.2e8}});
  EXPECT_EQ(facts.saved().size(), 1u);  // the native coin gets a record too; zero is skipped

  facts.answer(Network::ethereum(), {a, b},
               json::array({pair(a, {{"pairCreatedAt", 1'000'000}}),
                            pair(b, {{"baseToken", {{"address", b}}}, {"pairCreatedAt", 2'000'000}})}));
  // The token b is found but has no symbol, so it is left out of the names instead of being given
  // an empty one.
  EXPECT_EQ(book.names({ethToken(a), ethToken(b)}), (std::unordered_map<AssetID, std::string>{{ethToken(a), "PEPE"}}));
  EXPECT_EQ(facts.server.requests().size(), 1u);
  const std::set<AssetID> withStable{ethToken(a), ethToken(b), ethToken(test::kUSDC)};
  // Answered from the records that the call for names filled, with milliseconds turned into
  // seconds: 1'000'000 gives 1000. One reading serves both questions.
  EXPECT_EQ(book.firstTraded(withStable), (std::unordered_map<AssetID, Date>{{ethToken(a), 1000.0}, {ethToken(b), 2000.0}}));
  EXPECT_EQ(facts.server.requests().size(), 1u);  // the stablecoin is never asked for
}

TEST(TokenInfoBookReply, WhatTheStrictReadingAcceptsAndRefuses) {
  using Pair = TokenInfoBook::Pair;
  // The least a pair may hold: a base token with an address. Every accepted case below that has a
  // pair starts from this one.
  const Pair bare{std::nullopt, std::nullopt, {"0xa", std::nullopt}, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // Copies the bare pair and applies the change, so a row states just what differs from it. A row
  // whose change is empty says that the reply reads exactly like a bare pair.
  const auto with = [&](auto change) {
    Pair pair = bare;
    change(pair);
    return std::vector<Pair>{pair};
  };
  struct Case {
    const char* what;
    std::string body;
    std::optional<std::vector<Pair>> pairs;
  };
  // An empty optional means the reply as a whole is refused. It is not the same as an optional
  // holding an empty list, which is a valid reply without pairs, as in the first row.
  const std::optional<std::vector<Pair>> refused;
  const Case cases[] = {
      {"no pairs", " [ ] ", std::vector<Pair>{}},
      {"every member read, the rest passed over",
       R"([{"chainId":"ethereum","dexId":"uniswap","labels":["v3",{"x":[1,{}]}],"pairAddress":"0xp",
           "baseToken":{"address":"0xa","name":{"long":["A"]},"symbol":"AAA"},"quoteToken":{"address":"0xb"},
           "priceUsd":"0.5","liquidity":{"usd":1.5,"base":[2]},"fdv":1000000,"pairCreatedAt":1700000000000,
           "info":null}])",
       with([](Pair& p) {
         p.dexId = "uniswap";
         p.pairAddress = "0xp";
         p.baseToken.symbol = "AAA";
         p.priceUsd = "0.5";
         p.liquidity = Pair::Liquidity{1.5};
         p.fdv = 1e6;
         // The reader hands over the service's number unchanged, in milliseconds; the conversion
         // to seconds is seen in the records, not here.
         p.pairCreatedAt = 1.7e12;
       })},
      {"nulls are absent members",
       R"([{"dexId":null,"pairAddress":null,"baseToken":{"address":"0xa","symbol":null},"priceUsd":null,
           "liquidity":null,"fdv":null,"pairCreatedAt":null}])",
       with([](Pair&) {})},
      {"a liquidity without its amount", R"([{"baseToken":{"address":"0xa"},"liquidity":{"usd":null}}])",
       with([](Pair& p) { p.liquidity = Pair::Liquidity{}; })},
      {"negative and unsigned integers are numbers",
       R"([{"baseToken":{"address":"0xa"},"fdv":-5,"pairCreatedAt":18446744073709551615}])",
       with([](Pair& p) {
         p.fdv = -5.0;
         // The largest unsigned 64-bit integer, too large for a signed one. It must be read as a
         // number and become the nearest double rather than be refused.
         p.pairCreatedAt = 18446744073709551615.0;
       })},
      {"a member written twice counts by its last value",
       R"([{"dexId":5,"dexId":"b","baseToken":{"address":"0xz"},"baseToken":{"symbol":"S","address":"0xa"},
           "liquidity":{"usd":1},"liquidity":null}])",
       with([](Pair& p) {
         p.dexId = "b";
         // The address is not set here because the second base token carries the bare pair's own,
         // 0xa. The liquidity, written first as an object and then as null, must end up absent.
         p.baseToken.symbol = "S";
       })},
      {"escapes are read", R"([{"baseToken":{"address":"0x\u0061","symbol":"\"\u00e9\n"}}])",
       with([](Pair& p) { p.baseToken.symbol = "\"\xC3\xA9\n"; })},

      {"not JSON", "<html>", refused},
      {"nothing", "", refused},
      {"text after the array", "[] []", refused},
      {"an object", R"({"pairs":[]})", refused},
      {"a bare value", "\"0xa\"", refused},
      {"an element that is no object", R"([{"baseToken":{"address":"0xa"}},1])", refused},
      {"an element that is an array", "[[]]", refused},
      {"an element that is null", "[null]", refused},
      {"no base token", R"([{"dexId":"uniswap"}])", refused},
      {"a null base token", R"([{"baseToken":null}])", refused},
      {"a base token that is text", R"([{"baseToken":"0xa"}])", refused},
      {"a base token that is an array", R"([{"baseToken":[{"address":"0xa"}]}])", refused},
      {"no address", R"([{"baseToken":{"symbol":"S"}}])", refused},
      {"a null address", R"([{"baseToken":{"address":null}}])", refused},
      {"a numeric address", R"([{"baseToken":{"address":10}}])", refused},
      {"an address that is an object", R"([{"baseToken":{"address":{"0xa":1}}}])", refused},
      {"a numeric symbol", R"([{"baseToken":{"address":"0xa","symbol":1}}])", refused},
      {"a numeric dex", R"([{"dexId":1,"baseToken":{"address":"0xa"}}])", refused},
      {"a pool address that is an array", R"([{"pairAddress":["0xp"],"baseToken":{"address":"0xa"}}])", refused},
      {"a numeric price", R"([{"priceUsd":0.5,"baseToken":{"address":"0xa"}}])", refused},
      {"an fdv in text", R"([{"fdv":"5","baseToken":{"address":"0xa"}}])", refused},
      {"a creation time that is true", R"([{"pairCreatedAt":true,"baseToken":{"address":"0xa"}}])", refused},
      {"a liquidity that is a number", R"([{"liquidity":5,"baseToken":{"address":"0xa"}}])", refused},
      {"a liquidity that is an array", R"([{"liquidity":[],"baseToken":{"address":"0xa"}}])", refused},
      {"an amount in text", R"([{"liquidity":{"usd":"5"},"baseToken":{"address":"0xa"}}])", refused},
      {"a good value written over by a bad one", R"([{"dexId":"a","dexId":2,"baseToken":{"address":"0xa"}}])", refused},
      {"a base token written over by one without an address",
       R"([{"baseToken":{"address":"0xa"},"baseToken":{"symbol":"S"}}])", refused},
      {"a number beyond a double in a member passed over", R"([{"baseToken":{"address":"0xa"},"x":1e400}])", refused},
      {"text that is not UTF-8 in a member passed over", "[{\"baseToken\":{\"address\":\"0xa\"},\"x\":\"\xFF\"}]",
       refused},
      {"one bad pair voids the reply", R"([{"baseToken":{"address":"0xa"}},{"baseToken":{}}])", refused},
  };
  for (const auto& c : cases) EXPECT_EQ(TokenInfoBook::readPairs(c.body), c.pairs) << c.what;
}

TEST(TokenInfoBookPools, TheTokenAPoolTrades) {
  Facts facts;
  const auto book = facts.book();
  const Network eth = Network::ethereum();
  const std::string pool = address(0x9001), token = address(0xa);
  const std::string poolPath = "/latest/dex/pairs/ethereum/" + pool;
  struct Case {
    const char* what;
    FixtureReply reply;
    std::optional<AssetID> token;
  };
  // No pairs, in any of three forms, is an answer: the text was a token's address and not a
  // pool's. A reply that cannot be read or was refused gives nothing. The status counts here,
  // since "{}" names the pool as the token with 200 but not with 429.
  const Case cases[] = {
      {"first pair's base", FixtureReply::json(json{{"pairs", json::array({pair(token), pair(address(0xb))})}}.dump()),
       ethToken(token)},
      {"no pairs: the pool is the token", FixtureReply::json(R"({"schemaVersion": "1.0.0", "pairs": null})"), ethToken(pool)},
      {"absent pairs", FixtureReply::json("{}"), ethToken(pool)},
      {"empty pairs", FixtureReply::json(R"({"pairs": []})"), ethToken(pool)},
      {"a pair without its base", FixtureReply::json(R"({"pairs": [{"pairAddress": "0x1"}]})"), std::nullopt},
      {"not JSON", FixtureReply::json("<html>"), std::nullopt},
      {"refused", FixtureReply::json("{}", 429), std::nullopt},
  };
  for (const auto& c : cases) {
    // All rows use one pool and one path, so each lookup must ask the server again; an answer
    // remembered from an earlier row would fail the next.
    facts.server.reply(poolPath, c.reply);
    EXPECT_EQ(book.baseToken(pool, eth), c.token) << c.what;
  }

  // A wrapped-native pool text is the network's coin; text outside the address characters
  // asks nothing.
  facts.server.reply("/latest/dex/pairs/ethereum/" + test::kWETH, FixtureReply::json(R"({"pairs": null})"));
  // The reply has no pairs, which by the rule above would make the text itself the token. For the
  // wrapped coin the result must be the native asset instead of a token with that address.
  EXPECT_EQ(book.baseToken(test::kWETH, eth), AssetID::native(eth));
  // Clears the lookups made so far, so the empty list at the end speaks for the next two calls
  // alone.
  facts.server.clearRequests();
  // The text becomes part of the request path, where slashes and dots could lead to another
  // endpoint and a question mark would start a query. Such text is turned down before a request is
  // made.
  EXPECT_EQ(book.baseToken("0x12/../../tokens", eth), std::nullopt);
  EXPECT_EQ(book.baseToken("0x12?q=1", eth), std::nullopt);
  EXPECT_TRUE(facts.server.requests().empty());
}

}  // namespace token_info_book_tests
}  // namespace
}  // namespace qx
