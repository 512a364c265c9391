/*
 * Runs SolanaSource against a fake node, or against an HTTP client that throws on each send, and
 * checks what is sent, how long it waits and how each failure is reported. A test queues failures
 * with failNext and sets the answer that follows them, then compares the sleeper's recorded waits
 * with the expected schedule. The number of waits therefore tells how many attempts were made.
 * Copies of a source share one throttle count, which keeps growing from call to call.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Records/SourceError.h"
#include "Solana/SolanaEndpoint.h"
#include "Solana/SolanaSource.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"
#include "support/Thrown.h"

namespace qx {
namespace {

using nlohmann::json;
using test::FakeSleeper;
using test::FakeSolanaNode;
using test::FixtureReply;

// Each call of reader() builds a new source with its own throttle count, while the node and the
// sleeper stay shared. Tests that follow the count over several calls therefore keep one reader,
// or copy it.
struct Node {
  FakeSolanaNode node;
  FakeSleeper sleeper;
  SolanaSource reader() { return SolanaSource(node.url(), std::nullopt, HttpClient::make(), sleeper); }
};

/// A session that fails every request with one transport failure.
class FailingHttp final : public HttpClient {
 public:
  explicit FailingHttp(TransportFailure failure) : failure_(failure) {}
  HttpResponse send(const HttpRequest&, std::stop_token) const override {
    // Counted before the throw, so failed attempts are included. The counter is mutable because
    // send is const in the interface.
    ++sent;
    throw TransportError(failure_);
  }
  mutable int sent = 0;

 private:
  TransportFailure failure_;
};

// Waits of a private endpoint when all eight attempts fail: 0.05 of pacing before the first, then
// seven retry waits that double from 2 and stay at 32. No wait follows the last failure.
const std::vector<double> kFullSchedule{0.05, 2, 4, 8, 16, 32, 32, 32};

TEST(SolanaRequest, ConstructionPicksTheEndpoint) {
  FakeSleeper sleeper;
  for (std::optional<std::string> url :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("not a url"),
        std::optional<std::string>("ftp://node.example/"), std::optional<std::string>("file:///etc/passwd")}) {
    SolanaSource reader(url, std::nullopt, HttpClient::make(), sleeper);
    // An absent URL, and one that is not http or https, falls back to the public endpoint instead
    // of failing.
    EXPECT_TRUE(reader.isPublic()) << url.value_or("(none)");
    EXPECT_EQ(reader.rpcURL(), SolanaEndpoint::publicURL);
    EXPECT_EQ(reader.status(Network::solana()),
              (SourceStatus{true, std::string("the public RPC is limited to ~1 tx/sec; a private RPC URL is much faster.")}));
  }
  SolanaSource own(std::string("https://mainnet.helius-rpc.com/?api-key=SECRET"), std::nullopt, HttpClient::make(), sleeper);
  EXPECT_FALSE(own.isPublic());
  EXPECT_EQ(own.host(), "mainnet.helius-rpc.com");
  EXPECT_EQ(own.status(Network::solana()), (SourceStatus{true, std::nullopt}));
  // Copies share one throttle counter.
  SolanaSource copy = own;
  // Only the starting value is checked here; ThrottledRepliesAreRetriedAndCounted reads a count
  // from one copy that was built up through the other.
  EXPECT_EQ(copy.throttled(), 0);
}

TEST(SolanaRequest, BodyHeadersAndPacing) {
  Node n;
  // The node answers in lamports and the reader returns SOL: 1500000000 / 1e9 = 1.5.
  n.node.setResult("getBalance", {{"context", {{"slot", 1}}}, {"value", 1500000000}});
  EXPECT_DOUBLE_EQ(n.reader().balance("Addr"), 1.5);
  auto requests = n.node.server().requests("/rpc");
  ASSERT_EQ(requests.size(), 1u);
  json body = json::parse(requests[0].body);
  EXPECT_EQ(body, (json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "getBalance"}, {"params", {"Addr"}}}));
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "Vornacle/0.1");
  EXPECT_EQ(n.sleeper.waits(), std::vector<double>{0.05});

  FakeSleeper slow;
  // An unknown host is not retried, so the pacing wait is the only one recorded: 0.35 for the
  // public endpoint against 0.05 for a private one. The failing client also keeps the test from
  // calling the real public node.
  SolanaSource publicReader(std::nullopt, std::nullopt, std::make_shared<FailingHttp>(TransportFailure::cannotFindHost), slow);
  EXPECT_THROW(publicReader.balance("Addr"), SourceError);
  EXPECT_EQ(slow.waits(), std::vector<double>{0.35});
}

TEST(SolanaRequest, ThrottledRepliesAreRetriedAndCounted) {
  Node n;
  // Eight failures use up all eight attempts; with seven, the last attempt would get through to
  // the node's normal answer.
  n.node.failNext("getBalance", FixtureReply::json("{}", 429), 8);
  auto reader = n.reader();
  SolanaSource copy = reader;
  auto error = sourceErrorOf([&] { reader.balance("A"); });
  EXPECT_EQ(error.kind(), SourceError::Case::limited);
  EXPECT_STREQ(error.what(), "Solana: rate limit exhausted all retries for getBalance");
  EXPECT_EQ(n.sleeper.waits(), kFullSchedule);
  // The calls went through reader, so this shows that the copy sees the same counter.
  EXPECT_EQ(copy.throttled(), 8);

  // Server errors are retried the same way but are not throttling.
  n.sleeper.clear();
  n.node.failNext("getBalance", FixtureReply::json("{}", 503), 8);
  EXPECT_EQ(sourceErrorOf([&] { reader.balance("A"); }).kind(), SourceError::Case::limited);
  EXPECT_EQ(n.sleeper.waits(), kFullSchedule);
  // Still 8 from the first round: the 503 replies followed the same waits but added nothing.
  EXPECT_EQ(reader.throttled(), 8);

  // A throttled reply followed by an answer succeeds after one wait.
  n.sleeper.clear();
  n.node.failNext("getBalance", FixtureReply::json("{}", 429));
  n.node.setResult("getBalance", {{"value", 0}});
  EXPECT_EQ(reader.balance("A"), 0);
  EXPECT_EQ(n.sleeper.waits(), (std::vector<double>{0.05, 2}));
  // The count is never reset between calls: 8 from the first round plus this one.
  EXPECT_EQ(reader.throttled(), 9);
}

TEST(SolanaRequest, RefusedKeysFailAtOnce) {
  Node n;
  n.node.failNext("getBalance", FixtureReply::json("forbidden", 403));
  auto reader = n.reader();
  auto error = sourceErrorOf([&] { reader.balance("A"); });
  EXPECT_EQ(error.kind(), SourceError::Case::keyRefused);
  EXPECT_EQ(error.detail(), "RPC endpoint rejected the request (status 403)");
  // Only the pacing wait: a refused key would be refused again, so there is no retry.
  EXPECT_EQ(n.sleeper.waits(), std::vector<double>{0.05});

  // A refusal can also arrive as a JSON-RPC error body instead of an HTTP status, and must end as
  // the same kind of error.
  n.node.failNext("getBalance", FixtureReply::json(FakeSolanaNode::errorBody(-32052, "Invalid API key provided %s %n")));
  error = sourceErrorOf([&] { reader.balance("A"); });
  EXPECT_EQ(error.kind(), SourceError::Case::keyRefused);
  EXPECT_EQ(error.detail(), "Invalid API key provided %s %n");  // server text, never a format
}

TEST(SolanaRequest, NodeTextsNeverCarryTheNodeAddress) {
  Node n;
  const std::string privateURL = "https://solana-mainnet.example-rpc.com/v2/0123456789abcdefSECRET";
  // The key sits in the path of this address. Everything after the host is replaced by an
  // ellipsis, and since the address is not the one the reader was built with, the cut has to work
  // on addresses found in the text itself.
  n.node.failNext("getBalance", FixtureReply::json(FakeSolanaNode::errorBody(-32602, "plan exceeded for " + privateURL)));
  const auto error = sourceErrorOf([&] { n.reader().balance("A"); });
  EXPECT_EQ(error.detail(), "plan exceeded for https://solana-mainnet.example-rpc.com/…");
  EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos);
}

TEST(SolanaRequest, NodeErrorsAreSortedByCodeAndText) {
  struct Case {
    int code;
    std::string message;
    bool retried;
    int counted;
  };
  // The code alone does not decide: -32005 stands for a node that lags behind, which is retried
  // but not counted, and for throttling, which is both. Under -32000 the text decides, and the
  // capitals in "Too Many Requests" must not matter.
  const std::vector<Case> cases{
      {-32005, "Node is behind by 120 slots", true, 0},
      {-32005, "Too many requests for a specific RPC call", true, 1},
      {-32429, "rate limited", true, 1},
      {-32000, "Request Timed Out", true, 1},
      {-32000, "Too Many Requests", true, 1},
      {-32602, "Invalid param: WrongSize", false, 0},
  };
  for (const auto& c : cases) {
    // A fresh node for each row, so that the waits and the throttle count start from nothing.
    Node n;
    n.node.failNext("getBalance", FixtureReply::json(FakeSolanaNode::errorBody(c.code, c.message)));
    n.node.setResult("getBalance", {{"value", 1e9}});
    auto reader = n.reader();
    if (c.retried) {
      EXPECT_EQ(reader.balance("A"), 1) << c.message;
      // One failure and one answer: the pacing wait, then the first retry wait.
      EXPECT_EQ(n.sleeper.waits(), (std::vector<double>{0.05, 2})) << c.message;
    } else {
      auto error = sourceErrorOf([&] { reader.balance("A"); });
      EXPECT_EQ(error.kind(), SourceError::Case::api);
      EXPECT_EQ(error.detail(), c.message);
    }
    EXPECT_EQ(reader.throttled(), c.counted) << c.message;
  }
  // An error without a message names its code.
  Node n;
  n.node.failNext("getBalance", FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601}})"));
  // The detail falls back to the code, so the user never gets an empty error text.
  EXPECT_EQ(sourceErrorOf([&] { n.reader().balance("A"); }).detail(), "error -32601");
}

TEST(SolanaRequest, VersionIsRaisedWhenTheNodeAsksForIt) {
  Node n;
  const std::string asks2 =
      "Transaction version (0) is not supported by the requesting client. Please try the request again with the "
      "following configuration parameter: \"maxSupportedTransactionVersion\": 2";
  n.node.failNext("getTransaction", FixtureReply::json(FakeSolanaNode::errorBody(-32015, asks2)));
  n.node.setTransaction("S", {{"slot", 1}});
  auto reader = n.reader();
  // Passed to post by reference: it is sent as maxSupportedTransactionVersion and raised when the
  // node asks for more, so later calls with the same variable start at the higher version.
  int version = 1;
  // The configuration given here holds no version; post adds it, as the recorded calls below show.
  auto result = reader.post("getTransaction", json::array({"S", {{"encoding", "jsonParsed"}}}), Network::solana(), version);
  ASSERT_TRUE(result);
  EXPECT_EQ(version, 2);
  auto calls = n.node.calls("getTransaction");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0][1]["maxSupportedTransactionVersion"], 1);
  EXPECT_EQ(calls[1][1]["maxSupportedTransactionVersion"], 2);
  EXPECT_EQ(n.sleeper.waits(), (std::vector<double>{0.05, 2}));

  // A version that is not higher is the node's error.
  n.node.failNext("getTransaction",
                  FixtureReply::json(FakeSolanaNode::errorBody(-32015, "maxSupportedTransactionVersion: 0 wanted")));
  // The version is 2 by now and the node names 0. Raising it can't help, so the node's error is
  // thrown instead of asking again.
  auto error = sourceErrorOf([&] { reader.post("getTransaction", json::array({"S", json::object()}), Network::solana(), version); });
  EXPECT_EQ(error.kind(), SourceError::Case::api);
  EXPECT_EQ(error.detail(), "maxSupportedTransactionVersion: 0 wanted");
  EXPECT_EQ(version, 2);
}

TEST(SolanaRequest, RepliesWithoutAResult) {
  Node n;
  auto reader = n.reader();
  int version = 1;
  n.node.setResult("getHealth", nullptr);
  n.node.override("getSlot", [](const json&) { return FixtureReply::json(R"({"jsonrpc":"2.0","id":1})"); });
  // A result that is present but null comes back as a JSON null, while a reply with no result
  // field at all gives an empty optional. Callers can tell the two apart.
  EXPECT_EQ(reader.post("getHealth", json::array(), Network::solana(), version), json(nullptr));
  EXPECT_FALSE(reader.post("getSlot", json::array(), Network::solana(), version));

  n.node.override("getEpochInfo", [](const json&) { return FixtureReply::json("<html>busy</html>"); });
  auto error = sourceErrorOf([&] { reader.post("getEpochInfo", json::array(), Network::solana(), version); });
  EXPECT_EQ(error.kind(), SourceError::Case::unreadableReply);
  EXPECT_EQ(error.detail(), "can't read the response to getEpochInfo");

  // Null results: absent transaction, unreadable listing, no movement.
  n.node.setTransaction("S", nullptr);
  // A null transaction means the node does not have it, so it is reported as absent and not as an
  // error.
  EXPECT_FALSE(reader.transaction("S"));
  EXPECT_FALSE(reader.fetchMovement("S", 1, "W", Network::solana()).movement);
  // A null listing is an error, because an empty list would look like the end of the wallet's
  // history.
  n.node.override("getSignaturesForAddress", [](const json&) { return FixtureReply::json(FakeSolanaNode::resultBody(nullptr)); });
  EXPECT_EQ(sourceErrorOf([&] { reader.signatures("W", std::nullopt, std::nullopt, 10); }).detail(),
            "can't read the response to getSignaturesForAddress");

  // A reply that does not decode becomes a placeholder that keeps it from being fetched again.
  n.node.setTransaction("T", {{"meta", "broken"}});
  // A movement is still returned here, unlike for the null reply above: the transaction exists but
  // its "meta" is text where an object is expected.
  auto placeholder = reader.fetchMovement("T", 1, "W", Network::solana());
  ASSERT_TRUE(placeholder.movement);
  EXPECT_EQ(placeholder.movement->txID, "T");
  EXPECT_TRUE(placeholder.movement->deltas.empty());
  // Far below any real block time, such as 1700000000, so a placeholder sorts before all real
  // movements.
  EXPECT_LT(placeholder.movement->time, -6e10);
}

TEST(SolanaRequest, TransportFailures) {
  FakeSleeper sleeper;
  // No such host: at once, naming only the host of a URL that holds a key.
  auto noHost = std::make_shared<FailingHttp>(TransportFailure::cannotFindHost);
  // Secrets sit in the user part, the path and the query, so the error may carry no more of the
  // URL than its host.
  SolanaSource keyed(std::string("https://user:pw@rpc.example.com:8899/SECRETKEY?api-key=SECRET"), std::nullopt, noHost, sleeper);
  auto error = sourceErrorOf([&] { keyed.balance("A"); });
  EXPECT_EQ(error.kind(), SourceError::Case::unreachable);
  EXPECT_EQ(noHost->sent, 1);
  EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos);
  EXPECT_EQ(std::string(error.what()).find("pw"), std::string::npos);
  // rfind with position 0 matches only at the start of the text, which makes this a "starts with"
  // test.
  EXPECT_EQ(error.detail().rfind("can't connect to rpc.example.com: ", 0), 0u) << error.detail();

  // Time-outs are retried, then reported as no response.
  sleeper.clear();
  auto slow = std::make_shared<FailingHttp>(TransportFailure::timedOut);
  SolanaSource timing(std::string("https://rpc.example.com"), std::nullopt, slow, sleeper);
  error = sourceErrorOf([&] { timing.balance("A"); });
  EXPECT_EQ(error.kind(), SourceError::Case::unreachable);
  EXPECT_EQ(error.detail().rfind("no response to getBalance after retries: ", 0), 0u) << error.detail();
  EXPECT_EQ(slow->sent, 8);
  EXPECT_EQ(sleeper.waits(), kFullSchedule);

  // Offline: the transport error itself, so callers sort it as offline; a computer without
  // a network fails at the first attempt, a dropped connection only after the retries.
  for (const auto& [failure, sends] : {std::pair{TransportFailure::notConnectedToInternet, 1},
                                       std::pair{TransportFailure::networkConnectionLost, 8}}) {
    // Names the failure in the output, since both rounds run the same checks.
    SCOPED_TRACE(toText(failure));
    sleeper.clear();
    auto offline = std::make_shared<FailingHttp>(failure);
    SolanaSource cut(std::string("https://rpc.example.com"), std::nullopt, offline, sleeper);
    try {
      cut.balance("A");
      // Reached only if the call returns normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const TransportError& transport) {
      EXPECT_EQ(transport.failure(), failure);
      EXPECT_EQ(SourceError::cause(transport), SourceError::Cause::offline);
    }
    EXPECT_EQ(offline->sent, sends);
    // The pacing before the first attempt, then a wait before each retry.
    const std::vector<double> pacedOnly(kFullSchedule.begin(), kFullSchedule.begin() + 1);
    EXPECT_EQ(sleeper.waits(), sends == 1 ? pacedOnly : kFullSchedule);
  }

  // A stop during a wait ends the call as cancelled.
  std::stop_source stop;
  // The stop is already requested when the call begins. The client behind this source only ever
  // throws timedOut, so cancelled can come from nothing but the token.
  stop.request_stop();
  try {
    timing.balance("A", stop.get_token());
    ADD_FAILURE() << "no failure";
  } catch (const TransportError& transport) {
    EXPECT_EQ(transport.failure(), TransportFailure::cancelled);
  }
}

TEST(SolanaRequest, ReadOperationsDecodeLeniently) {
  Node n;
  auto reader = n.reader();
  // Four entries go in and three come out. The third has no signature and is dropped; the fourth
  // keeps its signature, while its text time and fractional slot become empty values.
  n.node.setSignatures("W", {FakeSolanaNode::entry("a", 1700000000), FakeSolanaNode::entry("b", std::nullopt, true),
                             json{{"blockTime", 5}}, json{{"signature", "c"}, {"blockTime", "x"}, {"slot", 1.5}}});
  auto list = reader.signatures("W", std::string("z"), std::nullopt, 10);
  EXPECT_TRUE(list.empty());  // nothing before an unknown cursor
  list = reader.signatures("W", std::nullopt, std::nullopt, 10);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (SolanaSource::Signature{"a", 1700000000.0, false, 250000000}));
  EXPECT_TRUE(list[1].failed);
  EXPECT_EQ(list[2], (SolanaSource::Signature{"c", std::nullopt, false, std::nullopt}));
  // Absent cursors are left out of the configuration, not sent as null.
  EXPECT_EQ(n.node.calls("getSignaturesForAddress").back()[1], (json{{"limit", 10}}));
  reader.signatures("W", std::string("a"), std::string("c"), 5);
  EXPECT_EQ(n.node.calls("getSignaturesForAddress").back()[1], (json{{"limit", 5}, {"before", "a"}, {"until", "c"}}));

  // The second account has no token amount and is skipped, so it can't pass for an account with a
  // zero balance. For the first, 2039280 lamports become 0.00203928 SOL.
  n.node.setTokenAccounts("W", std::string(SolanaSource::tokenProgram),
                          {{{"pubkey", "ACC"},
                            {"account", {{"lamports", 2039280}, {"data", {{"parsed", {{"info", {{"mint", "M"}, {"tokenAmount", {{"uiAmountString", "12.5"}}}}}}}}}}}},
                           {{"pubkey", "NOAMOUNT"}, {"account", {{"data", {{"parsed", {{"info", {{"mint", "M"}}}}}}}}}}});
  auto accounts = reader.tokenAccounts("W", SolanaSource::tokenProgram);
  EXPECT_EQ(accounts, (std::vector<SolanaSource::TokenAccount>{{"ACC", "M", 12.5, 0.00203928}}));
  EXPECT_EQ(n.node.calls("getTokenAccountsByOwner").back(),
            (json{"W", {{"programId", SolanaSource::tokenProgram}}, {{"encoding", "jsonParsed"}}}));

  n.node.setResult("getTokenSupply", {{"value", {{"uiAmountString", "999999999.5"}}}});
  EXPECT_EQ(reader.tokenSupply("M"), 999999999.5);
  n.node.setResult("getTokenSupply", {{"value", {{"uiAmountString", "lots"}}}});
  // An amount that is not a number gives no supply instead of 0.
  EXPECT_FALSE(reader.tokenSupply("M"));

  // The data field is a pair of text and encoding; "AQID" is base64 for the bytes 1, 2 and 3.
  n.node.setResult("getAccountInfo", {{"value", {{"owner", "OWNER"}, {"data", {"AQID", "base64"}}}}});
  EXPECT_EQ(reader.accountInfo("X"), (SolanaSource::AccountInfo{"OWNER", {1, 2, 3}}));
  n.node.setResult("getAccountInfo", {{"value", nullptr}});
  EXPECT_FALSE(reader.accountInfo("X"));

  n.node.setResult("getBalance", {{"value", "many"}});
  // A balance has no empty value to return, so a value of the wrong type is an error here and is
  // not read as 0.
  EXPECT_EQ(sourceErrorOf([&] { reader.balance("X"); }).detail(), "can't read the response to getBalance");
}

}  // namespace
}  // namespace qx
