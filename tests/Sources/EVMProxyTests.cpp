/*
 * Checks the EVMProxy functions, which send their queries through an EVMSource, against a
 * FixtureServer standing in for the explorer. A test sets a reply, calls one function, then
 * compares the parsed value or the SourceError, and often the exact query sent. A FakeSleeper
 * shared by the sources records the waits between attempts, so retry timing can be checked as a
 * list of numbers. Much of the file separates "no such thing", returned as an empty value, from a
 * refused or unreadable reply, which throws.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "Records/SourceError.h"
#include "Sources/EVMProxy.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {
namespace evm_proxy_tests {  // the file's own names, apart from its folder's in the unity build

using test::FakeSleeper;
using test::FixtureReply;
using test::FixtureServer;

const std::string kApi = "/v2/api";
const std::string kHash = "0xAB12";

// The server and sleeper must stay above the two sources, whose constructors use them. Both
// sources point at the same server, and only the API key differs, so a difference in behaviour
// between them comes from the key.
class EVMProxyTest : public ::testing::Test {
 protected:
  FixtureServer server;
  FakeSleeper sleeper;
  EVMSource source{"KEY", HttpClient::make(), EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper};
  EVMSource keyless{std::nullopt, HttpClient::make(), EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper};
  Network base = Network::base();

  void reply(const std::string& body, int status = 200) { server.reply(kApi, FixtureReply::json(body, status)); }

  // The query is an ordered list of pairs, so comparing it pins the parameter order as well as the
  // values. At least one request must have been recorded.
  std::vector<std::pair<std::string, std::string>> lastQuery() const { return server.requests(kApi).back().query; }

  // The SourceError `action` throws, as (case, message).
  template <class F>
  std::pair<SourceError::Case, std::string> errorOf(F&& action) {
    try {
      action();
    } catch (const SourceError& error) {
      return {error.kind(), error.what()};
    }
    // FAIL can't be used in a function that returns a value, so this records the failure and
    // carries on. The pair returned below is only a filler to satisfy the return type.
    ADD_FAILURE() << "no SourceError";
    return {SourceError::Case::api, ""};
  }
};

using Items = std::vector<std::pair<std::string, std::string>>;

TEST_F(EVMProxyTest, IsContract) {
  // "0x" means no code at the address, hence false; the longer hex texts below give true.
  reply(R"({"jsonrpc":"2.0","id":1,"result":"0x"})");
  EXPECT_EQ(EVMProxy::isContract(source, "0xAbC", base), false);
  EXPECT_EQ(lastQuery(), (Items{{"chainid", "8453"}, {"apikey", "KEY"}, {"module", "proxy"}, {"action", "eth_getCode"},
                                {"address", "0xAbC"}, {"tag", "latest"}}));

  reply(R"({"jsonrpc":"2.0","id":1,"result":"0x6080604052"})");
  EXPECT_EQ(EVMProxy::isContract(source, "0xabc", base), true);

  // A rate-limit text is retried by the routine, then answered.
  server.script(kApi, {FixtureReply::json(R"x({"status":"0","message":"NOTOK","result":"Max calls per sec rate limit reached (5/sec)"})x"),
                       FixtureReply::json(R"({"result":"0x60"})")});
  // Drops the waits recorded by the two calls above, so the next list covers this call alone.
  sleeper.clear();
  EXPECT_EQ(EVMProxy::isContract(source, "0xabc", base), true);
  // One limited reply leaves two waits, the same two that begin the full list in
  // RateLimitsExhaustTheRetries.
  EXPECT_EQ(sleeper.waits(), (std::vector<double>{0.4, 2.0}));

  // Failures of every kind become none.
  reply("<html>bad gateway</html>");
  EXPECT_EQ(EVMProxy::isContract(source, "0xabc", base), std::nullopt);
  reply(R"({"error":{"message":"invalid address"}})");
  EXPECT_EQ(EVMProxy::isContract(source, "0xabc", base), std::nullopt);
  // Emptying the record first lets the final check prove that neither the Solana call nor the
  // keyless one reached the server. The other functions throw for these two cases; isContract
  // turns them into none.
  server.clearRequests();
  EXPECT_EQ(EVMProxy::isContract(source, "0xabc", Network::solana()), std::nullopt);
  EXPECT_EQ(EVMProxy::isContract(keyless, "0xabc", base), std::nullopt);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(EVMProxyTest, Receipt) {
  // A null result means there is no receipt and gives none, while the empty object below is a
  // receipt with every field at its default.
  reply(R"({"jsonrpc":"2.0","id":1,"result":null})");
  EXPECT_EQ(EVMProxy::receipt(source, kHash, base), std::nullopt);
  EXPECT_EQ(lastQuery(), (Items{{"chainid", "8453"}, {"apikey", "KEY"}, {"module", "proxy"},
                                {"action", "eth_getTransactionReceipt"}, {"txhash", kHash}}));

  reply(R"({"result":{}})");
  EXPECT_EQ(EVMProxy::receipt(source, kHash, base), EVMReceipt{});

  // The fee is hex in units of 1e-18: 0x5af3107a4000 is 1e14, which gives 0.0001. The time
  // 0x6553f100 is 1700000000.
  reply(R"({"result":{"blockNumber":"0x10","l1Fee":"0x5af3107a4000","logs":[
      {"address":"0xABC","topics":["0xDDF2"],"data":"0x01","blockNumber":"0x10","logIndex":"0x2",
       "transactionHash":"0xAB12","timeStamp":"0x6553f100"},
      {"address":"0xdef","data":"0x02"},
      {"address":"0x123","topics":[],"blockNumber":"16","logIndex":"0x","timeStamp":7}]}})");
  const auto receipt = EVMProxy::receipt(source, kHash, base);
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->block, 16);
  EXPECT_DOUBLE_EQ(*receipt->l1Fee, 0.0001);
  ASSERT_EQ(receipt->logs.size(), 2u);  // the log without topics is skipped
  // Address and transaction hash are lower-cased but topics keep their case, unlike the logs
  // EVMNode::simulate returns. Code that compares topics from both must allow for this.
  EXPECT_EQ(receipt->logs[0], (EVMLog{"0xabc", {"0xDDF2"}, "0x01", 16, 2, "0xab12", 1700000000.0}));
  // A field that can't be used becomes none without losing the log: "16" lacks the 0x prefix, and
  // the time is a number, not text. The receipt's own block isn't filled in for it. A bare "0x"
  // reads as 0.
  EXPECT_EQ(receipt->logs[1], (EVMLog{"0x123", {}, "0x", std::nullopt, 0, std::nullopt, std::nullopt}));

  struct Fee {
    const char* text;
    double value;
  };
  // The fee is read more loosely than a log's block number: the prefix is optional, upper-case
  // digits are accepted, and an empty text is 0.
  for (const auto& fee : {Fee{"0x", 0}, Fee{"5AF3107A4000", 0.0001}, Fee{"", 0}}) {
    reply(std::string(R"({"result":{"l1Fee":")") + fee.text + "\"}}");
    EXPECT_DOUBLE_EQ(*EVMProxy::receipt(source, kHash, base)->l1Fee, fee.value) << fee.text;
  }
  // A fee of the wrong JSON type is dropped and the receipt survives, whereas the bad digit "g" in
  // the next reply rejects the whole receipt as unreadable.
  reply(R"({"result":{"l1Fee":7}})");
  EXPECT_EQ(EVMProxy::receipt(source, kHash, base)->l1Fee, std::nullopt);

  reply(R"({"result":{"l1Fee":"0x12g4"}})");
  EXPECT_EQ(errorOf([&] { EVMProxy::receipt(source, kHash, base); }),
            std::make_pair(SourceError::Case::unreadableReply, std::string("Base: can't read the response to eth_getTransactionReceipt")));
  reply(R"({"status":"0","message":"NOTOK","result":"Error! Invalid transaction hash"})");
  EXPECT_EQ(errorOf([&] { EVMProxy::receipt(source, kHash, base); }),
            std::make_pair(SourceError::Case::api, std::string("Base: Error! Invalid transaction hash")));
  // An empty array isn't taken as "not found", as null is; it throws with the message "empty
  // reply".
  reply(R"({"result":[]})");
  EXPECT_EQ(errorOf([&] { EVMProxy::receipt(source, kHash, base); }),
            std::make_pair(SourceError::Case::api, std::string("Base: empty reply")));
}

TEST_F(EVMProxyTest, RateLimitsExhaustTheRetries) {
  // This reply stays in force for every attempt, unlike the scripted pair in IsContract, so the
  // retries must run out.
  reply(R"({"status":"0","message":"NOTOK","result":"Too many requests"})");
  sleeper.clear();
  EXPECT_EQ(errorOf([&] { EVMProxy::receipt(source, kHash, base); }),
            std::make_pair(SourceError::Case::limited,
                           std::string("Base: rate limit exhausted all retries for eth_getTransactionReceipt")));
  // After the first 0.4 the wait doubles from 2 to 64, seven waits in all. The error then names
  // the action that was tried, not the server's text.
  EXPECT_EQ(sleeper.waits(), (std::vector<double>{0.4, 2, 4, 8, 16, 32, 64}));
}

TEST_F(EVMProxyTest, Transaction) {
  reply(R"({"result":{"from":"0x1","to":"0xABC","input":"0x7ff36ab5"}})");
  EXPECT_EQ(EVMProxy::transaction(source, kHash, base), (EVMTransaction{"0xabc", "0x7ff36ab5"}));
  // Index 3 is the action, after chainid, apikey and module.
  EXPECT_EQ(lastQuery()[3], (std::pair<std::string, std::string>{"action", "eth_getTransactionByHash"}));

  // A null "to", as in a transaction that creates a contract, is kept as none, and missing input
  // reads as "0x".
  reply(R"({"result":{"from":"0x1","to":null}})");
  EXPECT_EQ(EVMProxy::transaction(source, kHash, base), (EVMTransaction{std::nullopt, "0x"}));
  reply(R"({"result":null})");
  EXPECT_EQ(EVMProxy::transaction(source, kHash, base), std::nullopt);
  // The sender isn't part of EVMTransaction, yet it must be present and be text. It serves as a
  // check that the object really is a transaction.
  reply(R"({"result":{"to":"0xabc"}})");
  EXPECT_EQ(errorOf([&] { EVMProxy::transaction(source, kHash, base); }).first, SourceError::Case::unreadableReply);
  reply(R"({"result":{"from":5,"to":"0xabc"}})");
  EXPECT_EQ(errorOf([&] { EVMProxy::transaction(source, kHash, base); }).first, SourceError::Case::unreadableReply);
}

TEST_F(EVMProxyTest, LogsQueryAndReplies) {
  reply(R"({"status":"1","message":"OK","result":[]})");
  // The topics are positional, so the gap in the middle sends topic0 and topic2 without
  // renumbering them, joined by a single topic0_2_opr. An absent end block becomes "latest".
  EXPECT_TRUE(EVMProxy::logs(source, "0xPool", {std::string("0xA"), std::nullopt, std::string("0xC")}, 100,
                             std::nullopt, 2, base)
                  .empty());
  EXPECT_EQ(lastQuery(), (Items{{"chainid", "8453"}, {"apikey", "KEY"}, {"module", "logs"}, {"action", "getLogs"},
                                {"address", "0xPool"}, {"fromBlock", "100"}, {"toBlock", "latest"}, {"topic0", "0xA"},
                                {"topic2", "0xC"}, {"topic0_2_opr", "and"}, {"page", "2"}, {"offset", "1000"}}));
  // Three topics need an operator for each pair: 0_1, 0_2 and 1_2. logQuery builds only the call's
  // own parameters; chainid and apikey come from the source when the query is sent.
  EXPECT_EQ(EVMProxy::logQuery("0xP", {std::string("a"), std::string("b"), std::string("c")}, 1, 9, 1),
            (Items{{"module", "logs"}, {"action", "getLogs"}, {"address", "0xP"}, {"fromBlock", "1"}, {"toBlock", "9"},
                   {"topic0", "a"}, {"topic1", "b"}, {"topic2", "c"}, {"topic0_1_opr", "and"}, {"topic0_2_opr", "and"},
                   {"topic1_2_opr", "and"}, {"page", "1"}, {"offset", "1000"}}));

  // The second entry has no address and is dropped, so one log remains and the page is still
  // accepted.
  reply(R"({"status":"1","result":[{"address":"0xA","topics":["0x1"]},{"topics":["0x2"]}]})");
  EXPECT_EQ(EVMProxy::logs(source, "0xA", {}, 0, 5, 1, base).size(), 1u);

  // Status "0" alone doesn't decide: the text for no records gives an empty list, while another
  // text, such as the one below, throws.
  reply(R"({"status":"0","message":"No records found","result":"No records found"})");
  EXPECT_TRUE(EVMProxy::logs(source, "0xA", {}, 0, 5, 1, base).empty());
  reply(R"({"status":"0","message":"NOTOK","result":"Missing/Invalid API Key"})");
  EXPECT_EQ(errorOf([&] { EVMProxy::logs(source, "0xA", {}, 0, 5, 1, base); }),
            std::make_pair(SourceError::Case::api, std::string("Base: Missing/Invalid API Key")));
}

TEST_F(EVMProxyTest, BlockAtAMoment) {
  reply(R"({"status":"1","message":"OK","result":"12345"})");
  // The fraction of the moment is cut off, so 1700000000.9 is sent as 1700000000, and "before"
  // asks for the block at or ahead of it.
  EXPECT_EQ(EVMProxy::block(source, 1700000000.9, base), 12345);
  EXPECT_EQ(lastQuery(), (Items{{"chainid", "8453"}, {"apikey", "KEY"}, {"module", "block"},
                                {"action", "getblocknobytime"}, {"timestamp", "1700000000"}, {"closest", "before"}}));
  reply(R"({"status":"0","message":"NOTOK","result":"Error! No closest block found"})");
  EXPECT_EQ(EVMProxy::block(source, 0, base), std::nullopt);
  // 0x3039 is also 12345, but block numbers must be decimal text here. The rejected text becomes
  // the error message.
  reply(R"({"status":"1","result":"0x3039"})");
  EXPECT_EQ(errorOf([&] { EVMProxy::block(source, 1, base); }),
            std::make_pair(SourceError::Case::api, std::string("Base: 0x3039")));
}

TEST_F(EVMProxyTest, Balances) {
  reply(R"({"status":"1","message":"OK","result":"1000000000000000000"})");
  EXPECT_DOUBLE_EQ(EVMProxy::balance(source, "0xW", base), 1.0);
  EXPECT_EQ(lastQuery(), (Items{{"chainid", "8453"}, {"apikey", "KEY"}, {"module", "account"}, {"action", "balance"},
                                {"address", "0xW"}, {"tag", "latest"}}));
  // The same reply gives two scales: balance divides by 1e18 and returns 1.0, while tokenBalance
  // returns the raw count of units, 1e18. A caller must apply the token's decimals itself.
  EXPECT_DOUBLE_EQ(EVMProxy::tokenBalance(source, "0xT", "0xW", base), 1e18);
  EXPECT_EQ(lastQuery(), (Items{{"chainid", "8453"}, {"apikey", "KEY"}, {"module", "account"},
                                {"action", "tokenbalance"}, {"contractaddress", "0xT"}, {"address", "0xW"},
                                {"tag", "latest"}}));
  reply(R"({"status":"1","result":"1.5"})");
  EXPECT_EQ(errorOf([&] { EVMProxy::balance(source, "0xW", base); }),
            std::make_pair(SourceError::Case::api, std::string("Base: 1.5")));
}

TEST_F(EVMProxyTest, UnavailableNetworksSendNothing) {
  EXPECT_EQ(errorOf([&] { EVMProxy::receipt(source, kHash, Network::solana()); }),
            std::make_pair(SourceError::Case::unavailable, std::string("Solana: not an EVM network")));
  EXPECT_EQ(errorOf([&] { EVMProxy::balance(keyless, "0xW", base); }),
            std::make_pair(SourceError::Case::unavailable, std::string("Base: requires an Etherscan API key")));
  // Both refusals come before a request is made. The fixture, and so the server's record, is new
  // for this test, so no clearing is needed.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(EVMProxyTest, TotalSupply) {
  // totalSupply makes two requests to the same path, so a single fixed reply won't do; the handler
  // tells them apart by "data". The supply 0x3635c9adc5dea00000 is 1e21 and the decimals 0x12 are
  // 18, so 1e21 / 1e18 = 1000.
  server.handle(kApi, [](const test::FixtureRequest& request) {
    if (request.param("data") == "0x18160ddd") return FixtureReply::json(R"({"result":"0x3635c9adc5dea00000"})");
    return FixtureReply::json(R"({"result":"0x12"})");
  });
  EXPECT_DOUBLE_EQ(*EVMProxy::totalSupply(source, "0xT", base), 1000.0);

  // A well-formed reply can still be refused: with this many decimals the result is none, not a
  // tiny number.
  server.handle(kApi, [](const test::FixtureRequest& request) {
    if (request.param("data") == "0x18160ddd") return FixtureReply::json(R"({"result":"0x3635c9adc5dea00000"})");
    return FixtureReply::json(R"({"result":"0x25"})");  // 37 decimals
  });
  EXPECT_EQ(EVMProxy::totalSupply(source, "0xT", base), std::nullopt);

  // When the decimals can't be had, the error is swallowed and the supply is none. The raw 1e21
  // isn't returned unscaled.
  server.handle(kApi, [](const test::FixtureRequest& request) {
    if (request.param("data") == "0x18160ddd") return FixtureReply::json(R"({"result":"0x3635c9adc5dea00000"})");
    return FixtureReply::json(R"({"error":{"message":"execution reverted"}})");
  });
  EXPECT_EQ(EVMProxy::totalSupply(source, "0xT", base), std::nullopt);
}

}  // namespace evm_proxy_tests
}  // namespace
}  // namespace qx
