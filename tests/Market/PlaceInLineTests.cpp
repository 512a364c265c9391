/*
 * Checks the single steps behind a place in line: recognising swap logs, deriving a curve address,
 * reading signers, creators and sales from raw data, and choosing the buy that is measured. The
 * fixture further down adds a fake node and explorer for the live lookups, the trade counts and
 * the creator cache. The parsing steps answer with none when data is missing or misshapen, and so
 * does a live lookup when its source fails. Counting curve trades and reading a creator throw on a
 * failed request instead.
 */
#include <array>
#include <cstdint>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DataSources/DataSources.h"
#include "Market/PlaceInLine.h"
#include "Pools/FakeExplorer.h"
#include "Pools/PoolTestData.h"
#include "Records/SolanaKey.h"
#include "Records/SourceError.h"
#include "support/FakeSolanaNode.h"
#include "support/StoreFiles.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;

// An event's first topic is the Keccak-256 hash of its signature, so a single wrong digit would
// match no log and look like a pool without trades. The values are spelled out to be independent
// of the code they check.
TEST(PlaceInLineTopics, AreThePublishedSwapEventTopics) {
  EXPECT_EQ(PlaceInLine::swapTopicV2(), "0xd78ad95fa46c994b6551d0da85fc275fe613ce37657fb8d5e3d130840159d822");
  EXPECT_EQ(PlaceInLine::swapTopicV3(), "0xc42079f94a6350d7e6235f29174924f928cc2ac818eb64fed8004e115fbcca67");
  EXPECT_EQ(PlaceInLine::swapTopicV4(), "0x40e9cecb9f5f1f1c5b9c97dec2917b7ee92e57ba5563708daca94dd84ad7112f");
}

// Fills in only the address and topics, the parts the choice of a swap depends on. Further topics
// follow the event topic, so a pool id passed in more lands at index 1.
EVMLog swapLog(const std::string& topic, const std::string& address, std::vector<std::string> more = {}) {
  EVMLog log;
  log.address = address;
  log.topics = {topic};
  log.topics.insert(log.topics.end(), more.begin(), more.end());
  return log;
}

TEST(EVMLogSwaps, PicksTheLastSwapOfAListedPoolElseTheLastSwap) {
  const std::string poolA = "0x00000000000000000000000000000000000000aa";
  const std::string poolB = "0x00000000000000000000000000000000000000bb";
  const std::string manager = "0x000000000004444c5dc75cb358380d2e3de08a90";
  const std::string poolID = "0x" + std::string(62, '0') + "c1";
  const std::string transfer = "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef";

  EVMReceipt receipt;
  receipt.logs = {swapLog(PlaceInLine::swapTopicV2(), poolA), swapLog(PlaceInLine::swapTopicV3(), poolB),
                  swapLog(transfer, poolA)};
  // Only the first Swap is from a listed pool; the list is compared without letter case.
  EXPECT_EQ(EVMLogs::swaps(receipt, {"0x00000000000000000000000000000000000000AA"}), receipt.logs[0]);
  // No listed pool, or no list: the last Swap log (the transfer after it is no swap).
  EXPECT_EQ(EVMLogs::swaps(receipt, {"0x1234"}), receipt.logs[1]);
  EXPECT_EQ(EVMLogs::swaps(receipt, {}), receipt.logs[1]);

  // A pool-manager Swap is matched by its pool id, not by the manager's address; its topic
  // is recognised in upper case too.
  std::string upperV4 = PlaceInLine::swapTopicV4();
  for (char& c : upperV4) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The loop also turned the prefix into 0X; this restores the small x and leaves only the hex
  // digits in capitals.
  upperV4[1] = 'x';
  receipt.logs = {swapLog(upperV4, manager, {"0x" + std::string(62, '0') + "C1"}), swapLog(PlaceInLine::swapTopicV3(), poolB)};
  EXPECT_EQ(EVMLogs::swaps(receipt, {poolID}), receipt.logs[0]);
  // The manager's address is listed, but its log names a pool id, so the address is not considered
  // and the choice falls back to the last swap. One manager contract emits the swaps of many
  // pools, so its address would not tell which pool was meant.
  EXPECT_EQ(EVMLogs::swaps(receipt, {manager}), receipt.logs[1]);
  // Without its pool id topic the manager's log falls back to its address.
  receipt.logs[0].topics.resize(1);
  EXPECT_EQ(EVMLogs::swaps(receipt, {manager}), receipt.logs[0]);

  // The second log has no topics at all, so the search must not assume that a first topic exists.
  receipt.logs = {swapLog(transfer, poolA), EVMLog{}};
  EXPECT_EQ(EVMLogs::swaps(receipt, {poolA}), std::nullopt);
}

// Gives a repeatable key of any length, with bytes that wrap at 256. Lengths 31 and 33 are valid
// base58 but no Solana keys, which separates the length check from the alphabet check.
std::string keyText(std::size_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return SolanaKey::base58Encode(bytes);
}

TEST(PlaceInLineCurve, IsAnOffCurveAddressPerMintAndNoneForAnythingButA32ByteKey) {
  const auto one = PlaceInLine::curve(keyText(32, 1));
  const auto two = PlaceInLine::curve(keyText(32, 2));
  ASSERT_TRUE(one && two);
  EXPECT_NE(*one, *two);
  const auto bytes = SolanaKey::fromText(*one);
  ASSERT_TRUE(bytes);
  // A program-derived address has to lie off the Ed25519 curve, so that no private key can exist
  // for it. The same mint must always give the same address, since the trade history is looked up
  // under it.
  EXPECT_FALSE(SolanaKey::isOnCurve(bytes->bytes));
  EXPECT_EQ(PlaceInLine::curve(keyText(32, 1)), one);

  for (const std::string& bad : {keyText(31, 1), keyText(33, 1), std::string("0OIl") + keyText(32, 1), std::string()}) {
    EXPECT_EQ(PlaceInLine::curve(bad), std::nullopt) << bad;
  }
}

TEST(PlaceInLineSigner, IsTheFirstKeyMarkedAsSigner) {
  const auto tx = [](json keys) { return json{{"transaction", {{"message", {{"accountKeys", keys}}}}}}; };
  struct Case {
    const char* name;
    json transaction;
    std::optional<std::string> signer;
  };
  const Case cases[] = {
      {"second key signs",
       tx(json::array({{{"pubkey", "A"}, {"signer", false}}, {{"pubkey", "B"}, {"signer", true}},
                       {{"pubkey", "C"}, {"signer", true}}})),
       "B"},
      {"signer not a Boolean is passed over",
       tx(json::array({{{"pubkey", "A"}, {"signer", 1}}, {{"pubkey", "B"}, {"signer", "true"}},
                       {{"pubkey", "C"}, {"signer", true}}})),
       "C"},
      {"no signer", tx(json::array({{{"pubkey", "A"}}})), std::nullopt},
      {"signer without a text key", tx(json::array({{{"pubkey", 5}, {"signer", true}}, {{"pubkey", "B"}, {"signer", true}}})),
       std::nullopt},
      {"keys as texts", tx(json::array({"A", "B"})), std::nullopt},
      {"keys not a list", tx(json::object()), std::nullopt},
      {"message missing", json{{"transaction", json::object()}}, std::nullopt},
      {"not an object", json::array({1, 2}), std::nullopt},
      {"null", json(nullptr), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceInLine::signerOf(c.transaction), c.signer) << c.name;
}

TEST(PlaceInLineCurveCreator, NeedsEightyOneBytesAndANonZeroField) {
  std::vector<std::uint8_t> data(81, 0);
  EXPECT_EQ(PlaceInLine::curveCreator(data), std::nullopt) << "all-zero creator";
  // Index 80 is the last byte of the field, which covers 49 to 80. One nonzero byte there is
  // enough for a creator, and it shows that the field is read to its end.
  data[80] = 7;
  std::vector<std::uint8_t> creator(data.begin() + 49, data.end());
  EXPECT_EQ(PlaceInLine::curveCreator(data), SolanaKey::base58Encode(creator));
  data.push_back(9);  // longer data: the field stays where it is
  EXPECT_EQ(PlaceInLine::curveCreator(data), SolanaKey::base58Encode(creator));
  // One byte short cuts the field, and a cut field gives none instead of a shorter key.
  data.resize(80);
  EXPECT_EQ(PlaceInLine::curveCreator(data), std::nullopt);
  EXPECT_EQ(PlaceInLine::curveCreator({}), std::nullopt);
}

json balance(const std::string& owner, const std::string& mint, json amount) {
  return json{{"accountIndex", 1}, {"mint", mint}, {"owner", owner}, {"uiTokenAmount", std::move(amount)}};
}

// Before: the text "70" beats the number 1, and with the second account's 30 makes 100. Another
// mint, another owner and a balance without an owner are left out. After: 40 from the number, and
// 0 for "7e", which is no number and has none beside it. The signer sold 100 - 40 = 60.
TEST(PlaceInLineSale, IsTheSignersFallInTheMintAcrossItsAccounts) {
  const json tx{{"transaction", {{"message", {{"accountKeys", json::array({{{"pubkey", "Seller"}, {"signer", true}}})}}}}},
                {"meta",
                 {{"preTokenBalances", json::array({balance("Seller", "Mint", {{"uiAmountString", "70"}, {"uiAmount", 1}}),
                                                    balance("Seller", "Mint", {{"uiAmount", 30}}),
                                                    balance("Seller", "Other", {{"uiAmountString", "5"}}),
                                                    balance("Someone", "Mint", {{"uiAmountString", "9"}}),
                                                    json{{"mint", "Mint"}, {"uiTokenAmount", {{"uiAmount", 4}}}}})},
                  {"postTokenBalances",
                   json::array({balance("Seller", "Mint", {{"uiAmountString", "not a number"}, {"uiAmount", 40}}),
                                balance("Seller", "Mint", {{"uiAmountString", "7e"}})})}}}};
  // Text wins over the number; a text that is no number falls back to it, then to 0.
  EXPECT_EQ(PlaceInLine::tokenBalance(tx["meta"], "preTokenBalances", "Mint", "Seller"), 100);
  EXPECT_EQ(PlaceInLine::tokenBalance(tx["meta"], "postTokenBalances", "Mint", "Seller"), 40);
  EXPECT_EQ(PlaceInLine::tokenBalance(tx["meta"], "innerInstructions", "Mint", "Seller"), 0);
  EXPECT_EQ(PlaceInLine::sellOf(tx, "Mint"), (PlaceInLine::Sale{"Seller", 100, 60}));

  json bought = tx;
  std::swap(bought["meta"]["preTokenBalances"], bought["meta"]["postTokenBalances"]);
  // A purchase gives a negative amount, 40 - 100 = -60, and not none. Callers must look at the
  // sign before they count a sale.
  EXPECT_EQ(PlaceInLine::sellOf(bought, "Mint")->sold, -60);
  json noMeta = tx;
  noMeta.erase("meta");
  EXPECT_EQ(PlaceInLine::sellOf(noMeta, "Mint"), std::nullopt);
  json noSigner = tx;
  noSigner["transaction"]["message"]["accountKeys"][0]["signer"] = false;
  EXPECT_EQ(PlaceInLine::sellOf(noSigner, "Mint"), std::nullopt);
}

TEST(PlaceInLineEntryFill, IsTheFirstBuyWithAQuantityInAMarketThatHasALine) {
  using pooltest::fill;
  // Reduces the chosen fill to its kind and transaction id, which is enough to tell which of
  // several fills was picked.
  const auto kindOf = [](Network network, std::vector<Fill> fills) -> std::optional<std::pair<PlaceInLine::Kind, std::string>> {
    RoundTrip trip = pooltest::trip(network, "Token", std::move(fills));
    const auto entry = PlaceInLine::entryFill(trip);
    if (!entry) return std::nullopt;
    return std::pair{entry->first, entry->second.txID};
  };
  using K = PlaceInLine::Kind;
  EXPECT_EQ(kindOf(Network::solana(), {fill(Fill::Side::received, 5, 0, 1, "r"), fill(Fill::Side::buy, 0, 0, 2, "zero", {}, Venue::pumpCurve),
                                       fill(Fill::Side::buy, 5, 1, 3, "b", {}, Venue::pumpCurve)}),
            std::pair(K::curve, std::string("b")));
  EXPECT_EQ(kindOf(Network::solana(), {fill(Fill::Side::buy, 5, 1, 3, "b", {}, Venue::pumpSwap)}),
            std::pair(K::graduated, std::string("b")));
  EXPECT_EQ(kindOf(Network::base(), {fill(Fill::Side::buy, 5, 1, 3, "0xb", 100)}), std::pair(K::evm, std::string("0xb")));
  EXPECT_EQ(kindOf(Network::solana(), {fill(Fill::Side::received, 5, 0, 1, "r")}), std::nullopt);
  // The remaining cases have no line: a venue that is neither the curve nor pumpSwap, a Solana buy
  // without a venue, an EVM buy without a block to count up to, and a network that is not covered
  // even with a block.
  EXPECT_EQ(kindOf(Network::solana(), {fill(Fill::Side::buy, 5, 1, 3, "b", {}, Venue::raydiumAMM)}), std::nullopt);
  EXPECT_EQ(kindOf(Network::solana(), {fill(Fill::Side::buy, 5, 1, 3, "b")}), std::nullopt);
  EXPECT_EQ(kindOf(Network::base(), {fill(Fill::Side::buy, 5, 1, 3, "0xb")}), std::nullopt);
  EXPECT_EQ(kindOf(Network::hyperliquid(), {fill(Fill::Side::buy, 5, 1, 3, "h", 100)}), std::nullopt);
}

// The sources take the URLs of node and explorer and also the sleeper, and account is derived from
// mint, so the order of declaration matters here.
class LaunchLookups : public ::testing::Test {
 protected:
  std::unique_ptr<test::FakeSolanaNode> node = std::make_unique<test::FakeSolanaNode>();
  pooltest::FakeExplorer explorer;
  test::FakeSleeper sleeper;
  DataSources sources{EVMSource("KEY", HttpClient::make(),
                                EVMExplorerOrigins{explorer.server.baseURL(), explorer.server.baseURL()}, sleeper),
                      SolanaSource(node->url(), std::nullopt, HttpClient::make(), sleeper)};
  const std::string mint = pooltest::key(1);
  const std::string account = *PlaceInLine::curve(mint);

  // The account's history: `count` signatures, newest first, those whose index is below
  // `failed` failed.
  void history(int count, int failed = 0) {
    std::vector<json> list;
    for (int i = 0; i < count; ++i) list.push_back(test::FakeSolanaNode::entry("h" + std::to_string(i), 1'700'000'000 - i, i < failed));
    node->setSignatures(account, std::move(list));
  }

  // The curve account's data: its completed flag and creator field.
  void curveAccount(std::size_t size, std::uint8_t completed, std::string owner = std::string(PlaceInLine::pumpProgram)) {
    std::vector<std::uint8_t> data(size, 0);
    if (size > 48) data[48] = completed;
    for (std::size_t i = 49; i < std::min<std::size_t>(size, 81); ++i) data[i] = static_cast<std::uint8_t>(i);
    node->setResult("getAccountInfo",
                    json{{"context", {{"slot", 1}}},
                         {"value", {{"owner", owner}, {"data", json::array({pooltest::base64(data), "base64"})}, {"lamports", 1}}}});
  }
};

// 2,500 signatures take three pages of 1,000, and the 100 failed ones are skipped, which leaves
// 2,400. The last field tells whether the start of the history was reached, so it is false when
// the limit ends the count.
TEST_F(LaunchLookups, CountCurveTradesSkipsFailedOnesAndStopsAtTheLimitOrTheStart) {
  history(2500, 100);
  const auto all = PlaceInLine::countCurveTrades(account, std::nullopt, 3000, sources.solana);
  EXPECT_EQ(all, (PlaceInLine::CurveCount{2400, "h2499", true}));
  EXPECT_EQ(node->count("getSignaturesForAddress"), 3u);

  history(2500);
  const auto capped = PlaceInLine::countCurveTrades(account, std::nullopt, 1000, sources.solana);
  EXPECT_EQ(capped, (PlaceInLine::CurveCount{1000, "h999", false}));
  // One more than before: the first page already meets the limit of 1,000.
  EXPECT_EQ(node->count("getSignaturesForAddress"), 4u);

  // From a starting signature: only the older ones. An empty history has no oldest.
  const auto older = PlaceInLine::countCurveTrades(account, "h2000", 3000, sources.solana);
  // The starting signature itself is not counted, so h2001 to h2499 remain, which is 499.
  EXPECT_EQ(older, (PlaceInLine::CurveCount{499, "h2499", true}));
  EXPECT_EQ(PlaceInLine::countCurveTrades(pooltest::key(2), std::nullopt, 3000, sources.solana),
            (PlaceInLine::CurveCount{0, std::nullopt, true}));

  node->failNext("getSignaturesForAddress", test::FixtureReply::json(test::FakeSolanaNode::errorBody(-32000, "down")));
  EXPECT_THROW(PlaceInLine::countCurveTrades(account, std::nullopt, 3000, sources.solana), SourceError);
}

TEST_F(LaunchLookups, LiveOnSolanaCountsTheCurveAndAsksItsCompletedFlag) {
  const AssetID token = AssetID::token(Network::solana(), mint);
  history(500);
  curveAccount(81, 1);
  // A completed curve makes the count a lower bound even though its history was read to the start.
  EXPECT_EQ(PlaceInLine::live(token, 1000, {}, sources), (LineInfo{500, true, std::nullopt}));
  curveAccount(49, 0);
  EXPECT_EQ(PlaceInLine::live(token, 1000, {}, sources), (LineInfo{500, false, std::nullopt}));
  // Data too short for the flag: none. At the limit the flag is not asked.
  curveAccount(48, 0);
  EXPECT_EQ(PlaceInLine::live(token, 1000, {}, sources), std::nullopt);
  const auto asked = node->count("getAccountInfo");
  // The limit ends the paging and does not trim the count: the page with 500 trades is kept whole.
  // The count is then a lower bound already, so the account need not be read for its flag.
  EXPECT_EQ(PlaceInLine::live(token, 400, {}, sources), (LineInfo{500, true, std::nullopt}));
  EXPECT_EQ(node->count("getAccountInfo"), asked);

  history(0);
  EXPECT_EQ(PlaceInLine::live(token, 1000, {}, sources), std::nullopt);
  history(500);
  node->failNext("getAccountInfo", test::FixtureReply::json(test::FakeSolanaNode::errorBody(-32000, "down")));
  // Without the flag it is unknown whether 500 is exact, so the lookup gives none and not a guess.
  EXPECT_EQ(PlaceInLine::live(token, 1000, {}, sources), std::nullopt);
  EXPECT_EQ(PlaceInLine::live(AssetID::token(Network::solana(), "short"), 1000, {}, sources), std::nullopt);
  EXPECT_EQ(PlaceInLine::live(AssetID::token(Network::coinbase(), "BTC"), 1000, {}, sources), std::nullopt);
}

TEST_F(LaunchLookups, LiveOnEVMTriesThePairTopicAfterAnEmptyPoolTopicAndQueriesOnlyContractAddresses) {
  const AssetID token = AssetID::token(Network::ethereum(), "0x00000000000000000000000000000000000000cc");
  const std::string pair = "0x00000000000000000000000000000000000000Aa";
  // The handler reads this variable by reference, so changing it later changes the next answers
  // without a new handler.
  int v2Logs = 3;
  explorer.logs = [&](const test::FixtureRequest& request) -> json {
    if (request.param("topic0") != PlaceInLine::swapTopicV2()) return json::array();
    std::vector<EVMLog> logs;
    for (int i = 0; i < v2Logs; ++i) logs.push_back(pooltest::log(PlaceInLine::swapTopicV2(), "0x", 10 + i, 0, "0xt", {}, pair));
    return pooltest::FakeExplorer::page(logs);
  };
  // Addresses that are not "0x" and 40 hex digits never reach a query.
  const std::vector<std::string> pools{"0xshort", "0x00000000000000000000000000000000000000zz", " " + pair.substr(1), pair};
  EXPECT_EQ(PlaceInLine::live(token, 1000, pools, sources), (LineInfo{3, false, std::nullopt}));
  const auto requests = explorer.logRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].param("address"), pair);
  EXPECT_EQ(requests[0].param("topic0"), PlaceInLine::swapTopicV3());
  EXPECT_EQ(requests[1].param("topic0"), PlaceInLine::swapTopicV2());

  v2Logs = 0;
  // No event under either topic gives none, not a count of 0.
  EXPECT_EQ(PlaceInLine::live(token, 1000, pools, sources), std::nullopt);
  v2Logs = 3;
  // As on Solana, reaching the limit of 2 keeps the full 3 and marks them as a lower bound.
  EXPECT_EQ(PlaceInLine::live(token, 2, pools, sources), (LineInfo{3, true, std::nullopt}));
  EXPECT_EQ(PlaceInLine::live(token, 1000, {"0xshort", "pool"}, sources), std::nullopt);

  // An explorer that refuses every read gives none, never an error.
  explorer.logs = [](const test::FixtureRequest&) -> json { return "Invalid API Key"; };
  EXPECT_EQ(PlaceInLine::live(token, 1000, {pair}, sources), std::nullopt);
}

// Runs once for each kind of bad file. Reading it gives an empty store, and neither the load nor a
// save without news may touch the file, since moving it would be a change on disk with nothing to
// store.
TEST_F(LaunchLookups, AnUnreadableCacheIsSetAsideAndNotedAtTheFirstStoreNeverBefore) {
  curveAccount(120, 0);
  const std::string good =
      R"({"entries":{"k":{"atLeast":false,"nearTried":false,"fetchedAt":1}},"creators":{"M":"C"}})";
  for (const auto& bad : test::badFiles()) {
    SCOPED_TRACE(bad.name);
    test::TempDir dir;
    const auto path = dir / "line-v1.json";
    const auto aside = dir / "line-v1.json.unreadable";
    bad.make(path, good);
    const std::string before = test::fingerprint(path);
    SystemLogMemory system;
    ProblemLog problems(dir / "problems.json", system);
    PlaceInLine line(path, Clock::system(), Clock::continuous(), &problems);
    EXPECT_TRUE(line.entries().empty());
    EXPECT_TRUE(line.knownCreators().empty());
    line.save();
    EXPECT_EQ(test::fingerprint(path), before) << "loading and an empty save change nothing";
    EXPECT_FALSE(std::filesystem::exists(aside));
    EXPECT_TRUE(problems.entries().empty());

    // The first creator learnt moves the bad file aside, says so, and starts a new file.
    ASSERT_TRUE(line.creator(mint, sources.solana));
    EXPECT_EQ(test::fingerprint(aside), before);
    const auto noted = problems.entries();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].area, "lines");
    EXPECT_NE(noted[0].message.find("line-v1.json.unreadable"), std::string::npos) << noted[0].message;
    EXPECT_EQ(PlaceInLine(path).knownCreators(), line.knownCreators());
  }
}

// The file is replaced after both stores were built over it. A save must therefore add its own
// news to what the file holds at that moment; writing out a store's whole view could undo the
// other writer's work.
TEST_F(LaunchLookups, TwoStoresOverOneCacheKeepEachOthersEntries) {
  curveAccount(120, 0);
  test::TempDir dir;
  const auto path = dir / "line-v1.json";
  test::writeFileText(path, R"({"entries":{},"creators":{"OtherMint":"OtherCreator"}})");
  PlaceInLine first(path), second(path);
  std::filesystem::remove(path);
  test::writeFileText(path, R"({"entries":{},"creators":{"Third":"C3"}})");  // a third writer since
  ASSERT_TRUE(first.creator(mint, sources.solana));
  second.save();  // nothing of its own: writes nothing
  const auto kept = PlaceInLine(path).knownCreators();
  EXPECT_TRUE(kept.contains("Third")) << "what another writer stored stays";
  EXPECT_TRUE(kept.contains(mint));
  EXPECT_FALSE(kept.contains("OtherMint")) << "what another writer removed stays gone";
}

TEST_F(LaunchLookups, TheCreatorIsReadOnceFromTheCurveAccountAndRemembered) {
  test::TempDir dir;
  PlaceInLine line(dir / "line-v1.json");
  // The account belongs to another program, so its bytes are not read as a creator. This none is
  // not remembered, and the next call reads the account again and finds the wallet.
  curveAccount(81, 0, "SomeOtherProgram1111111111111111111111111111");
  EXPECT_EQ(line.creator(mint, sources.solana), std::nullopt);
  curveAccount(120, 0);
  std::vector<std::uint8_t> field(32);
  // Repeats the bytes that curveAccount puts at 49 to 80, so the expected wallet comes from the
  // layout and not from the method under test.
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = static_cast<std::uint8_t>(49 + i);
  const std::string wallet = SolanaKey::base58Encode(field);
  EXPECT_EQ(line.creator(mint, sources.solana), wallet);
  const auto reads = node->count("getAccountInfo");
  EXPECT_EQ(line.creator(mint, sources.solana), wallet);
  // The second answer came from memory, without another account read.
  EXPECT_EQ(node->count("getAccountInfo"), reads);
  EXPECT_EQ(line.knownCreators(), (std::map<std::string, std::string>{{mint, wallet}}));
  // Saved at once, and known to the next store over the same file.
  EXPECT_EQ(PlaceInLine(dir / "line-v1.json").knownCreators(), line.knownCreators());

  EXPECT_EQ(line.creator("not base58 0OIl", sources.solana), std::nullopt);
  // A mint not seen before is needed here, since a known one would be answered without a request
  // and could not fail.
  node->failNext("getAccountInfo", test::FixtureReply::json(test::FakeSolanaNode::errorBody(-32000, "down")));
  EXPECT_THROW(line.creator(pooltest::key(9), sources.solana), SourceError);
}

}  // namespace
}  // namespace qx
