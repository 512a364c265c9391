/*
 * Checks how rounds are read from a Chainlink feed over JSON-RPC: the request bytes, the decoding
 * of answers, the retries and the run of the helper program. Most tests script raw replies on a
 * local HTTP server through ScriptedNode, with word, record and roundsAnswer building answers
 * digit by digit so that broken ones are as easy to make as good ones. The helper test talks to a
 * FakeChainlinkNode that holds feeds and rounds. Waits go to a fake sleeper that records their
 * lengths, so the retry tests compare lists of seconds. Replies must be scripted before the reader
 * makes its call.
 */
#include "Prices/ChainlinkRounds.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Hex.h"
#include "Foundation/Http.h"
#include "support/FakeChainlinkNode.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {

using test::FakeChainlinkNode;
using test::FixtureReply;

// Takes the first of the coin's feeds, which the table test below requires to be on Arbitrum. at
// throws if the key is missing, and front needs a list that is not empty.
const CoinFeed& bitcoinFeed() { return CoinFeed::byCoin().at("coingecko:bitcoin").front(); }

// Builds one 32-byte word as 64 hex digits: 32 zeros, 16 digits for high, 16 for low. High
// therefore starts at bit 64, where a round id carries its phase: word(6, 1234) is 6 x 2^64 +
// 1234.
std::string word(std::uint64_t high, std::uint64_t low) {
  return hexWord(std::uint64_t{0}).substr(0, 32) + hexWord(high).substr(48) + hexWord(low).substr(48);
}

std::string rpcResult(const std::string& result) { return FakeChainlinkNode::resultBody(result); }

/// A node that answers every call with the scripted replies, in order.
struct ScriptedNode {
  test::FixtureServer server;
  test::FakeSleeper sleeper;
  // Each call builds a new reader over the same server and sleeper, so scripted replies and
  // recorded waits carry on from one reader to the next. The default helper text only has to be
  // hex, since the scripted server does not run it; std::nullopt leaves the helper out.
  ChainlinkRounds reader(int tries = 3, std::optional<std::string> helper = std::string("0x6000")) {
    return ChainlinkRounds(EVMNode(server.baseURL() + "/rpc", HttpClient::shared()), bitcoinFeed(), tries, sleeper,
                           std::move(helper));
  }
  // Takes bare result strings and wraps each in a JSON-RPC answer. Node errors and broken bodies
  // cannot be made this way, so tests that need them call server.script directly.
  void answer(std::vector<std::string> results) {
    std::vector<FixtureReply> replies;
    for (auto& result : results) replies.push_back(FixtureReply::json(rpcResult(result)));
    server.script("/rpc", std::move(replies));
  }
};

TEST(CoinFeedTable, SixCoinsReadFromTheirFirstFeedOnArbitrum) {
  const auto& table = CoinFeed::byCoin();
  EXPECT_EQ(table.size(), 6u);
  for (const auto& [key, feeds] : table) {
    // ASSERT rather than EXPECT, because front() on an empty list is undefined.
    ASSERT_FALSE(feeds.empty()) << key;
    EXPECT_EQ(feeds.front().network, Network::arbitrum()) << key;
    // 42 characters are "0x" and the 40 hex digits of a 20-byte address.
    for (const auto& feed : feeds) EXPECT_EQ(feed.proxy.size(), 42u) << key;
  }
  EXPECT_EQ(table.at("coingecko:polygon-ecosystem-token").size(), 3u);
  EXPECT_EQ(bitcoinFeed().proxy, "0x6ce185860a4963106506c203335a2910413708e9");
}

// After the four-byte selector each argument fills a 32-byte word: the address is padded with 24
// zeros, phase 6 and round 1 with 63, and 5000, hex 1388, with 60. One digit too few or too many
// would shift the arguments that follow.
TEST(ChainlinkRoundsCallData, PhaseFromAndCountAsWords) {
  EXPECT_EQ(ChainlinkRounds::callData(bitcoinFeed(), 6, 1, 5000),
            "0x3fcaef1f" + std::string(24, '0') + "6ce185860a4963106506c203335a2910413708e9" + std::string(63, '0') +
                "6" + std::string(63, '0') + "1" + std::string(60, '0') + "1388");
}

TEST(ChainlinkRoundsWords, PhaseAndLatestRoundFromTheFirstWord) {
  struct Case {
    const char* name;
    std::string answer;
    std::optional<std::uint64_t> phase;  // none: Failure
  };
  // A phase must fit 16 bits, so 65,535 is the last one accepted and 65,536 fails instead of
  // wrapping to 0. A second whole word is ignored, while a single extra byte makes the answer
  // unusable.
  const std::vector<Case> cases = {
      {"phase 6", "0x" + word(0, 6), 6},
      {"two words", "0x" + word(0, 7) + word(0, 1), 7},
      {"65,535", "0x" + word(0, 65535), 65535},
      {"65,536", "0x" + word(0, 65536), std::nullopt},
      {"empty", "0x", std::nullopt},
      {"not whole words", "0x" + word(0, 6) + "00", std::nullopt},
      {"not hex", "0x" + std::string(63, '0') + "g", std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptedNode node;
    node.answer({c.answer});
    if (c.phase) {
      EXPECT_EQ(node.reader().phase(), *c.phase) << c.name;
    } else {
      EXPECT_THROW(node.reader().phase(), ChainlinkRounds::Failure) << c.name;
      // An answer of the wrong form is not asked again.
      EXPECT_EQ(node.server.requests().size(), 1u) << c.name;
    }
  }

  ScriptedNode node;
  // The first word is the round id 6 x 2^64 + 1234, and latestRound keeps only its low 64 bits.
  // The 5 in the second word differs on purpose from both parts of the id, so reading the wrong
  // word shows.
  node.answer({"0x" + word(6, 1234) + word(0, 5) + word(0, 0) + word(0, 1) + word(6, 1234)});
  EXPECT_EQ(node.reader().latestRound(), 1234u);
  const auto body = nlohmann::json::parse(node.server.requests().front().body);
  // Only the call object and the block tag are sent: a plain feed call needs no helper code,
  // unlike a batch of rounds.
  EXPECT_EQ(body["params"], nlohmann::json::parse(R"([{"to":"0x6ce185860a4963106506c203335a2910413708e9","data":"0xfeaf968c"},"latest"])"));
}

/// The helper's answer: offset word, length word, then the records.
std::string roundsAnswer(std::uint64_t length, const std::string& records) {
  // The offset 32 points just past the offset word, to the length, which counts bytes and not
  // records. It is passed apart from the records so that the two can disagree.
  return "0x" + word(0, 32) + word(0, length) + records;
}

// Packs 20 bytes: four for the time, eight zeros, eight for the answer. A negative answer is two's
// complement in the last eight bytes while the middle stays zero, so its sign has to be read from
// those last eight.
std::string record(std::uint32_t time, std::int64_t answer) {
  const std::string timeHex = hexWord(std::uint64_t{time}).substr(56);
  const std::string answerHex = hexWord(static_cast<std::uint64_t>(answer)).substr(48);
  return timeHex + std::string(16, '0') + answerHex;
}

TEST(ChainlinkRoundsBatch, RecordsInOrderAndAnswersOfTheWrongForm) {
  ScriptedNode node;
  // 60 bytes are three records of 20. Answers carry eight decimals: 4,200,012,345,678 / 10^8 is
  // 42,000.12345678 and -5,000,000,000 is -50. Negative prices pass through the reader; it is
  // CoinTape's append that drops them.
  node.answer({roundsAnswer(60, record(1'700'000'000, 4'200'012'345'678) + record(1'700'000'060, -5'000'000'000) +
                                    record(1'700'000'120, 1))});
  const auto rounds = node.reader().rounds(6, 10, 3);
  ASSERT_EQ(rounds.size(), 3u);
  EXPECT_EQ(rounds[0], (CoinTape::Sample{1'700'000'000, 42'000.12345678}));
  EXPECT_EQ(rounds[1], (CoinTape::Sample{1'700'000'060, -50}));
  EXPECT_EQ(rounds[2], (CoinTape::Sample{1'700'000'120, 0.00000001}));

  struct Case {
    const char* name;
    std::string answer;
    bool empty;  // otherwise Failure
  };
  // Each case asks for at most three rounds. Length 20 with 12 more bytes just fills up a word and
  // still reads as one record; 30 is no multiple of 20; 40 promises a record that does not follow;
  // 80 is four records, one more than asked.
  const std::vector<Case> cases = {
      {"length 0", roundsAnswer(0, ""), true},
      {"bytes after the records", roundsAnswer(20, record(5, 5) + std::string(24, '0')), false},
      {"length 30", roundsAnswer(30, record(5, 5) + std::string(20, '0')), false},
      {"length 40, one record", roundsAnswer(40, record(5, 5)), false},
      {"shorter than two words", "0x" + word(0, 32), false},
      {"more rounds than asked", roundsAnswer(80, record(1, 1) + record(2, 2) + record(3, 3) + record(4, 4)), false},
      {"not hex", "0xzz", false},
  };
  for (const auto& c : cases) {
    ScriptedNode one;
    one.answer({c.answer});
    // Picked out by name, because its empty flag is false and it would otherwise be expected to
    // fail.
    if (std::string(c.name) == "bytes after the records") {
      EXPECT_EQ(one.reader().rounds(1, 1, 3).size(), 1u) << c.name;
    } else if (c.empty) {
      EXPECT_TRUE(one.reader().rounds(1, 1, 3).empty()) << c.name;
    } else {
      EXPECT_THROW(one.reader().rounds(1, 1, 3), ChainlinkRounds::Failure) << c.name;
    }
  }

  // Without the helper program nothing is asked.
  ScriptedNode bare;
  EXPECT_THROW(bare.reader(3, std::nullopt).rounds(1, 1, 3), ChainlinkRounds::Failure);
  EXPECT_TRUE(bare.server.requests().empty());
}

// The number of tries counts requests, so three tries leave two gaps to wait in, and no wait
// follows the last failure.
TEST(ChainlinkRoundsRetries, FailedCallsWaitTwoThenFourSeconds) {
  const std::string nodeError = FakeChainlinkNode::errorBody(-32000, "header not found");
  const FixtureReply good = FixtureReply::json(rpcResult("0x" + word(0, 6)));
  {
    ScriptedNode node;
    // A node error, then a result that is not text ("unreadable eth_call"), then the answer.
    node.server.script("/rpc", {FixtureReply::json(nodeError), FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":7})"), good});
    EXPECT_EQ(node.reader(3).phase(), 6);
    EXPECT_EQ(node.sleeper.waits(), (std::vector<double>{2, 4}));
    EXPECT_EQ(node.server.requests().size(), 3u);
  }
  {
    ScriptedNode node;
    // One scripted reply serves all three requests, as the count below shows. What is thrown in
    // the end is the node's own error with its message intact.
    node.server.script("/rpc", {FixtureReply::json(nodeError)});
    try {
      node.reader(3).phase();
      ADD_FAILURE() << "no failure";
    } catch (const EVMNode::Failure& failure) {
      EXPECT_EQ(failure.message, "header not found");
    }
    EXPECT_EQ(node.server.requests().size(), 3u);
    EXPECT_EQ(node.sleeper.waits(), (std::vector<double>{2, 4}));
  }
  // Zero tries is treated like one: the request goes out once and its failure is thrown without a
  // wait.
  for (int tries : {0, 1}) {
    ScriptedNode node;
    node.server.script("/rpc", {FixtureReply::json(nodeError)});
    EXPECT_THROW(node.reader(tries).rounds(1, 1, 5), EVMNode::Failure) << tries;
    EXPECT_EQ(node.server.requests().size(), 1u) << tries;
    EXPECT_TRUE(node.sleeper.waits().empty()) << tries;
  }
  {
    // Waits grow to 60 seconds and stay there.
    ScriptedNode node;
    node.server.script("/rpc", {FixtureReply::json(nodeError)});
    EXPECT_THROW(node.reader(8).phase(), EVMNode::Failure);
    // Eight tries leave seven waits. Doubling would make the sixth 64 seconds, which is cut to 60.
    EXPECT_EQ(node.sleeper.waits(), (std::vector<double>{2, 4, 8, 16, 32, 60, 60}));
  }
}

TEST(ChainlinkRoundsRetries, AHostThatCannotBeFoundOrRefusesFailsAtOnceWithoutAWait) {
  // A machine with a way out, whose routes say nothing of the names.
  setNetworkPathProbe([] { return true; });
  // The probe is set through a free function and would outlast this test, so the destructor clears
  // it however the test ends.
  struct Restore {
    ~Restore() { setNetworkPathProbe({}); }
  } restore;
  // An ".invalid" name never resolves: the first answer is final, however many tries.
  test::FakeSleeper sleeper;
  const ChainlinkRounds reader(EVMNode("http://feeds.node.invalid/rpc", HttpClient::shared()), bitcoinFeed(), 3, sleeper,
                               std::string("0x6000"));
  try {
    reader.phase();
    ADD_FAILURE() << "no failure";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure(), TransportFailure::cannotFindHost) << error.what();
  }
  EXPECT_TRUE(sleeper.waits().empty()) << sleeper.waits().size() << " waits";
  // Nor does a port nothing listens on: the host answered, and waiting held the trader's
  // review for six seconds on every coin before it said so.
  ScriptedNode closed;
  // The temporary server is destroyed at the end of this statement, so nothing listens on its port
  // when the reader calls.
  const std::string url = test::FixtureServer().baseURL();  // a port given out and taken back
  const ChainlinkRounds refused(EVMNode(url + "/rpc", HttpClient::shared()), bitcoinFeed(), 3, closed.sleeper,
                                std::string("0x6000"));
  try {
    refused.phase();
    ADD_FAILURE() << "no failure";
  } catch (const TransportError& error) {
    EXPECT_EQ(error.failure(), TransportFailure::cannotConnectToHost) << error.what();
  }
  EXPECT_TRUE(closed.sleeper.waits().empty()) << closed.sleeper.waits().size() << " waits";
  // A node that is there but failing (a 503 page from its gateway) is tried again.
  ScriptedNode busy;
  busy.server.script("/rpc", {FixtureReply::json("<html>503 Service Unavailable</html>", 503),
                              FixtureReply::json(rpcResult("0x" + word(0, 6)))});
  EXPECT_EQ(busy.reader(3).phase(), 6);
  EXPECT_EQ(busy.sleeper.waits(), (std::vector<double>{2}));
}

TEST(ChainlinkRoundsHelper, TheShippedProgramReadsRoundsOnTheNode) {
  const auto& helper = ChainlinkRounds::bundledHelperCode();
  ASSERT_TRUE(helper.has_value()) << "the build puts ChainlinkRounds.bin in the core's bundle";

  FakeChainlinkNode node;
  test::FakeSleeper sleeper;
  const std::string proxy = bitcoinFeed().proxy;
  // Phase 6 is the feed's current one, and phase 5 keeps a single older round. Rounds are numbered
  // from 1 within each phase, in the order listed.
  node.addFeed(proxy, 6);
  node.addRounds(proxy, 5, {{1'600'000'000, 1'000'000'000'000}});
  node.addRounds(proxy, 6, {{1'700'000'000, 4'200'000'000'000}, {1'700'003'600, 4'210'000'000'000},
                            {1'700'007'200, -1}, {1'700'010'800, 4'230'000'000'000}});
  // No helper is passed, so the reader falls back on the bundled code; the request check below
  // compares it.
  const ChainlinkRounds reader(EVMNode(node.url(), HttpClient::shared()), bitcoinFeed(), 3, sleeper);

  EXPECT_EQ(reader.phase(), 6);
  EXPECT_EQ(reader.latestRound(), 4u);
  // Round 4 exists too, but a count of two ends the batch at round 3.
  EXPECT_EQ(reader.rounds(6, 2, 2), (std::vector<CoinTape::Sample>{{1'700'003'600, 42'100}, {1'700'007'200, -0.00000001}}));
  EXPECT_EQ(reader.rounds(6, 3, 5000), (std::vector<CoinTape::Sample>{{1'700'007'200, -0.00000001}, {1'700'010'800, 42'300}}));
  EXPECT_TRUE(reader.rounds(6, 5, 5000).empty());  // not there yet
  EXPECT_EQ(reader.rounds(5, 1, 5000), (std::vector<CoinTape::Sample>{{1'600'000'000, 10'000}}));
  EXPECT_TRUE(reader.rounds(7, 1, 5000).empty());  // a phase without an aggregator
  EXPECT_TRUE(reader.rounds(6, 1, 0).empty());

  // The exact request: the call data, "latest", and the helper's code at its address.
  const auto calls = node.calls("rounds");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front()[0]["to"], "0x00000000000000000000000000000000c0de0001");
  EXPECT_EQ(calls.front()[0]["data"], ChainlinkRounds::callData(bitcoinFeed(), 6, 2, 2));
  EXPECT_EQ(calls.front()[1], "latest");
  // The third parameter of eth_call is a state override: it places the code at that address for
  // this one call, so the helper runs without being deployed.
  EXPECT_EQ(calls.front()[2], (nlohmann::json{{"0x00000000000000000000000000000000c0de0001", {{"code", *helper}}}}));

  // Aggregators that answer zeros for rounds they do not have end the batch the same way.
  FakeChainlinkNode zeros;
  // Round 2 then answers zeros instead of failing, and must not turn up as a sample with time 0
  // and price 0.
  zeros.addFeed(proxy, 2, /*zeroMissing=*/true);
  zeros.addRounds(proxy, 2, {{1'700'000'000, 100'000'000}});
  const ChainlinkRounds zeroReader(EVMNode(zeros.url(), HttpClient::shared()), bitcoinFeed(), 1, sleeper);
  EXPECT_EQ(zeroReader.rounds(2, 1, 5000), (std::vector<CoinTape::Sample>{{1'700'000'000, 1}}));
}

TEST(ChainlinkRoundsHelper, ResourceTextIsTrimmedAndMustBeHex) {
  EXPECT_EQ(ChainlinkRounds::helperCodeOf("  0x6001\n"), "0x6001");
  // In order: nothing, a prefix without digits, no prefix, an odd number of digits, letters
  // outside hex, and a byte that is not ASCII.
  for (const char* bad : {"", "0x", "6001", "0x600", "0x60zz", "\xff"}) {
    EXPECT_FALSE(ChainlinkRounds::helperCodeOf(bad)) << bad;
  }
}

}  // namespace
}  // namespace qx
