/*
 * Drives EVMSource against a FixtureServer that records each request and a FakeSleeper that
 * records each wait, so the tests can assert both the exact query sent and the delays around it.
 * The HTTP tests build an Explorer, set a reply on a path, make a reader with or without a key,
 * call it, then inspect the outcome and the recorded traffic. The row tests skip HTTP and hand
 * JSON text straight to EVMSource::readRows. Replies belong to a path and stay in force until
 * replaced, so they must be set before the call that needs them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Records/SourceError.h"
#include "Sources/EVMSource.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"
#include "support/Thrown.h"

namespace qx {
namespace {
namespace evm_request_tests {  // the file's own names, apart from its folder's in the unity build

using test::FakeSleeper;
using test::FixtureReply;
using test::FixtureServer;

// Requests that carry a key all share this path, whatever the network; the chain travels in the
// query as chainid.
constexpr const char* kKeyedPath = "/v2/api";

// Here the chain is part of the path, so 43114 gives "/v2/network/mainnet/evm/43114/etherscan/api"
// and the query needs no chainid.
std::string keylessPath(int chain) { return "/v2/network/mainnet/evm/" + std::to_string(chain) + "/etherscan/api"; }

// Tests read the requests and waits from this object after a reader has run, so keep it alive for
// as long as its readers.
struct Explorer {
  FixtureServer server;
  FakeSleeper sleeper;

  // Both origins lead to the same server, and the "/keyless" prefix is what tells the two kinds of
  // request apart in the recorded traffic. Pass nullopt for a reader without a key.
  EVMSource reader(std::optional<std::string> key) {
    EVMExplorerOrigins origins{server.baseURL(), server.baseURL() + "/keyless"};
    return EVMSource(std::move(key), HttpClient::make(), origins, sleeper);
  }
};

// Wraps rows in the envelope of a successful account list. An empty array makes a valid reply with
// no rows, which is enough for tests that only look at the requests.
std::string rowsBody(const nlohmann::json& rows) { return nlohmann::json{{"status", "1"}, {"message", "OK"}, {"result", rows}}.dump(); }

TEST(EVMRequest, StatusFollowsTheKeyAndTheNetwork) {
  Explorer explorer;
  auto keyless = explorer.reader(std::nullopt);
  auto emptyKey = explorer.reader(std::string());
  auto keyed = explorer.reader(std::string("K"));
  // Without a key, Ethereum and Avalanche can still be read while Base cannot, so the answer
  // depends on the network as well as on the key.
  EXPECT_EQ(keyless.status(Network::ethereum()), (SourceStatus{true, std::nullopt}));
  EXPECT_EQ(keyless.status(Network::avalanche()), (SourceStatus{true, std::nullopt}));
  EXPECT_EQ(keyless.status(Network::base()), (SourceStatus{false, std::string("requires an Etherscan API key")}));
  // An empty string must count as no key at all: the status is the same as for nullopt, and
  // etherscanKey() holds nothing.
  EXPECT_EQ(emptyKey.status(Network::base()), keyless.status(Network::base()));
  EXPECT_FALSE(emptyKey.etherscanKey());
  EXPECT_EQ(keyed.status(Network::base()), (SourceStatus{true, std::nullopt}));
  // A key does not help here, and the reason given differs from the one for a missing key.
  EXPECT_EQ(keyed.status(Network::solana()), (SourceStatus{false, std::string("not an EVM network")}));

  // Nothing is sent for a network that cannot be read.
  auto error = sourceErrorOf([&] { keyless.movements("0xabc", Network::base(), std::nullopt, {}); });
  EXPECT_EQ(error.kind(), SourceError::Case::unavailable);
  // what() puts the network's display name before the reason, while detail() holds the reason
  // alone.
  EXPECT_STREQ(error.what(), "Base: requires an Etherscan API key");
  EXPECT_EQ(sourceErrorOf([&] { keyed.ethCall("0x1", "0x", Network::hyperliquid()); }).detail(), "not an EVM network");
  // Covers both refused calls above, movements and ethCall: the status check has to come before
  // any request goes out.
  EXPECT_TRUE(explorer.server.requests().empty());
  EXPECT_EQ(EVMSource::freeKey(), (std::set<std::string, std::less<>>{"ethereum", "arbitrum", "polygon"}));
}

TEST(EVMRequest, KeyedAndKeylessEndpointsWithTheExactQueryOrder) {
  Explorer explorer;
  explorer.server.reply(kKeyedPath, FixtureReply::json(rowsBody(nlohmann::json::array())));
  explorer.server.reply("/keyless" + keylessPath(43114), FixtureReply::json(rowsBody(nlohmann::json::array())));
  explorer.server.reply("/keyless" + keylessPath(1), FixtureReply::json(rowsBody(nlohmann::json::array())));

  // One call to newest sends two requests, txlist and then tokentx. The three calls therefore make
  // six: two on the keyed path, two for chain 43114 and two for chain 1.
  explorer.reader(std::string("SECRET")).newest("0xWallet", Network::ethereum());
  explorer.reader(std::string("SECRET")).newest("0xWallet", Network::avalanche());
  explorer.reader(std::nullopt).newest("0xWallet", Network::ethereum());

  auto keyed = explorer.server.requests(kKeyedPath);
  // Two and not four, because the Avalanche call went to the other origin although its reader
  // holds a key.
  ASSERT_EQ(keyed.size(), 2u);
  // The query is compared as an ordered list of pairs, so moving a parameter fails the test even
  // when its value is right. Sorting descending with a page of one row is how the newest entry is
  // obtained.
  std::vector<std::pair<std::string, std::string>> expected{
      {"chainid", "1"},        {"apikey", "SECRET"}, {"module", "account"}, {"action", "txlist"},
      {"address", "0xWallet"}, {"startblock", "0"},  {"endblock", "999999999"}, {"sort", "desc"},
      {"page", "1"},           {"offset", "1"}};
  EXPECT_EQ(keyed[0].query, expected);
  EXPECT_EQ(keyed[1].param("action"), "tokentx");
  EXPECT_EQ(keyed[0].headers.at("user-agent"), "Vornacle/0.1");

  // Avalanche goes key-less even with a key, and the key never travels there.
  for (int chain : {43114, 1}) {
    auto plain = explorer.server.requests("/keyless" + keylessPath(chain));
    ASSERT_EQ(plain.size(), 2u);
    for (const auto& request : plain) {
      EXPECT_FALSE(request.hasParam("apikey"));
      EXPECT_FALSE(request.hasParam("chainid"));
      // With chainid and apikey gone, the rest of the query starts where the shared part of the
      // keyed query starts.
      EXPECT_EQ(request.paramNames().front(), "module");
    }
  }
}

TEST(EVMRequest, EachRequestWaitsItsOwnPacingFirst) {
  Explorer explorer;
  explorer.server.reply(kKeyedPath, FixtureReply::json(rowsBody(nlohmann::json::array())));
  auto reader = explorer.reader(std::string("K"));
  reader.newest("0xw", Network::base());
  // One wait for each of the two lists, the first included: pacing comes before a request, not
  // between requests.
  EXPECT_EQ(explorer.sleeper.waits(), (std::vector<double>{0.4, 0.4}));
}

// Each case answers every attempt with the same limit, so the whole retry schedule runs out. The
// fake sleeper records the 126 seconds of backoff.
TEST(EVMRequest, RateLimitsAreRetriedOnScheduleThenFailWithTheCallName) {
  struct Case {
    std::string name;
    FixtureReply reply;
  };
  // The first two cases are recognised by HTTP status whatever the body says. The other three are
  // recognised by their text, which may sit in result or, when that is absent, in message.
  std::vector<Case> cases{
      {"429", FixtureReply::json("{}", 429)},
      {"503 with any body", FixtureReply::json("<html>busy</html>", 503)},
      {"rate-limit sentence", FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Max rate limit reached"})")},
      {"too many requests", FixtureReply::json(R"({"status":"0","message":"Too Many Requests"})")},
      {"max calls", FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Max calls per sec rate reached"})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server and sleeper for each case, so that the counts below start from zero.
    Explorer explorer;
    explorer.server.reply(kKeyedPath, c.reply);
    auto reader = explorer.reader(std::string("K"));
    auto error = sourceErrorOf([&] { reader.movements("0xw", Network::base(), std::nullopt, {}); });
    EXPECT_EQ(error.kind(), SourceError::Case::limited);
    // The name is that of the first list, since movements stops there and never asks for the next
    // one.
    EXPECT_EQ(error.detail(), "rate limit exhausted all retries for txlist");
    EXPECT_EQ(SourceError::cause(error), SourceError::Cause::rateLimited);
    // One first attempt and six retries.
    EXPECT_EQ(explorer.server.requests().size(), 7u);
    // The 0.4 of pacing is paid once, before the first attempt. Each retry then waits only its
    // backoff, which doubles from 2 to 64.
    EXPECT_EQ(explorer.sleeper.waits(), (std::vector<double>{0.4, 2, 4, 8, 16, 32, 64}));
  }
}

TEST(EVMRequest, ARetriedRequestSucceedsWhenTheLimitLifts) {
  Explorer explorer;
  // The replies are served in order and the last one keeps serving: newest makes four requests
  // here from three scripted replies.
  explorer.server.script(kKeyedPath, {FixtureReply::json("{}", 429), FixtureReply::json("", 502),
                                      FixtureReply::json(rowsBody(nlohmann::json::array({{{"hash", "0xA"}}})))});
  auto reader = explorer.reader(std::string("K"));
  // The marker joins the newest hash of each of the two lists with a bar. Both are 0xA because
  // both lists got the same final reply.
  EXPECT_EQ(reader.newest("0xw", Network::base()), "0xA|0xA");
  // The first list waits 0.4, then 2 after the 429 and 4 after the 502. The second list starts
  // again with its own pacing of 0.4, so backoff does not carry over between requests.
  EXPECT_EQ(explorer.sleeper.waits(), (std::vector<double>{0.4, 2, 4, 0.4}));
}

TEST(EVMRequest, AccountListTexts) {
  using Case_ = SourceError::Case;
  struct Case {
    std::string name;
    FixtureReply reply;
    std::optional<Case_> failure;  // none: an empty list
    // Compared with detail(), so it is written without the network prefix that what() adds.
    std::string detail;
  };
  // A text in result takes precedence over message, message is used when result gives no text, and
  // with neither the detail is "empty reply". A reply that is not a JSON object is unreadable
  // instead. A web address inside the text is cut down to its scheme and host, which keeps the key
  // in its query out of the error.
  std::vector<Case> cases{
      {"empty list whatever the message", FixtureReply::json(R"({"status":"0","message":"NOTOK","result":[]})"), {}, ""},
      {"no transactions found", FixtureReply::json(R"({"status":"0","message":"No transactions found","result":[]})"), {}, ""},
      {"no records sentence", FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"No records found"})"), {}, ""},
      {"message only", FixtureReply::json(R"({"status":"0","message":"No token transfers found"})"), {}, ""},
      {"paid plan", FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Free API access is not supported for this chain. Please upgrade your api plan for full chain coverage."})"),
       Case_::keyRefused, "a free Etherscan key can't read Base; a paid plan is required."},
      {"invalid key", FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Invalid API Key (#err2)|x"})"),
       Case_::keyRefused, "Invalid API Key (#err2)|x"},
      {"missing key", FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Missing/Invalid API Key"})"),
       Case_::keyRefused, "Missing/Invalid API Key"},
      {"other sentence, never a format", FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Error! %s %n %@ {}"})"),
       Case_::api, "Error! %s %n %@ {}"},
      {"request address echoed", FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Bad request https://api.etherscan.io/v2/api?chainid=8453&apikey=K3Y0123456789ABCDEF&action=txlist"})"),
       Case_::api, "Bad request https://api.etherscan.io/…"},
      {"nothing at all", FixtureReply::json(R"({"status":"0"})"), Case_::api, "empty reply"},
      {"list with a non-object", FixtureReply::json(R"({"message":"odd","result":[1,2]})"), Case_::api, "odd"},
      {"404 goes to the reader", FixtureReply::json(R"({"message":"NOTOK","result":"Not found here"})", 404), Case_::api,
       "Not found here"},
      {"html page", FixtureReply{200, "<html><body>Bad Gateway</body></html>", "text/html", {}, 0}, Case_::unreadableReply,
       "can't read the response to txlist"},
      {"json that is not an object", FixtureReply::json("[]"), Case_::unreadableReply, "can't read the response to txlist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Explorer explorer;
    explorer.server.reply(kKeyedPath, c.reply);
    auto reader = explorer.reader(std::string("K"));
    // An empty list is a success, so nothing is thrown and there is no newest marker to report.
    if (!c.failure) {
      auto result = reader.movements("0xw", Network::base(), std::nullopt, {});
      EXPECT_TRUE(result.movements.empty());
      EXPECT_FALSE(result.truncated);
      EXPECT_FALSE(result.newest);
      // With no failure, movements goes on through three lists, and each gets the same empty
      // reply.
      EXPECT_EQ(explorer.server.requests().size(), 3u);
    } else {
      auto error = sourceErrorOf([&] { reader.movements("0xw", Network::base(), std::nullopt, {}); });
      EXPECT_EQ(error.kind(), *c.failure);
      EXPECT_EQ(error.detail(), c.detail);
      EXPECT_EQ(std::string(error.what()), "Base: " + c.detail);
      EXPECT_EQ(explorer.server.requests().size(), 1u);  // no retry, no further list
    }
  }
}

// Row members are all kept as text. Numbers and booleans are converted, while null, arrays and
// objects are left out as if the member were missing.
TEST(EVMRequest, RowMembersAreReadLeniently) {
  auto rows = EVMSource::readRows(
      R"({"result":[{"hash":"0xA","blockNumber":17,"value":1e21,"gasPrice":2.5,"isError":true,"tokenDecimal":false,"to":null,"from":[],"input":{},"gasUsed":18446744073709551615,"gas":"21000"}]})",
      Network::ethereum(), "txlist");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  const EVMRow& row = rows->front();
  EXPECT_EQ(row.at("hash"), "0xA");
  EXPECT_EQ(row.at("blockNumber"), "17");
  EXPECT_EQ(row.at("value"), "1e+21");
  EXPECT_EQ(row.at("gasPrice"), "2.5");
  EXPECT_EQ(row.at("isError"), "1");
  EXPECT_EQ(row.at("tokenDecimal"), "0");
  // The input is 2^64 - 1, which a double cannot hold; the nearest one is 2^64, so the last digit
  // changes from 5 to 6.
  EXPECT_EQ(row.at("gasUsed"), "18446744073709551616");  // beyond 64-bit signed: read as a real
  EXPECT_FALSE(row.contains("to"));
  EXPECT_FALSE(row.contains("from"));
  EXPECT_FALSE(row.contains("input"));
  // A member no conversion reads is not kept.
  EXPECT_FALSE(row.contains("gas"));
  // Reading a member that was not kept throws instead of giving an empty text, so callers check
  // with contains first.
  EXPECT_THROW(row.at("gas"), std::out_of_range);
}

// JSON may write a whole number as 1.7e9 or 18000000.0. Such values must come out as plain digits,
// or later integer parsing of a block or time could fail.
TEST(EVMRequest, WholeNumbersWrittenAsRealsReadAsIntegers) {
  auto rows = EVMSource::readRows(
      R"({"result":[{"hash":"0xA","timeStamp":1.7e9,"blockNumber":18000000.0,"value":1e18,"gasUsed":-0.0,"gasPrice":2.5e-1}]})",
      Network::ethereum(), "txlist");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  const EVMRow& row = rows->front();
  EXPECT_EQ(row.at("timeStamp"), "1700000000");
  EXPECT_EQ(row.at("blockNumber"), "18000000");
  EXPECT_EQ(row.at("value"), "1000000000000000000");
  // Negative zero loses its sign, so no "-0" reaches the conversions.
  EXPECT_EQ(row.at("gasUsed"), "0");
  EXPECT_EQ(row.at("gasPrice"), "0.25");

  // The block survives into the movement, so a catch-up can start from it.
  EVMHistory history;
  // Only the normal list is filled; one row there is enough to make one movement.
  history.normal = *rows;
  auto movements = EVMSource::movements("0xw", Network::ethereum(), history);
  ASSERT_EQ(movements.size(), 1u);
  EXPECT_EQ(movements.front().block, 18000000);
}

TEST(EVMRequest, EthCallThroughTheProxy) {
  Explorer explorer;
  auto reader = explorer.reader(std::string("K"));

  explorer.server.reply(kKeyedPath, FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":"0x"})"));
  // An empty "0x" is a valid result and is returned as it came, not turned into an error.
  EXPECT_EQ(reader.ethCall("0xToken", "0x18160ddd", Network::base()), "0x");
  // The latest recorded request is the one just made, as the server keeps all of them in order.
  auto sent = explorer.server.requests(kKeyedPath).back();
  std::vector<std::pair<std::string, std::string>> expected{{"chainid", "8453"}, {"apikey", "K"},
                                                            {"module", "proxy"}, {"action", "eth_call"},
                                                            {"to", "0xToken"},   {"data", "0x18160ddd"},
                                                            {"tag", "latest"}};
  EXPECT_EQ(sent.query, expected);

  explorer.server.reply(kKeyedPath, FixtureReply::json(R"({"result":"0x00000000000000000000000000000000000000000000000000000000000003e8"})"));
  // Two characters of prefix and 64 hex digits: the 32-byte word is returned as text, not decoded.
  EXPECT_EQ(reader.ethCall("0xT", "0x", Network::base()).size(), 66u);

  struct Case {
    std::string body;
    SourceError::Case kind;
    std::string detail;
  };
  // The same key sentence that gives keyRefused for an account list gives api here, so callers of
  // ethCall cannot rely on the kind to spot a refused key.
  std::vector<Case> failures{
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"execution reverted"}})", SourceError::Case::api,
       "execution reverted"},
      {R"({"status":"0","message":"NOTOK","result":"Invalid API Key"})", SourceError::Case::api, "Invalid API Key"},
      {R"({"status":"0","message":"Something odd"})", SourceError::Case::api, "Something odd"},
      {R"({})", SourceError::Case::api, "empty reply"},
      {R"(not json)", SourceError::Case::unreadableReply, "can't read the response to eth_call"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.body);
    // Replaces the reply of the previous case, so one Explorer can serve the whole loop.
    explorer.server.reply(kKeyedPath, FixtureReply::json(c.body));
    auto error = sourceErrorOf([&] { reader.ethCall("0xT", "0x", Network::base()); });
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.detail(), c.detail);
  }

  explorer.sleeper.clear();
  explorer.server.reply(kKeyedPath, FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Max rate limit reached"})"));
  // The proxy call goes through the same retries as the lists; only the call name in the text
  // differs.
  EXPECT_EQ(sourceErrorOf([&] { reader.ethCall("0xT", "0x", Network::base()); }).detail(),
            "rate limit exhausted all retries for eth_call");
}

TEST(EVMRequest, NoFoundTextMatchesOnlyTheNoPattern) {
  // "no [a-z ]*(found|records)": a digit or punctuation between breaks the match.
  EXPECT_TRUE(EVMSource::readRows(R"({"result":"No internal transactions found"})", Network::base(), "x")->empty());
  // The 3 is neither a letter nor a space, so the sentence is taken as an error and thrown.
  EXPECT_THROW(EVMSource::readRows(R"({"result":"No 3 found"})", Network::base(), "x"), SourceError);
  // The order matters too: "found" has to come after "no" and a space.
  EXPECT_THROW(EVMSource::readRows(R"({"result":"Found nothing"})", Network::base(), "x"), SourceError);
}

}  // namespace evm_request_tests
}  // namespace
}  // namespace qx
