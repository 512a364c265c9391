/*
 * Drives EVMNode against a local FixtureServer: a test sets the reply for /rpc, calls the node,
 * then checks both the parsed outcome and the JSON-RPC body the server recorded. The raw call
 * comes first, then ethCall and simulate, which put stricter demands on the shape of the result.
 * Two kinds of error are kept apart: EVMNode::Failure for a reply that arrived but can't be used,
 * and TransportError for a request that got no reply in time or at all.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/Http.h"
#include "Sources/EVMNode.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {

using test::FixtureReply;
using test::FixtureServer;
using nlohmann::json;

// The server must stay declared above the node, because members are built in declaration order and
// the node's URL comes from server.baseURL().
class EVMNodeTest : public ::testing::Test {
 protected:
  FixtureServer server;
  EVMNode node{server.baseURL() + "/rpc", HttpClient::make()};

  // Needs at least one earlier request to /rpc, since back() on an empty list is undefined.
  json lastBody() const { return json::parse(server.requests("/rpc").back().body); }

  // The message of the Failure `action` throws, or a marker when it throws none.
  template <class F>
  std::string failureOf(F&& action) {
    // Only EVMNode::Failure is caught. A TransportError passes through and fails the test instead
    // of being mistaken for the marker.
    try {
      action();
    } catch (const EVMNode::Failure& failure) {
      return failure.message;
    }
    return "<no failure>";
  }
};

TEST(EVMNodePublic, OneBuiltInNodePerEVMNetwork) {
  const auto session = HttpClient::make();
  // The family alone decides whether a node is expected, so adding an EVM network without a
  // built-in URL fails here, with its id printed.
  for (const auto& network : Network::all()) {
    const bool evm = network.family() == Network::Family::evm;
    const auto node = EVMNode::publicNode(network, session);
    EXPECT_EQ(node.has_value(), evm) << network.id();
    if (node) {
      EXPECT_TRUE(node->url().starts_with("https://")) << network.id();
    }
  }
  // A malformed URL yields no node rather than an exception, and it affects only its own network:
  // ethereum in the same table still gets one.
  EVMPublicNodes local;
  local.byNetwork["base"] = "not a url";
  EXPECT_FALSE(EVMNode::publicNode(Network::base(), session, local));
  EXPECT_TRUE(EVMNode::publicNode(Network::ethereum(), session, local));
}

TEST_F(EVMNodeTest, RequestShapeAndResultOfAnyType) {
  server.reply("/rpc", FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":{"number":"0x10"}})"));
  EXPECT_EQ(node.call("eth_getBlockByNumber", json::array({"latest", false}), 5), json::parse(R"({"number":"0x10"})"));

  const auto request = server.requests("/rpc").back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
  EXPECT_EQ(request.headers.at("user-agent"), "Vornacle/0.1");
  EXPECT_EQ(json::parse(request.body),
            json::parse(R"({"jsonrpc":"2.0","id":1,"method":"eth_getBlockByNumber","params":["latest",false]})"));

  // An explicit null is a valid result and comes back as JSON null. A reply with no result key at
  // all is a failure, as the "no result" case in FailuresOfTheReply shows.
  server.reply("/rpc", FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":null})"));
  EXPECT_TRUE(node.call("eth_blockNumber", json::array(), 5).is_null());
}

TEST_F(EVMNodeTest, FailuresOfTheReply) {
  struct Case {
    const char* name;
    FixtureReply reply;
    std::string message;
  };
  // The order of checks shows in these cases. The body must parse to a JSON object, whatever the
  // HTTP status; then an error object wins, even beside a result; then a result must exist. An
  // error that isn't an object is passed over, so {"error":"x"} ends as a missing result, while an
  // error object whose message isn't text gives the plain word "error".
  const std::vector<Case> cases = {
      {"error object in a 500", FixtureReply::json(R"({"error":{"code":-32000,"message":"execution reverted"}})", 500),
       "execution reverted"},
      {"HTML in a 500", {500, "<html>oops</html>", "text/html", {}, 0}, "unreadable reply to eth_blockNumber"},
      {"error wins over result", FixtureReply::json(R"({"result":"0x1","error":{"message":"boom"}})"), "boom"},
      {"error without message text", FixtureReply::json(R"({"error":{"message":7}})"), "error"},
      {"error that is not an object", FixtureReply::json(R"({"error":"x"})"), "no result for eth_blockNumber"},
      {"batch-style array", FixtureReply::json(R"([{"result":"0x1"}])"), "unreadable reply to eth_blockNumber"},
      {"no result", FixtureReply::json(R"({"jsonrpc":"2.0","id":1})"), "no result for eth_blockNumber"},
      {"format specifiers are plain text", FixtureReply::json(R"({"error":{"message":"%s %n {} {0}"}})"),
       "%s %n {} {0}"},
  };
  for (const auto& c : cases) {
    server.reply("/rpc", c.reply);
    EXPECT_EQ(failureOf([&] { node.call("eth_blockNumber", json::array(), 5); }), c.message) << c.name;
  }
}

TEST_F(EVMNodeTest, TransportFailurePassesUnchangedAndNamesNoURL) {
  std::string url;
  {
    // The inner scope destroys this server before the call, so the URL is well formed but nothing
    // answers there.
    FixtureServer gone;
    url = gone.baseURL() + "/rpc?key=secret";
  }
  const EVMNode closed(url, HttpClient::make());
  try {
    closed.call("eth_blockNumber", json::array(), 5);
    // FAIL leaves the test at once. Without it, a call that threw nothing would skip the catch
    // block and pass unchecked.
    FAIL() << "expected a transport failure";
  } catch (const TransportError& error) {
    // Neither the query value nor the host of the URL may appear in the error text, so a key
    // carried in a node's URL stays out of messages.
    EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
    EXPECT_EQ(std::string(error.what()).find("127.0.0.1"), std::string::npos);
  }
}

TEST_F(EVMNodeTest, TheCallersTimeOutApplies) {
  FixtureReply slow = FixtureReply::json(R"({"result":"0x1"})");
  // The reply is held for 3 seconds against a time-out of 0.3, so the call can end in time only if
  // the caller's value is the one applied.
  slow.delaySeconds = 3;
  server.reply("/rpc", slow);
  try {
    node.call("eth_blockNumber", json::array(), 0.3);
    FAIL() << "expected a time-out";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure(), TransportFailure::timedOut);
  }
}

TEST_F(EVMNodeTest, EthCallWithAndWithoutCodeOverride) {
  server.reply("/rpc", FixtureReply::json(R"({"result":"0x0000000000000000000000000000000000000000000000000000000000000001"})"));
  EXPECT_EQ(node.ethCall("0xAbC", "0x70a08231", 5),
            "0x0000000000000000000000000000000000000000000000000000000000000001");
  EXPECT_EQ(lastBody()["method"], "eth_call");
  EXPECT_EQ(lastBody()["params"], json::parse(R"([{"to":"0xAbC","data":"0x70a08231"},"latest"])"));

  // The four-argument form adds a third parameter, keyed by the same address text as "to". The
  // address keeps its case, 0xAbC, in both places.
  node.ethCall("0xAbC", "0x01", "0x6080", 5);
  EXPECT_EQ(lastBody()["params"], json::parse(R"([{"to":"0xAbC","data":"0x01"},"latest",{"0xAbC":{"code":"0x6080"}}])"));

  // The raw call accepts any result type, null included, but ethCall needs a string, so both
  // bodies fail with its own message.
  for (const char* body : {R"({"result":null})", R"({"result":5})"}) {
    server.reply("/rpc", FixtureReply::json(body));
    EXPECT_EQ(failureOf([&] { node.ethCall("0xabc", "0x", 5); }), "unreadable eth_call") << body;
  }
}

TEST_F(EVMNodeTest, SimulateSendsOneBlockAndReadsEachCall) {
  server.reply("/rpc", FixtureReply::json(R"({"result":[{"calls":[
      {"status":"0x1","logs":[
          {"address":"0xEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE","topics":["0xDDF2"],"data":"0x01"},
          {"address":"0xabc","data":"0x02"},
          {"address":"0xAbC","topics":[]}]},
      {"status":"0x0"},
      {"status":"0x01","logs":[]},
      {"status":1}]}]})"));
  // An empty value and an absent one are treated alike: neither sends a "value" key, so only the
  // first call carries one.
  const std::vector<EVMNode::Call> calls = {{"0xa", "0x10", "0x01"}, {"0xb", "", "0x02"}, {"0xc", std::nullopt, "0x"}};
  const auto outcomes = node.simulate("0xfrom", calls, 5);

  EXPECT_EQ(lastBody()["method"], "eth_simulateV1");
  EXPECT_EQ(lastBody()["params"], json::parse(R"([{"blockStateCalls":[{"calls":[
      {"from":"0xfrom","to":"0xa","data":"0x01","value":"0x10"},
      {"from":"0xfrom","to":"0xb","data":"0x02"},
      {"from":"0xfrom","to":"0xc","data":"0x"}]}],"traceTransfers":true,"validation":false},"latest"])"));

  // The outcomes follow the reply, not the request: three calls were sent, four results came back,
  // and four are read.
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_TRUE(outcomes[0].ok);
  ASSERT_EQ(outcomes[0].logs.size(), 2u);  // the log without topics is dropped
  // Address and topics are lower-cased on reading, which is what lets the upper-case address of
  // the reply equal coinMoves.
  EXPECT_EQ(outcomes[0].logs[0], (EVMNode::Log{std::string(EVMNode::coinMoves), {"0xddf2"}, "0x01"}));
  // An empty topics list keeps the log, unlike a missing one, and missing data reads as "0x".
  EXPECT_EQ(outcomes[0].logs[1], (EVMNode::Log{"0xabc", {}, "0x"}));
  EXPECT_FALSE(outcomes[1].ok);
  // Success is the exact text "0x1". Neither "0x01" nor the number 1 counts, though both have the
  // same numeric value.
  EXPECT_FALSE(outcomes[2].ok);
  EXPECT_FALSE(outcomes[3].ok);
}

TEST_F(EVMNodeTest, SimulateShapes) {
  server.reply("/rpc", FixtureReply::json(R"({"result":[{"calls":[]}]})"));
  EXPECT_TRUE(node.simulate("0xfrom", {}, 5).empty());
  // With no calls the request must still hold an empty array, not null.
  EXPECT_EQ(lastBody()["params"][0]["blockStateCalls"][0]["calls"], json::array());

  // In turn: no block, an object in place of the block list, calls that aren't an array, a call
  // that isn't an object, and a block without calls. A single bad entry rejects the whole reply.
  for (const char* body : {R"({"result":[]})", R"({"result":{"calls":[]}})", R"({"result":[{"calls":{}}]})",
                           R"({"result":[{"calls":[1]}]})", R"({"result":[{}]})"}) {
    server.reply("/rpc", FixtureReply::json(body));
    EXPECT_EQ(failureOf([&] { node.simulate("0xfrom", {}, 5); }), "unreadable eth_simulateV1") << body;
  }
}

}  // namespace
}  // namespace qx
