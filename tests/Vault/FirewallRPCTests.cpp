/*
 * Runs the JSON-RPC client against a local fixture server and checks what it sends, what it
 * returns and which FirewallFailure it throws. A reply ends as a result, a refusal named after a
 * contract error, or a node failure carrying a message. The failure text matters as much as its
 * kind, because node URLs can hold keys and the text may reach a log.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "Foundation/Redaction.h"
#include "Vault/FirewallRPC.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {
namespace firewall_rpc_tests {

// An error without arguments is identified by the first four bytes of the Keccak hash of its
// signature, such as "Paused()". The substr skips "0x" and takes those eight digits.
std::string selectorHex(const std::string& name) { return Keccak::hexOfText(name + "()").substr(2, 8); }

// Turns the expected throw into a value that can be compared. If nothing is thrown, the test is
// marked failed and a placeholder is returned, so the caller can go on.
FirewallFailure failureOf(const FirewallRPC& rpc, const std::string& method) {
  try {
    rpc.call(method, nlohmann::json::array(), 20);
  } catch (const FirewallFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure";
  return FirewallFailure::failed("none");
}

TEST(FirewallRPC, ResultsAndTheRequestSent) {
  test::FixtureServer server;
  FirewallRPC rpc{server.baseURL() + "/rpc", nullptr};
  // The replies are served in this order, one per call, so the calls below must keep the same
  // order.
  server.script("/rpc", {test::FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":null})"),
                         test::FixtureReply::json(R"({"jsonrpc":"2.0","id":1})"),
                         test::FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":"0xaa36a7"})"),
                         test::FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":"odd","result":7})")});
  EXPECT_TRUE(rpc.call("getHealth", nlohmann::json::array(), 20).is_null());
  // A reply without a result reads the same as one with an explicit null.
  EXPECT_TRUE(rpc.call("getHealth", nlohmann::json::array(), 20).is_null());
  EXPECT_EQ(rpc.call("eth_chainId", nlohmann::json::array(), 20), "0xaa36a7");
  EXPECT_EQ(rpc.call("eth_blockNumber", nlohmann::json::array(), 20), 7);  // an "error" that is no object
  auto requests = server.requests("/rpc");
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].headers["content-type"], "application/json");
  // Comparing parsed JSON leaves the order of the keys free.
  EXPECT_EQ(nlohmann::json::parse(requests[2].body),
            (nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "eth_chainId"}, {"params", nlohmann::json::array()}}));
}

TEST(FirewallRPC, ErrorMapping) {
  struct Case {
    std::string reply;
    int status;
    FirewallFailure expected;
  };
  // Held without "0x", so that the cases can supply the data both with and without the prefix.
  const std::string paused = selectorHex("Paused");
  // A refusal is recognised by the first four bytes of the error data, and what follows them is
  // ignored. The data may be a string or sit one level down under "data" or "result". Data that is
  // not hex, is too short (six digits are three bytes), is not a string or has an unknown selector
  // falls back to the node's message, and to "error" if there is none. A body that is no JSON
  // object is reported as unreadable, with the method's name.
  std::vector<Case> cases{
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":3,"message":"execution reverted","data":"0x)" + paused + R"(0000"}})",
       200, FirewallFailure::refused("Paused")},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":3,"message":"execution reverted","data":")" + paused + R"("}})", 200,
       FirewallFailure::refused("Paused")},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":3,"message":"execution reverted","data":"0xzz"}})", 200,
       FirewallFailure::node("execution reverted")},
      // Development nodes wrap a refused gas estimate's data one level deeper.
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"reverted","data":{"message":"m","data":"0x)" + paused +
           R"("}}})",
       200, FirewallFailure::refused("Paused")},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"VM Exception while processing transaction: revert",)"
       R"("data":{"hash":null,"programCounter":16,"result":"0x)" + paused + R"(","reason":null}}})",
       200, FirewallFailure::refused("Paused")},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"revert","data":{"result":7}}})", 200,
       FirewallFailure::node("revert")},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":3,"message":"execution reverted","data":"0x)" + paused.substr(0, 6) +
           R"("}})",
       200, FirewallFailure::node("execution reverted")},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":3,"message":"execution reverted","data":"0xdeadbeef"}})", 200,
       FirewallFailure::node("execution reverted")},
      {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000}})", 200, FirewallFailure::node("error")},
      {"<html><body>502 Bad Gateway</body></html>", 502, FirewallFailure::node("unreadable reply to getAccountInfo")},
      {"[1,2]", 200, FirewallFailure::node("unreadable reply to getAccountInfo")},
  };
  for (const Case& c : cases) {
    test::FixtureServer server;
    server.reply("/", test::FixtureReply::json(c.reply, c.status));
    FirewallFailure failure = failureOf(FirewallRPC{server.baseURL() + "/", nullptr}, "getAccountInfo");
    EXPECT_EQ(failure, c.expected) << c.reply;
  }
  EXPECT_STREQ(FirewallFailure::refused("Paused").what(), "Refused: Paused");
  EXPECT_STREQ(FirewallFailure::node("error").what(), "The node: error");
  EXPECT_STREQ(FirewallFailure::notLanded("5x").what(), "Not seen in a block: 5x");
  EXPECT_STREQ(FirewallFailure::networkNotAllowed().what(),
               "The vault works only on Sepolia, Base Sepolia, Solana devnet and a local node.");
  // Adding or removing a known error changes this count, so the two must be edited together.
  EXPECT_EQ(FirewallRPC::knownErrors().size(), 27u);
}

TEST(FirewallRPC, TransferFailuresAndOversizedReplies) {
  test::FixtureServer server;
  // The string alone fills the whole allowance, so the JSON around it pushes the reply over the
  // limit.
  server.reply("/", test::FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":")" +
                                             std::string(FirewallRPC::maxReplyBytes, 'a') + R"("})"));
  FirewallFailure tooLarge = failureOf(FirewallRPC{server.baseURL() + "/", nullptr}, "getAccountInfo");
  EXPECT_EQ(tooLarge, FirewallFailure::node(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)));

  std::string closed = server.baseURL();
  {
    // This server lives only inside the block. Once it is destroyed nothing listens on its port,
    // so a connection to the saved address is refused.
    test::FixtureServer gone;
    closed = gone.baseURL();
  }
  // A node URL may carry a key in its path: the failure holds libcurl's words alone.
  FirewallFailure unreachable = failureOf(FirewallRPC{closed + "/v3/k3y0fTheTrader", nullptr}, "getAccountInfo");
  EXPECT_EQ(unreachable, FirewallFailure::node(curl_easy_strerror(CURLE_COULDNT_CONNECT)));
  EXPECT_EQ(std::string(unreachable.what()).find("k3y0f"), std::string::npos);
}

TEST(FirewallRPC, AKeyTheNodeQuotesBackIsRedactedWhereverItIsLogged) {
  // The key is short enough to pass the redaction's rule for long tokens: only knowing the
  // node's address hides it.
  test::FixtureServer server;
  // In this raw string the JSON holds an escaped backslash before the slashes, so the decoded
  // message reads \/v2\/QXSHORTKEY77. The key must be found although the path is not written as in
  // the URL.
  server.reply("/v2/QXSHORTKEY77",
               test::FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"invalid api key: \\/v2\\/QXSHORTKEY77 is not allowed"}})"));
  FirewallFailure failure = failureOf(FirewallRPC{server.baseURL() + "/v2/QXSHORTKEY77", nullptr}, "eth_chainId");
  // The failure itself still carries the key, and only the logged text is cleaned. This check also
  // keeps the next one from passing merely because the key never arrived.
  ASSERT_NE(std::string(failure.what()).find("QXSHORTKEY77"), std::string::npos) << "the node's own words: " << failure.what();
  // Redact::text gets the message and no address, so it relies on the client having been given
  // this URL beforehand.
  const std::string logged = Redact::text(failure.what());
  EXPECT_EQ(logged.find("QXSHORTKEY77"), std::string::npos) << logged;
  // The rest of the message must survive, or the log would no longer say what went wrong.
  EXPECT_NE(logged.find("invalid api key"), std::string::npos) << logged;
}

}  // namespace firewall_rpc_tests
}  // namespace
}  // namespace qx
