/*
 * Runs SolanaAccounts against a local HTTP server that plays a JSON-RPC node, and checks both the
 * requests it sends and what it makes of the answers. A test first sets the reply for /rpc, then
 * calls the reader, then looks at the recorded request bodies. Requests pile up within a test, so
 * clearRequests has to come before a part that counts them anew. Read failures arrive as
 * EVMNode::Failure and are compared by message.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Solana/SolanaSource.h"
#include "Sources/EVMNode.h"
#include "support/Fakes.h"
#include "Solana/SolanaAccounts.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {

using nlohmann::json;
using test::FixtureReply;
using test::FixtureRequest;
using test::FixtureServer;

// The numbers make every address distinct, so a test can tell from a returned entry which place it
// was asked in.
std::vector<std::string> addresses(std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back("Acct" + std::to_string(i));
  return out;
}

// A node that answers getMultipleAccounts with one parsed state per address, or refuses
// batches larger than `largest`.
FixtureReply accountsReply(const FixtureRequest& request, std::size_t largest) {
  const auto body = json::parse(request.body);
  const auto& asked = body["params"][0];
  // The refusal is a well-formed reply with an error member, so its message can reach the caller,
  // unlike a body that cannot be read.
  if (asked.size() > largest) return FixtureReply::json(R"({"error":{"code":-32600,"message":"batch too large"}})");
  json value = json::array();
  for (const auto& address : asked) {
    if (address == "Missing") {
      // The null holds the place of the unknown account, which keeps the reply as long as the list
      // that was asked.
      value.push_back(nullptr);
    } else {
      value.push_back({{"owner", "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"}, {"address", address}});
    }
  }
  return FixtureReply::json(json({{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"value", value}}}}).dump());
}

class SolanaAccountsTest : public ::testing::Test {
 protected:
  // Must be declared before the reader: members are built in this order, and the reader's address
  // comes from the running server.
  FixtureServer server;
  SolanaAccounts reader{server.baseURL() + "/rpc", HttpClient::make()};

  // Gives the number of addresses in each recorded request, in order, which shows how a list was
  // split. It fits only requests whose first parameter is an array.
  std::vector<std::size_t> askedSizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& request : server.requests("/rpc")) sizes.push_back(json::parse(request.body)["params"][0].size());
    return sizes;
  }

  // Turns a failure into its message so that it can be compared in one line. Only EVMNode::Failure
  // is caught; another exception type escapes and fails the test, and an action that does not
  // throw gives a text that no expectation uses.
  template <class F>
  std::string failureOf(F&& action) {
    try {
      action();
    } catch (const EVMNode::Failure& failure) {
      return failure.message;
    }
    return "<no failure>";
  }
};

TEST_F(SolanaAccountsTest, QuickReturnsResultOrNothing) {
  server.reply("/rpc", FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":null})"));
  const auto nullResult = reader.quick("getHealth", json::array(), 5);
  // A result of null is still an answer, so the optional is filled and holds a JSON null. The
  // second reply below has no result member, and there the optional is empty.
  ASSERT_TRUE(nullResult);
  EXPECT_TRUE(nullResult->is_null());
  const auto request = server.requests("/rpc").back();
  // Both sides are parsed first, so the order of the keys in the body does not matter.
  EXPECT_EQ(json::parse(request.body), json::parse(R"({"jsonrpc":"2.0","id":1,"method":"getHealth","params":[]})"));
  EXPECT_EQ(request.headers.at("user-agent"), "Vornacle/0.1");

  server.reply("/rpc", FixtureReply::json(R"({"jsonrpc":"2.0","id":1})"));
  EXPECT_FALSE(reader.quick("getHealth", json::array(), 5));
  // With no result, each read fails with its own text.
  EXPECT_EQ(failureOf([&] { reader.largestAccounts("Mint", 5); }), "unreadable getTokenLargestAccounts");
  EXPECT_EQ(failureOf([&] { reader.parsedAccounts({"A"}, 5); }), "unreadable getMultipleAccounts");
  EXPECT_EQ(failureOf([&] { reader.simulate("AQID", {}, 5); }), "unreadable simulateTransaction");

  // A throttled node with an HTML body fails at once; nothing is retried.
  server.reply("/rpc", {429, "<html>slow down</html>", "text/html", {}, 0});
  // The earlier calls are still on record; without this the count of one below would include them.
  server.clearRequests();
  EXPECT_EQ(failureOf([&] { reader.quick("getSlot", json::array(), 5); }), "unreadable reply to getSlot");
  EXPECT_EQ(server.requests("/rpc").size(), 1u);
}

TEST_F(SolanaAccountsTest, LargestAccountsSkipsEntriesWithoutAmountText) {
  // Only HolderA and HolderE survive. The others have no amount text, a leading space, text that
  // is no number, or an address that is not text. HolderB shows that the numeric uiAmount is not
  // used in its place.
  server.reply("/rpc", FixtureReply::json(R"({"result":{"context":{"slot":1},"value":[
      {"address":"HolderA","amount":"1500000","decimals":6,"uiAmount":1.5,"uiAmountString":"1.5"},
      {"address":"HolderB","uiAmount":2.0},
      {"address":"HolderC","uiAmountString":" 3"},
      {"address":"HolderD","uiAmountString":"abc"},
      {"address":7,"uiAmountString":"1"},
      {"address":"HolderE","uiAmountString":"0.000001"}]}})"));
  EXPECT_EQ(reader.largestAccounts("Mint", 5),
            (std::vector<SolanaAccounts::Holder>{{"HolderA", 1.5}, {"HolderE", 0.000001}}));
  EXPECT_EQ(json::parse(server.requests("/rpc").back().body)["params"], json::parse(R"(["Mint"])"));

  // An empty list is a valid answer, but a list entry that is no object makes the whole reply
  // unreadable instead of being skipped.
  server.reply("/rpc", FixtureReply::json(R"({"result":{"value":[]}})"));
  EXPECT_TRUE(reader.largestAccounts("Mint", 5).empty());
  server.reply("/rpc", FixtureReply::json(R"({"result":{"value":[1]}})"));
  EXPECT_EQ(failureOf([&] { reader.largestAccounts("Mint", 5); }), "unreadable getTokenLargestAccounts");
}

TEST_F(SolanaAccountsTest, ParsedAccountsBatchesAndFallsBackToChunks) {
  // This node would accept all 150 addresses below, so the limit of 100 comes from the reader
  // itself.
  server.handle("/rpc", [](const FixtureRequest& r) { return accountsReply(r, 1000); });
  EXPECT_TRUE(reader.parsedAccounts({}, 5).empty());
  EXPECT_TRUE(server.requests("/rpc").empty());

  // The addresses past the first hundred are not asked for in a second request. A caller with more
  // has to split the list.
  const auto hundred = reader.parsedAccounts(addresses(150), 5);
  EXPECT_EQ(hundred.size(), 100u);
  EXPECT_EQ(askedSizes(), std::vector<std::size_t>{100});
  EXPECT_EQ(json::parse(server.requests("/rpc").back().body)["params"][1], json::parse(R"({"encoding":"jsonParsed"})"));

  // A missing account keeps its place as an empty entry.
  server.clearRequests();
  const auto states = reader.parsedAccounts({"A", "Missing", "B"}, 5);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ((*states[0])["address"], "A");
  EXPECT_FALSE(states[1]);
  EXPECT_EQ((*states[2])["address"], "B");

  // A node that refuses large batches: 25 addresses go again as 10, 10 and 5.
  server.handle("/rpc", [](const FixtureRequest& r) { return accountsReply(r, 10); });
  server.clearRequests();
  const auto chunked = reader.parsedAccounts(addresses(25), 5);
  ASSERT_EQ(chunked.size(), 25u);
  // The last address at the last place shows that the chunks were joined in the order asked.
  EXPECT_EQ((*chunked[24])["address"], "Acct24");
  EXPECT_EQ(askedSizes(), (std::vector<std::size_t>{25, 10, 10, 5}));

  // Eight addresses are one chunk already: the failure passes on without a second try.
  server.handle("/rpc", [](const FixtureRequest& r) { return accountsReply(r, 5); });
  server.clearRequests();
  EXPECT_EQ(failureOf([&] { reader.parsedAccounts(addresses(8), 5); }), "batch too large");
  EXPECT_EQ(askedSizes(), std::vector<std::size_t>{8});
}

TEST_F(SolanaAccountsTest, ParsedAccountsRefusesAShortReply) {
  // Entries carry meaning by position only, so one entry for two addresses cannot be assigned and
  // the read fails.
  server.reply("/rpc", FixtureReply::json(R"({"result":{"value":[null]}})"));
  EXPECT_EQ(failureOf([&] { reader.parsedAccounts({"A", "B"}, 5); }), "unreadable getMultipleAccounts");
}

TEST_F(SolanaAccountsTest, SimulateAsksForAtMost64Accounts) {
  server.reply("/rpc", FixtureReply::json(R"({"result":{"value":{"err":null,"logs":[],"accounts":[{"lamports":5},null]}}})"));
  // Seventy addresses are cut to 64 in the request. The reply here has just two entries and is
  // still accepted, so unlike parsedAccounts this read does not insist on one entry per address.
  const auto simulation = reader.simulate("AQID", addresses(70), 5);
  EXPECT_FALSE(simulation.failed);
  ASSERT_EQ(simulation.accounts.size(), 2u);
  EXPECT_EQ((*simulation.accounts[0])["lamports"], 5);
  EXPECT_FALSE(simulation.accounts[1]);

  const auto body = json::parse(server.requests("/rpc").back().body);
  EXPECT_EQ(body["method"], "simulateTransaction");
  EXPECT_EQ(body["params"][0], "AQID");
  const auto& config = body["params"][1];
  EXPECT_EQ(config["encoding"], "base64");
  EXPECT_EQ(config["sigVerify"], false);
  // The node puts in a current blockhash, which invalidates existing signatures, so signature
  // checking has to be off with it.
  EXPECT_EQ(config["replaceRecentBlockhash"], true);
  EXPECT_EQ(config["commitment"], "processed");
  EXPECT_EQ(config["accounts"]["encoding"], "jsonParsed");
  EXPECT_EQ(config["accounts"]["addresses"].size(), 64u);

  // Solana reports an error as an object or as plain text, and both must count as failed. The
  // reply has no accounts member, which gives an empty list.
  for (const char* err : {R"({"InstructionError":[0,{"Custom":6001}]})", R"("AccountNotFound")"}) {
    server.reply("/rpc", FixtureReply::json(std::string(R"({"result":{"value":{"err":)") + err + "}}}"));
    const auto failed = reader.simulate("AQID", {}, 5);
    EXPECT_TRUE(failed.failed) << err;
    EXPECT_TRUE(failed.accounts.empty());
  }
  // A transaction that fails in simulation is a result; a reply without a simulation is a failure
  // of the read.
  server.reply("/rpc", FixtureReply::json(R"({"result":{"value":null}})"));
  EXPECT_EQ(failureOf([&] { reader.simulate("AQID", {}, 5); }), "unreadable simulateTransaction");
}

TEST_F(SolanaAccountsTest, ReadsThroughASolanaReadersNode) {
  // Records waits instead of sleeping, so the test can show that reads made through the source's
  // node are not held back by it.
  test::FakeSleeper sleeper;
  const SolanaSource source(server.baseURL() + "/rpc", std::nullopt, HttpClient::make(), sleeper);
  server.reply("/rpc", FixtureReply::json(R"({"result":{"value":[{"address":"H","uiAmountString":"2"}]}})"));
  EXPECT_EQ(SolanaAccounts(source).largestAccounts("Mint", 5), (std::vector<SolanaAccounts::Holder>{{"H", 2}}));
  EXPECT_TRUE(sleeper.waits().empty());  // no pacing
  EXPECT_EQ(source.throttled(), 0);
}

}  // namespace
}  // namespace qx
