#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "DataSources/DataSources.h"
#include "Foundation/DecimalText.h"
#include "Records/SourceError.h"
#include "Sample/SampleSource.h"
#include "Sources/EVMSource.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {
namespace evm_history_tests {  // the file's own names, apart from its folder's in the unity build

using test::FakeSleeper;
using test::FixtureReply;
using test::FixtureRequest;
using test::FixtureServer;

// The path the readers with a key ask. A request to another path is not answered by the handlers
// set here, which the facade test uses for its key-less read.
constexpr const char* kPath = "/v2/api";
const std::string kWallet = "0x1111111111111111111111111111111111111111";
// Written in lower case because the reader gives addresses back that way; some rows below spell
// the same router and token in capitals on purpose.
const std::string kRouter = "0x7a250d5630b4cf539739df2c5dacb4c659f2488d";
const std::string kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";

// Each inner pair starts with a string, so nlohmann::json builds an object from the braces rather
// than an array of arrays.
std::string rowsBody(const nlohmann::json& rows) { return nlohmann::json{{"status", "1"}, {"message", "OK"}, {"result", rows}}.dump(); }
std::string emptyBody() { return rowsBody(nlohmann::json::array()); }

// A text that does not start with a number leaves the 0 in place, so a missing request parameter
// counts as 0. Trailing characters are ignored: "12x" gives 12.
std::int64_t integer(const std::string& text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

/// Rows of one list, newest first, with their block numbers read once.
using Chain = std::vector<std::pair<std::int64_t, nlohmann::json>>;

std::shared_ptr<const Chain> chainOf(const std::vector<nlohmann::json>& rows) {
  auto chain = std::make_shared<Chain>();
  for (const auto& row : rows) {
    // A row without a block number is filed under block 0, so it is served only when the range
    // starts at 0.
    auto found = row.find("blockNumber");
    chain->emplace_back(found == row.end() ? 0 : integer(found->get<std::string>()), row);
  }
  return chain;
}

/// An explorer over a fixed list of rows that honours the block range and the paging of
/// the account lists, as the real service does.
FixtureReply pageOf(const Chain& rows, const FixtureRequest& request) {
  // Page 2 with an offset of 10 gives the rows with index 10 to 19, counted among the rows inside
  // the block range and not from the start of the list.
  auto start = integer(request.param("startblock"));
  auto end = integer(request.param("endblock"));
  auto page = integer(request.param("page"));
  auto offset = integer(request.param("offset"));
  nlohmann::json out = nlohmann::json::array();
  std::int64_t index = 0;
  for (const auto& [block, row] : rows) {
    // Both ends of the range are included. A window that ends at a block therefore gets all of
    // that block's rows again, which the boundary tests rely on.
    if (block < start || block > end) continue;
    if (index >= page * offset) break;
    if (index >= (page - 1) * offset) out.push_back(row);
    ++index;
  }
  return FixtureReply::json(rowsBody(out));
}

// Bundles the server with the sleeper its readers use. It must outlive the requests of the readers
// made from it, since they ask this server.
struct Explorer {
  FixtureServer server;
  FakeSleeper sleeper;

  // Without a paging argument the reader takes the defaults, 1,000 rows a page, as the first
  // paging test sees in the offset it sends.
  EVMSource reader(std::shared_ptr<const HttpClient> http = HttpClient::make(), EVMPaging paging = {}) {
    return EVMSource(std::string("K"), std::move(http), EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper,
                     paging);
  }
  /// Pages of 10 rows: the windows and boundaries of the explorer's 1,000-row pages at a
  /// hundredth of the rows.
  EVMSource smallPages() { return reader(HttpClient::make(), EVMPaging{10, 10, 5}); }

  /// Serves each list from its own rows.
  void lists(const std::vector<nlohmann::json>& normal, const std::vector<nlohmann::json>& tokens,
             const std::vector<nlohmann::json>& internal) {
    // The rows are indexed once, when the handler is made, and held by shared pointers, so the
    // handler does not depend on the vectors passed in. In these tests a later call to lists()
    // takes the place of the earlier rows.
    server.handle(kPath, [normal = chainOf(normal), tokens = chainOf(tokens),
                          internal = chainOf(internal)](const FixtureRequest& request) {
      auto action = request.param("action");
      return pageOf(action == "txlist" ? *normal : action == "tokentx" ? *tokens : *internal, request);
    });
  }
};

/// `count` rows, newest first, `perBlock` rows to a block, starting below block `top`.
std::vector<nlohmann::json> chainRows(int count, int perBlock, std::int64_t top = 5'000'000) {
  std::vector<nlohmann::json> rows;
  rows.reserve(count);
  // With 7 rows to a block, rows 0 to 6 are in block 5,000,000 and rows 7 to 13 in block
  // 4,999,999. Hashes count up as the blocks go down, so 0x1000000 is the newest row.
  for (int i = 0; i < count; ++i) {
    rows.push_back({{"hash", "0x" + std::to_string(1'000'000 + i)},
                    {"blockNumber", std::to_string(top - i / perBlock)},
                    {"timeStamp", "1700000000"},
                    {"from", kWallet},
                    {"to", kRouter},
                    {"value", "0"}});
  }
  return rows;
}

TEST(EVMHistory, AFullPageAsksForTheNextOneWhichEndsTheList) {
  // The explorer's own paging: 1,000 rows a page, newest first, the whole block range; a
  // page short of full ends the list.
  Explorer explorer;
  // Fifteen rows are far short of 1,000, so the first page already ends the list and a single
  // request is enough.
  explorer.lists(chainRows(15, 1), {}, {});
  auto [rows, truncated] = explorer.reader().list("txlist", kWallet, Network::base(), 0);
  EXPECT_EQ(rows.size(), 15u);
  EXPECT_FALSE(truncated);
  auto sent = explorer.server.requests();
  ASSERT_EQ(sent.size(), 1u);
  for (const auto& [item, value] : std::vector<std::pair<std::string, std::string>>{
           {"module", "account"}, {"action", "txlist"}, {"address", kWallet}, {"startblock", "0"},
           {"endblock", "999999999"}, {"sort", "desc"}, {"page", "1"}, {"offset", "1000"}}) {
    EXPECT_EQ(sent[0].param(item), value) << item;
  }

  // Pages of 10: the same 15 rows take a second page.
  explorer.server.clearRequests();
  auto [paged, pagedCut] = explorer.smallPages().list("txlist", kWallet, Network::base(), 0);
  // The first page holds rows 0 to 9 and the second the last five. Comparing with the unpaged read
  // shows that no row is lost, doubled or moved where the pages meet.
  EXPECT_EQ(paged, rows);
  EXPECT_FALSE(pagedCut);
  sent = explorer.server.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].param("offset"), "10");
  EXPECT_EQ(sent[1].param("page"), "2");
  EXPECT_EQ(sent[1].param("offset"), "10");

  // Exactly one full page still needs a second request.
  Explorer exact;
  // A full page cannot tell whether more rows follow. The second request returns an empty page,
  // and that is what ends the list.
  exact.lists(chainRows(10, 1), {}, {});
  auto [all, cut] = exact.smallPages().list("txlist", kWallet, Network::base(), 0);
  EXPECT_EQ(all.size(), 10u);
  EXPECT_FALSE(cut);
  EXPECT_EQ(exact.server.requests().size(), 2u);
}

TEST(EVMHistory, WindowsEndAtTheBoundaryBlockWithoutCountingItTwice) {
  Explorer explorer;
  // Row 99, the last of the first window, is in the fifteenth block together with rows 98 to 104.
  // The reader keeps rows 0 to 97 and starts the next window at that block, so 98 and 99 are read
  // again and kept once.
  auto chain = chainRows(230, 7);
  explorer.lists(chain, {}, {});
  auto [rows, truncated] = explorer.smallPages().list("txlist", kWallet, Network::base(), 0);
  EXPECT_FALSE(truncated);
  std::set<std::string> hashes;
  for (const auto& row : rows) hashes.insert(row.at("hash"));
  EXPECT_EQ(hashes.size(), rows.size());  // no row twice
  EXPECT_EQ(rows.size(), chain.size());   // none lost at the boundaries

  auto sent = explorer.server.requests();
  // Guards the indexing below. The windows start at rows 0, 98 and 196; the last has 34 rows and
  // takes four pages, so 24 requests are sent.
  ASSERT_GT(sent.size(), 11u);
  EXPECT_EQ(sent[9].param("page"), "10");
  EXPECT_EQ(sent[10].param("page"), "1");
  EXPECT_EQ(sent[10].param("offset"), "10");
  // The second window ends at the block of the first window's oldest row, which it shares
  // with the rows after it (7 to a block).
  EXPECT_EQ(sent[10].param("endblock"), chain[99]["blockNumber"].get<std::string>());
  // Confirms that the sample really splits a block across two windows; with a block ending at row
  // 99 the test would prove less.
  EXPECT_EQ(chain[100]["blockNumber"], chain[99]["blockNumber"]);
  EXPECT_EQ(sent[0].param("endblock"), "999999999");
}

TEST(EVMHistory, TheFifthFullWindowEndsTheReadTruncated) {
  Explorer explorer;
  // Each window advances by 99 rows, since its oldest row is left to the next one. The fifth
  // starts at row 396 and needs rows up to 495 to be full, so 520 rows are enough to fill all
  // five.
  explorer.lists(chainRows(520, 1), {}, {});
  auto [rows, truncated] = explorer.smallPages().list("txlist", kWallet, Network::base(), 0);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(explorer.server.requests().size(), 50u);
  // 5 x 99 = 495. The boundary row of the fifth window is left out as well, although no sixth
  // window follows to read it.
  EXPECT_EQ(rows.size(), 495u);  // each window leaves its boundary block to the next
  EXPECT_EQ(rows.front().at("hash"), "0x1000000");
}

TEST(EVMHistory, AWindowWhoseOldestRowHasNoBlockEndsTheListUntruncated) {
  Explorer explorer;
  auto chain = chainRows(100, 1);
  // The next window would have to end at this row's block. Without one there is nowhere to
  // continue from, so the reader stops after the first window.
  chain.back().erase("blockNumber");
  explorer.server.handle(kPath, [&chain](const FixtureRequest& request) {
    auto page = integer(request.param("page"));
    auto offset = integer(request.param("offset"));
    nlohmann::json out = nlohmann::json::array();
    // There is no bounds check: page 10 reaches index 99, the last of the 100 rows, and a page 11
    // would run past the vector. The block range is ignored, so a second window would show up as
    // repeated rows and more than ten requests.
    for (auto i = (page - 1) * offset; i < page * offset; ++i) out.push_back(chain[static_cast<std::size_t>(i)]);
    return FixtureReply::json(rowsBody(out));
  });
  auto [rows, truncated] = explorer.smallPages().list("txlist", kWallet, Network::base(), 0);
  // All 100 rows are kept, unlike in a window with a known boundary, where the rows of the last
  // block are left for the next read.
  EXPECT_EQ(rows.size(), 100u);
  EXPECT_FALSE(truncated);
  EXPECT_EQ(explorer.server.requests().size(), 10u);
}

TEST(EVMHistory, PagingNeedsAtLeastOneOfEach) {
  FakeSleeper sleeper;
  // Each setting is zero in one of the three cases, with the other two valid, so each check is met
  // by itself.
  for (EVMPaging paging : {EVMPaging{0, 10, 5}, EVMPaging{1000, 0, 5}, EVMPaging{1000, 10, 0}}) {
    EXPECT_THROW(EVMSource(std::string("K"), HttpClient::make(), {}, sleeper, paging), std::invalid_argument);
  }
  EXPECT_EQ(EVMSource().paging(), (EVMPaging{1000, 10, 5}));
}

// --- conversion ---

EVMRow row(std::initializer_list<std::pair<const std::string, std::string>> members) {
  return EVMRow(members.begin(), members.end());
}

// Call data comes in words of 32 bytes, 64 hex digits, with zeros on the left: "3e8" gets 61 of
// them. The text must have at most 64 digits, because the subtraction is unsigned and would wrap.
std::string word(std::string hex) { return std::string(64 - hex.size(), '0') + hex; }
// Drops the 0x first, which leaves 40 digits to be padded with 24 zeros.
std::string addressWord(const std::string& address) { return word(address.substr(2)); }

/// swapExactETHForTokens(minOut, [path], to, deadline)
std::string buyCalldata(const std::string& from, const std::string& to, const std::string& minOutHex) {
  // After the 4-byte selector come four head words: the minimum out, the offset of the path, the
  // recipient and the deadline. The offset is 0x80 = 128 bytes, just past those four words, where
  // the path stands as its length 2 and its two addresses.
  return "0x7ff36ab5" + word(minOutHex) + word("80") + addressWord(kWallet) + word("ffffffff") + word("2") +
         addressWord(from) + addressWord(to);
}

// With no movement the test fails on the count and goes on with a blank one, where front() on an
// empty vector would be undefined.
Movement only(const std::vector<Movement>& movements) {
  EXPECT_EQ(movements.size(), 1u);
  return movements.empty() ? Movement{} : movements.front();
}

TEST(EVMConversion, ASwapAcrossListsIsOneMovement) {
  EVMHistory history;
  // The hash is in capitals here and in lower case in the token row. The two sides of the swap
  // meet in one movement only because hashes are compared in one case.
  history.normal.push_back(row({{"hash", "0xABC"}, {"timeStamp", "1700000000"}, {"blockNumber", "100"},
                                {"from", "0x1111111111111111111111111111111111111111"}, {"to", kRouter},
                                {"value", "1000000000000000000"}, {"gasUsed", "150000"}, {"gasPrice", "20000000000"},
                                {"isError", "0"}}));
  history.tokens.push_back(row({{"hash", "0xabc"}, {"timeStamp", "1700000000"}, {"blockNumber", "100"},
                                {"from", "0x2222222222222222222222222222222222222222"}, {"to", kWallet},
                                {"value", "2500000"}, {"tokenDecimal", "6"}, {"contractAddress", "0x6982508145454CE325DDBE47A25D4EC3D2311933"},
                                {"tokenSymbol", "  PEPE \n"}}));
  auto movements = EVMSource::movements("0x1111111111111111111111111111111111111111", Network::ethereum(), history);
  Movement m = only(movements);
  EXPECT_EQ(m.txID, "0xabc");
  EXPECT_EQ(m.time, 1700000000.0);
  EXPECT_EQ(m.block, 100);
  EXPECT_TRUE(m.initiated);
  // 150,000 gas at 20 gwei is 0.003 of the coin. The fee stays out of the deltas: the native one
  // below is exactly the -1.0 that was sent.
  EXPECT_NEAR(m.fee, 150000.0 * 20e9 / 1e18, 1e-15);
  // The 2,500,000 base units at 6 decimals are 2.5 tokens, filed under the lower-case contract.
  EXPECT_EQ(m.deltas, (std::map<std::string, double>{{"native", -1.0}, {kToken, 2.5}}));
  EXPECT_EQ(m.symbols, (std::map<std::string, std::string>{{kToken, "PEPE"}}));
  EXPECT_EQ(m.sentTo, (std::map<std::string, std::string>{{"native", kRouter}}));
  EXPECT_EQ(m.receivedFrom, (std::map<std::string, std::string>{{kToken, "0x2222222222222222222222222222222222222222"}}));
  EXPECT_FALSE(m.tried);
  EXPECT_EQ(m.wallet, kWallet);
}

TEST(EVMConversion, FailedSwapsBecomeTriesWithTheirIntent) {
  Network eth = Network::ethereum();
  // The wrapped coin's address comes from the network itself, so the test uses one that the reader
  // counts as native. It needs the network to have at least one alias.
  std::string wrapped = *eth.nativeAliases().begin();
  // Builds one failed transaction and converts it; the sender and the call data are all that vary
  // between the cases below.
  auto failed = [&](std::string from, std::optional<std::string> input) {
    EVMRow r = row({{"hash", "0xF"}, {"timeStamp", "1700000100"}, {"blockNumber", "7"}, {"from", from},
                    {"to", "0x7A250D5630B4CF539739DF2C5DACB4C659F2488D"}, {"value", "1000000000000000000"},
                    {"gasUsed", "100000"}, {"gasPrice", "3000000000"}, {"isError", "1"}});
    if (input) r["input"] = *input;
    EVMHistory history;
    history.normal.push_back(r);
    return EVMSource::movements(kWallet, eth, history);
  };

  // A buy: the native coin's wrapped form in, the token out; limit = raw in ÷ raw minimum out.
  Movement buy = only(failed(kWallet, buyCalldata(wrapped, kToken, "3e8")));
  // A failed transaction moves nothing, so the value of 1 coin in the row must not appear. The gas
  // is still paid: 100,000 x 3 gwei = 0.0003.
  EXPECT_TRUE(buy.deltas.empty());
  EXPECT_NEAR(buy.fee, 3e-4, 1e-15);
  ASSERT_TRUE(buy.tried);
  const Try& attempt = *buy.tried;
  EXPECT_EQ(attempt.txID, "0xf");
  EXPECT_EQ(attempt.at, 1700000100.0);
  EXPECT_EQ(attempt.wallet, kWallet);
  EXPECT_NEAR(attempt.fee, 3e-4, 1e-15);
  // The gas price of 3,000,000,000 wei, given in gwei.
  EXPECT_EQ(attempt.priority, 3.0);
  EXPECT_FALSE(attempt.tip);
  EXPECT_FALSE(attempt.onSlippage);
  EXPECT_EQ(attempt.intent.side, OrderIntent::Side::buy);
  EXPECT_EQ(attempt.intent.token, kToken);
  EXPECT_EQ(attempt.intent.router, kRouter);
  ASSERT_TRUE(attempt.intent.limitPrice);
  // The minimum out is 0x3e8 = 1,000 base units for 10^18 wei in, so the limit is 10^15. No
  // decimals are applied, because a failed row does not tell the token's.
  EXPECT_DOUBLE_EQ(*attempt.intent.limitPrice, 1e18 / 1000.0);

  // Token to token, and no readable call data: the router alone.
  OrderIntent routerOnly;
  // The whole intent is compared with this one, so a side, token or limit guessed from call data
  // that does not describe a buy or a sale would fail the test.
  routerOnly.router = kRouter;
  EXPECT_EQ(only(failed(kWallet, buyCalldata(kToken, "0x3333333333333333333333333333333333333333", "1"))).tried->intent,
            routerOnly);
  EXPECT_EQ(only(failed(kWallet, std::string("0xdeadbeef"))).tried->intent, routerOnly);
  EXPECT_EQ(only(failed(kWallet, std::nullopt)).tried->intent, routerOnly);

  // Sent by someone else: no fee, no deltas, no attempt.
  Movement theirs = only(failed("0x9999999999999999999999999999999999999999", std::nullopt));
  // The sender pays the gas, so the wallet has no fee here, and the failed order is not one of its
  // own tries.
  EXPECT_FALSE(theirs.initiated);
  EXPECT_EQ(theirs.fee, 0);
  EXPECT_TRUE(theirs.deltas.empty());
  EXPECT_FALSE(theirs.tried);
}

TEST(EVMConversion, TokenRowsWrappedNativeSplitsSelfTransfersAndScales) {
  Network eth = Network::ethereum();
  std::string wrapped = *eth.nativeAliases().begin();
  auto tokenRow = [](std::string hash, std::string from, std::string to, std::string contract, std::string value,
                     std::optional<std::string> decimals) {
    EVMRow r = row({{"hash", hash}, {"timeStamp", "1700000000"}, {"blockNumber", "5"}, {"from", from}, {"to", to},
                    {"value", value}, {"contractAddress", contract}, {"tokenSymbol", "SYM"}});
    // Sets the member only when decimals are given, so std::nullopt tests a row that lacks it and
    // not one with an empty text.
    if (decimals) r["tokenDecimal"] = *decimals;
    return r;
  };
  const std::string a = "0xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  const std::string b = "0xbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
  EVMHistory history;
  // Wrapped coin in: counts as the native coin, and takes no symbol.
  history.tokens.push_back(tokenRow("0x1", a, kWallet, wrapped, "500000000000000000", "18"));
  // One token sent to two addresses: no single counterparty.
  history.tokens.push_back(tokenRow("0x2", kWallet, a, kToken, "1000000000000000000", std::nullopt));
  history.tokens.push_back(tokenRow("0x2", kWallet, b, kToken, "1000000000000000000", std::nullopt));
  // To oneself: nets out, counterparty both ways.
  history.tokens.push_back(tokenRow("0x3", kWallet, kWallet, kToken, "2500000", "6"));
  // No contract: the transaction is there, empty.
  history.tokens.push_back(row({{"hash", "0x4"}, {"timeStamp", "1700000000"}, {"from", a}, {"to", kWallet}, {"value", "9"}}));
  // Unreadable time: skipped.
  history.tokens.push_back(row({{"hash", "0x5"}, {"timeStamp", "soon"}, {"from", a}, {"to", kWallet}}));
  // Internal: a failed one is skipped; a contract paying the wallet is native in.
  history.internal_.push_back(row({{"hash", "0x6"}, {"timeStamp", "1700000000"}, {"from", a}, {"to", kWallet},
                                   {"value", "1000000000000000000"}, {"isError", "1"}}));
  history.internal_.push_back(row({{"hash", "0x7"}, {"timeStamp", "1700000000"}, {"from", a}, {"to", kWallet},
                                   {"value", "2000000000000000000"}, {"isError", "0"}}));

  auto movements = EVMSource::movements(kWallet, eth, history);
  std::map<std::string, Movement> byID;
  for (const auto& m : movements) byID.emplace(m.txID, m);
  // Two ids are left out: 0x5 because its time cannot be read and 0x6 because the internal
  // transfer failed.
  ASSERT_EQ(byID.size(), 5u);  // 0x1, 0x2, 0x3, 0x4, 0x7

  EXPECT_EQ(byID.at("0x1").deltas, (std::map<std::string, double>{{"native", 0.5}}));
  EXPECT_TRUE(byID.at("0x1").symbols.empty());
  EXPECT_EQ(byID.at("0x1").receivedFrom, (std::map<std::string, std::string>{{"native", a}}));

  // Two rows of one transaction add up: -1 and -1 give -2. Their recipients differ, so sentTo is
  // left unset instead of naming one of them.
  EXPECT_EQ(byID.at("0x2").deltas, (std::map<std::string, double>{{kToken, -2.0}}));
  EXPECT_FALSE(byID.at("0x2").sentTo);
  EXPECT_FALSE(byID.at("0x2").initiated);  // token rows never mark the sender

  // +2.5 and -2.5 cancel, and an asset that nets to zero has no entry at all. The counterparties
  // are still recorded, since the transfer did happen.
  EXPECT_TRUE(byID.at("0x3").deltas.empty());
  EXPECT_EQ(byID.at("0x3").sentTo, (std::map<std::string, std::string>{{kToken, kWallet}}));
  EXPECT_EQ(byID.at("0x3").receivedFrom, (std::map<std::string, std::string>{{kToken, kWallet}}));

  EXPECT_TRUE(byID.at("0x4").deltas.empty());
  // The row for 0x4 has no block number; the block is then absent rather than 0, which would look
  // like a real block to a catch-up.
  EXPECT_FALSE(byID.at("0x4").block);

  EXPECT_EQ(byID.at("0x7").deltas, (std::map<std::string, double>{{"native", 2.0}}));
  EXPECT_FALSE(byID.contains("0x6"));

  // Decimals: 6 scales 2,500,000 to 2.5; a missing one scales by 10^18.
  EVMHistory scaled;
  scaled.tokens.push_back(tokenRow("0x8", a, kWallet, kToken, "2500000", "6"));
  scaled.tokens.push_back(tokenRow("0x9", a, kWallet, kToken, "3000000000000000000", std::nullopt));
  for (const auto& m : EVMSource::movements(kWallet, eth, scaled))
    EXPECT_DOUBLE_EQ(m.deltas.at(kToken), m.txID == "0x8" ? 2.5 : 3.0);
}

// Amounts come as decimal texts of base units; the conversion reads whole ones its own quick
// way, which must give the very same double as the general reading, whatever the digits and
// whichever decimals the rows before named.
TEST(EVMConversion, AmountsAreReadExactlyAsTheirDecimalTextWhateverTheDecimalsBefore) {
  const std::string a = "0xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0", "0"},
      {"7", "0"},
      {"0000123", "0"},
      {"999999999999999999", "0"},                      // 18 digits, no trailing zero
      {"9999999999999999999", "0"},                     // 19 digits
      {"9007199254740993", "0"},                        // 2^53 + 1: rounds
      {"9007199254740993000", "0"},                     // the same with zeros: beyond the exact product
      {"123456789000000000000", "18"},
      {"10000000000000000000000", "0"},                 // 10^22
      {"100000000000000000000000", "0"},                // 10^23
      {"1234567890123456789012345678901234567890", "18"},
      {"2500000", "6"},
      {"250000000000000000", "18"},
      {"1.5", "0"},
      {"+7", "0"},
      {"1e3", "0"},
      {" 5", "0"},
      {"12a", "0"},
  };
  EVMHistory history;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case has a hash of its own, so the amounts never add up, while all share one contract
    // whose decimals change from row to row. A scale remembered from the row before would give a
    // wrong amount.
    history.tokens.push_back(row({{"hash", "0x" + std::to_string(i + 1)}, {"timeStamp", "1700000000"},
                                  {"from", a}, {"to", kWallet}, {"value", cases[i].first},
                                  {"contractAddress", kToken}, {"tokenDecimal", cases[i].second}}));
  }
  std::map<std::string, Movement> byID;
  // Moving out of the loop's element is fine because the vector is a temporary. The id is copied
  // as the key before the movement itself is moved.
  for (auto& m : EVMSource::movements(kWallet, Network::ethereum(), history)) byID.emplace(m.txID, std::move(m));
  ASSERT_EQ(byID.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [value, decimals] = cases[i];
    SCOPED_TRACE(value + " at " + decimals + " decimals");
    // The expected value takes the general path: parse the text, then divide by the power of ten.
    // A text that does not parse counts as 0, which must leave the movement without a delta.
    const double expected = parseDecimalText(value).value_or(0.0) / std::pow(10.0, *parseDecimalText(decimals));
    const Movement& m = byID.at("0x" + std::to_string(i + 1));
    if (expected > 0) {
      ASSERT_TRUE(m.deltas.contains(kToken));
      // Compares the bits, so a difference of one in the last place already fails.
      // 9007199254740993, for example, has no double of its own and must round the same way on
      // both paths.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(m.deltas.at(kToken)), std::bit_cast<std::uint64_t>(expected));
    } else {
      EXPECT_TRUE(m.deltas.empty());
    }
  }
}

TEST(EVMConversion, OneContractSpelledTwoWaysIsOneAsset) {
  const std::string a = "0xaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  // The same contract as kToken with its letters in capitals; upperA does the same for the peer.
  const std::string upperToken = "0x6982508145454CE325DDBE47A25D4EC3D2311933";
  const std::string upperA = "0xAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  auto tokenRow = [](std::string hash, std::string from, std::string to, std::string contract, std::string value,
                     std::string symbol) {
    return row({{"hash", hash}, {"timeStamp", "1700000000"}, {"blockNumber", "5"}, {"from", from}, {"to", to},
                {"value", value}, {"contractAddress", contract}, {"tokenDecimal", "18"}, {"tokenSymbol", symbol}});
  };
  EVMHistory history;
  // Two rows of one transaction, the contract and the peer in two cases: one asset, one peer.
  history.tokens.push_back(tokenRow("0xa", a, kWallet, upperToken, "1000000000000000000", "PEPE"));
  history.tokens.push_back(tokenRow("0xa", upperA, kWallet, kToken, "2000000000000000000", " Pepe2 "));
  // A later transaction spells it the other way first.
  history.tokens.push_back(tokenRow("0xb", kWallet, a, kToken, "1000000000000000000", "PEPE"));
  history.tokens.push_back(tokenRow("0xb", a, kWallet, upperToken, "500000000000000000", "PEPE"));

  auto movements = EVMSource::movements(kWallet, Network::ethereum(), history);
  ASSERT_EQ(movements.size(), 2u);
  const Movement& first = movements[0];
  EXPECT_EQ(first.txID, "0xa");
  // 1 + 2 = 3 under the lower-case contract. Keyed by the text as sent, the two rows would give
  // two assets of 1 and 2.
  EXPECT_EQ(first.deltas, (std::map<std::string, double>{{kToken, 3.0}}));
  EXPECT_EQ(first.symbols, (std::map<std::string, std::string>{{kToken, "Pepe2"}}));  // the last row's
  // Both rows name the same peer in different cases. Without folding they would count as two
  // senders, and receivedFrom would be unset.
  EXPECT_EQ(first.receivedFrom, (std::map<std::string, std::string>{{kToken, a}}));
  EXPECT_FALSE(first.sentTo);

  const Movement& second = movements[1];
  // One token goes out and half of one comes back, which nets to -0.5. Both directions keep their
  // counterparty although the sum is negative.
  EXPECT_EQ(second.deltas, (std::map<std::string, double>{{kToken, -0.5}}));
  EXPECT_EQ(second.sentTo, (std::map<std::string, std::string>{{kToken, a}}));
  EXPECT_EQ(second.receivedFrom, (std::map<std::string, std::string>{{kToken, a}}));
}

TEST(EVMConversion, WrongMemberTypesInTheReplyAreSkippedNotThrown) {
  Explorer explorer;
  // The first row has an array as its hash and the second an object as its time, so both are
  // dropped. The third has odd members too, but its hash and time can be read, so it stays and
  // loses just what is unreadable.
  explorer.server.handle(kPath, [](const FixtureRequest& request) {
    if (request.param("action") != "txlist") return FixtureReply::json(emptyBody());
    return FixtureReply::json(R"({"status":"1","message":"OK","result":[
      {"hash":["0xA"],"timeStamp":"1700000000","from":"0x1111111111111111111111111111111111111111"},
      {"hash":"0xB","timeStamp":{"t":1},"from":"0x1111111111111111111111111111111111111111"},
      {"hash":"0xC","timeStamp":1700000000,"blockNumber":"12x","from":"0x1111111111111111111111111111111111111111",
       "to":null,"value":"lots","gasUsed":21000,"gasPrice":"1000000000","isError":false}]})");
  });
  auto result = explorer.reader().movements(kWallet, Network::base(), std::nullopt, {});
  Movement m = only(result.movements);
  EXPECT_EQ(m.txID, "0xc");
  // "12x" is not a whole number, so there is no block; taking the leading 12 would give a wrong
  // one.
  EXPECT_FALSE(m.block);
  EXPECT_TRUE(m.deltas.empty());
  // gasUsed is a JSON number and gasPrice a text, and both are accepted: 21,000 x 1 gwei =
  // 0.000021.
  EXPECT_NEAR(m.fee, 21000e9 / 1e18, 1e-18);
  EXPECT_EQ(result.newest, "|");  // the first row's hash was unreadable: an empty part, no failure
}

// --- markers, catch-up, activity ---

nlohmann::json txRow(std::string hash, std::int64_t block, std::string value = "1000000000000000000") {
  // The time grows with the block, so both give the same order. By default the wallet receives
  // 10^18 wei, which is a native delta of 1.0.
  return {{"hash", hash}, {"blockNumber", std::to_string(block)}, {"timeStamp", std::to_string(1700000000 + block)},
          {"from", "0x4444444444444444444444444444444444444444"}, {"to", kWallet}, {"value", value}};
}

TEST(EVMHistory, ReadGivesTheNewestMarkerOfTheTwoLists) {
  // The marker is the newest hash of the normal list, a bar, and the newest hash of the token
  // list. An absent side stays empty, and with neither there is no marker at all.
  EXPECT_EQ(EVMSource::newestMarker(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(EVMSource::newestMarker(std::nullopt, "0xT"), "|0xT");
  EXPECT_EQ(EVMSource::newestMarker("0xN", std::nullopt), "0xN|");

  Explorer explorer;
  explorer.lists({txRow("0xNEW", 30), txRow("0xOLD", 20)}, {}, {txRow("0xINT", 40)});
  auto result = explorer.reader().movements(kWallet, Network::base(), 1.0, {});
  // 0xINT has the highest block but is in the internal list, which the marker leaves out. The hash
  // keeps its capitals here, unlike the lower-case ids of the movements.
  EXPECT_EQ(result.newest, "0xNEW|");
  EXPECT_EQ(result.movements.size(), 3u);
  EXPECT_EQ(result.olderUnread, 0);
  // The short check must give the same marker as a full read; otherwise an unchanged wallet would
  // look as if it had new activity.
  EXPECT_EQ(explorer.reader().newest(kWallet, Network::base()), "0xNEW|");

  Explorer tokensOnly;
  tokensOnly.lists({}, {txRow("0xTOK", 9)}, {});
  EXPECT_EQ(tokensOnly.reader().newest(kWallet, Network::base()), "|0xTOK");
  // The marker needs just the newest row of a list, so one row is asked for instead of a full
  // page.
  for (const auto& request : tokensOnly.server.requests()) EXPECT_EQ(request.param("offset"), "1");
}

TEST(EVMHistory, CatchUpRereadsFromTheHighestBlockAndMerges) {
  Explorer explorer;
  explorer.lists({txRow("0xa1", 10), txRow("0xa2", 20), txRow("0xa3", 20)}, {}, {});
  auto reader = explorer.reader();
  auto first = reader.movements(kWallet, Network::base(), std::nullopt, {});
  ASSERT_EQ(first.movements.size(), 3u);

  // New activity: block 20 is read again (its rows come back, one changed) and block 30 is new.
  explorer.lists({txRow("0xa4", 30), txRow("0xa3", 20, "5000000000000000000"), txRow("0xa2", 20), txRow("0xa1", 10)},
                 {}, {});
  explorer.server.clearRequests();
  auto caught = reader.catchUp(first, kWallet, Network::base());
  // The read starts at block 20 itself and not at 21, because a block that was read before may
  // come back with more or changed rows.
  EXPECT_EQ(explorer.server.requests().front().param("startblock"), "20");
  std::map<std::string, double> got;
  for (const auto& m : caught.movements) got.emplace(m.txID, m.deltas.at("native"));
  // 0xa1 lies below block 20 and comes from the earlier result. 0xa3 shows the newly read 5.0 in
  // place of the old 1.0.
  EXPECT_EQ(got, (std::map<std::string, double>{{"0xa1", 1.0}, {"0xa2", 1.0}, {"0xa3", 5.0}, {"0xa4", 1.0}}));
  EXPECT_EQ(caught.movements.size(), 4u);  // the re-read block kept once, as newly read
  EXPECT_EQ(caught.newest, "0xa4|");
  EXPECT_FALSE(caught.truncated);

  // A previous result marked truncated stays so.
  SourceResult cut = first;
  // The catch-up reads only from block 20 on, so it cannot fill a gap further back, and the
  // earlier mark has to survive.
  cut.truncated = true;
  EXPECT_TRUE(reader.catchUp(cut, kWallet, Network::base()).truncated);
}

TEST(EVMHistory, CatchUpCutShortSaysSo) {
  Explorer explorer;
  // The blocks run from 900,000 down to 899,481, all above the known block 10. The catch-up
  // therefore meets 520 new rows and stops after its five windows.
  explorer.lists(chainRows(520, 1, 900'000), {}, {});
  SourceResult previous;
  previous.movements.push_back(Movement::fromFlows(Network::base(), "0xold", 1.6e9, kWallet, false, 0, {}, {},
                                                   std::nullopt, std::nullopt, 10));
  previous.truncated = false;
  previous.newest = "0xold|";
  auto caught = explorer.smallPages().catchUp(previous, kWallet, Network::base());
  // The previous result was complete, so this mark comes from the catch-up's own read: rows
  // between block 10 and where it stopped are missing.
  EXPECT_TRUE(caught.truncated);
}

TEST(EVMHistory, CatchUpWithNothingAtOrAfterTheBoundFails) {
  Explorer explorer;
  explorer.lists({}, {}, {});
  SourceResult previous;
  // The last argument is the block, 1234. The bound includes that block, so an explorer that still
  // knows the history must at least return this transaction again.
  previous.movements.push_back(Movement::fromFlows(Network::base(), "0xold", 1.6e9, kWallet, false, 0, {}, {},
                                                   std::nullopt, std::nullopt, 1234));
  try {
    explorer.reader().catchUp(previous, kWallet, Network::base());
    FAIL() << "no failure";
  } catch (const SourceError& error) {
    EXPECT_EQ(error.kind(), SourceError::Case::api);
    EXPECT_EQ(error.detail(), "explorer returned no transactions at or after block 1234");
  }

  // Without a known block the empty answer is simply an empty history, keeping the marker.
  SourceResult none;
  // There is no movement to take a block from, so there is no bound and an empty reply contradicts
  // nothing.
  none.newest = "0xkept|";
  auto caught = explorer.reader().catchUp(none, kWallet, Network::base());
  EXPECT_TRUE(caught.movements.empty());
  EXPECT_EQ(caught.newest, "0xkept|");
}

TEST(EVMHistory, MergeKeepsOlderMovementsAndReplacesTheReread) {
  auto movement = [](std::string id, std::optional<std::int64_t> block) {
    return Movement::fromFlows(Network::base(), id, 1.7e9, kWallet, false, 0, {}, {}, std::nullopt, std::nullopt, block);
  };
  // The bound is 9. "a" lies below it and "c" has no block, so both are kept. "b" is at the bound
  // and comes from the new read. "d" was below it but is in the new read under block 12, so the
  // old one gives way and it appears once.
  auto merged = EVMSource::merge({movement("a", 5), movement("b", 9), movement("c", std::nullopt), movement("d", 3)},
                                 {movement("b", 9), movement("d", 12)}, 9);
  std::vector<std::string> ids;
  for (const auto& m : merged) ids.push_back(m.txID);
  // The kept movements come first in their old order, followed by the new ones.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "b", "d"}));
}

TEST(EVMHistory, ActivityAsksAsLittleAsItCan) {
  Explorer explorer;
  explorer.lists({}, {txRow("0xT", 5)}, {});
  auto reader = explorer.reader();
  // The normal list is asked first and is empty, so the token list is needed too: two requests.
  // With a normal row, as below, the first reply settles it.
  EXPECT_EQ(reader.hasActivity(kWallet, Network::base()), true);
  EXPECT_EQ(explorer.server.requests().size(), 2u);

  explorer.server.clearRequests();
  explorer.lists({txRow("0xN", 5)}, {}, {});
  EXPECT_EQ(reader.hasActivity(kWallet, Network::base()), true);
  EXPECT_EQ(explorer.server.requests().size(), 1u);

  explorer.lists({}, {}, {});
  EXPECT_EQ(reader.hasActivity(kWallet, Network::base()), false);

  explorer.server.reply(kPath, FixtureReply::json(R"({"result":"Invalid API Key"})"));
  // An explorer error is neither yes nor no. Reporting false would make an active wallet look
  // unused.
  EXPECT_EQ(reader.hasActivity(kWallet, Network::base()), std::nullopt);

  explorer.server.clearRequests();
  EVMSource keyless(std::nullopt, HttpClient::make(), {explorer.server.baseURL(), explorer.server.baseURL()}, explorer.sleeper);
  EXPECT_EQ(keyless.hasActivity(kWallet, Network::base()), std::nullopt);
  // A network this reader does not serve also gives no answer, again without a request.
  EXPECT_EQ(keyless.hasActivity(kWallet, Network::solana()), std::nullopt);
  EXPECT_TRUE(explorer.server.requests().empty());
}

// --- transport failures through the reader ---

TEST(EVMHistory, TransportFailuresPassUnchangedAndSortIntoCauses) {
  FakeSleeper sleeper;
  FixtureServer server;
  FixtureReply stall = FixtureReply::json(emptyBody());
  // Five seconds is much longer than the 0.3-second time-out and the 200-millisecond cancel used
  // below, so both act while the reply is still pending.
  stall.delaySeconds = 5;
  server.reply(kPath, stall);

  // Runs one read and returns its failure together with the cause it is sorted into. The default
  // stop token can never be triggered.
  auto causeOf = [&](const EVMSource& reader, std::stop_token stop = {}) {
    try {
      reader.movements(kWallet, Network::base(), std::nullopt, {}, stop);
    } catch (const SourceError&) {
      ADD_FAILURE() << "a transport failure became a source error";
    } catch (const TransportError& error) {
      // The request address carries the key as a parameter, so the error text must not repeat it.
      EXPECT_EQ(std::string(error.what()).find("apikey"), std::string::npos);
      return std::pair(error.failure(), SourceError::cause(error));
    }
    ADD_FAILURE() << "the read succeeded";
    // No expectation below uses this pair, so a read that ends in another way fails the comparison
    // as well.
    return std::pair(TransportFailure::other, SourceError::Cause::rateLimited);
  };

  // A port nothing listens on.
  int closed = 0;
  {
    // Borrows a port that was free a moment ago; the inner block closes the server before the port
    // is used, so the connection is refused.
    FixtureServer temporary;
    closed = temporary.port();
  }
  std::string closedOrigin = "http://127.0.0.1:" + std::to_string(closed);
  EXPECT_EQ(causeOf(EVMSource(std::string("K"), HttpClient::make(), {closedOrigin, closedOrigin}, sleeper)),
            std::pair(TransportFailure::cannotConnectToHost, SourceError::Cause::other));

  // A server that stalls past a short time-out.
  HttpSettings quick;
  quick.timeoutSeconds = 0.3;
  EXPECT_EQ(causeOf(EVMSource(std::string("K"), HttpClient::make(quick), {server.baseURL(), server.baseURL()}, sleeper)),
            std::pair(TransportFailure::timedOut, SourceError::Cause::other));

  // A read cancelled while the server stalls.
  std::stop_source source;
  // The read blocks this thread, so the stop has to come from another one. The delay lets the
  // request reach the server first.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    source.request_stop();
  });
  EXPECT_EQ(causeOf(EVMSource(std::string("K"), HttpClient::make(), {server.baseURL(), server.baseURL()}, sleeper),
                    source.get_token()),
            std::pair(TransportFailure::cancelled, SourceError::Cause::other));
  // Must run before the thread object goes out of scope, because destroying a joinable std::thread
  // ends the program.
  canceller.join();
}

// --- the facade ---

TEST(DataSourcesFacade, PicksByFamilyOrTheStandIn) {
  Explorer explorer;
  explorer.lists({txRow("0xN", 5)}, {}, {});
  EVMSource keyless(std::nullopt, HttpClient::make(), {explorer.server.baseURL(), explorer.server.baseURL()},
                    explorer.sleeper);
  DataSources sources(keyless);

  // Addresses are compared, because source() must give back the very member that belongs to the
  // network's family and not an equal copy.
  EXPECT_EQ(&sources.source(Network::base()), &sources.evm);
  EXPECT_EQ(&sources.source(Network::solana()), &sources.solana);
  EXPECT_EQ(&sources.source(Network::hyperliquid()), &sources.hyperliquid);
  EXPECT_EQ(&sources.source(Network::kraken()), &sources.imports);
  // This reader has no key. Base needs one and is reported as unavailable, while Avalanche can be
  // read without it.
  EXPECT_FALSE(sources.status(Network::base()).available);  // no key
  EXPECT_TRUE(sources.status(Network::avalanche()).available);

  Movement made = Movement::fromFlows(Network::base(), "0xs", 1.7e9, kWallet, true, 0, {{"native", {0, 1}}}, {});
  Sample madeUp;
  madeUp.movements = {made};
  auto sample = std::make_shared<SampleSource>(madeUp);
  sources.standIn = sample;
  for (const auto& network : {Network::base(), Network::solana(), Network::hyperliquid(), Network::coinbase()}) {
    EXPECT_EQ(&sources.source(network), sample.get()) << network.id();
    EXPECT_EQ(sources.status(network), (SourceStatus{true, std::nullopt})) << network.id();
  }
  auto read = sources.source(Network::base()).movements(kWallet, Network::base(), std::nullopt, {});
  // The sample lends its movements rather than copying them: every one the read holds counts.
  std::vector<Movement> held;
  // Goes through forEach, which also reaches movements that are lent; looking at the result's own
  // vector could miss them.
  read.forEach([&](const Movement& movement) { held.push_back(movement); });
  EXPECT_EQ(held, std::vector<Movement>{made});
  EXPECT_TRUE(explorer.server.requests().empty());

  // Activity ignores the stand-in: the EVM reader asks the explorer (key-less for Ethereum).
  explorer.server.reply("/v2/network/mainnet/evm/1/etherscan/api", FixtureReply::json(rowsBody(nlohmann::json::array({txRow("0xN", 5)}))));
  EXPECT_EQ(sources.hasActivity(kWallet, Network::ethereum()), true);
  EXPECT_EQ(explorer.server.requests().size(), 1u);
  explorer.server.clearRequests();
  EXPECT_EQ(sources.hasActivity(kWallet, Network::solana()), std::nullopt);
  EXPECT_EQ(sources.hasActivity(kWallet, Network::kraken()), std::nullopt);
  EXPECT_EQ(sources.hasActivity(kWallet, Network::base()), std::nullopt);  // no key
  // None of the three unanswered questions reached the explorer, Base included: a missing key is
  // noticed before anything is sent.
  EXPECT_TRUE(explorer.server.requests().empty());
}

}  // namespace evm_history_tests
}  // namespace
}  // namespace qx
