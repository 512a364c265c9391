#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/FixtureServer.h"
#include "support/MiniEVM.h"

namespace qx::test {

/// An EVM JSON-RPC node on the fixture server that carries Chainlink feeds: for each proxy
/// it answers phaseId() and latestRoundData(), and it runs the code of an "eth_call" with
/// a state override in a MiniEVM, against the proxies (phaseAggregators) and one aggregator
/// per phase (getRoundData), so the rounds helper itself does the reading. A round that
/// does not exist makes getRoundData revert, or, for feeds set up with `zeroMissing`, answer
/// zeros as newer aggregators do. Its calls can be scripted to fail.
class FakeChainlinkNode {
 public:
  struct Round {
    std::uint32_t time = 0;
    std::int64_t answer = 0;  ///< USD with 8 decimals
  };

  /// On `port` of 127.0.0.1, or on one the system picks when it is 0.
  explicit FakeChainlinkNode(int port = 0);

  /// The fixture server's base and "/rpc".
  std::string url() const;
  FixtureServer& server() { return server_; }

  /// A feed whose proxy is at `proxy`, now in phase `phase`, with no rounds yet.
  void addFeed(const std::string& proxy, std::uint16_t phase, bool zeroMissing = false);
  /// Appends rounds to one phase of a feed (aggregator round ids count from 1).
  void addRounds(const std::string& proxy, std::uint16_t phase, const std::vector<Round>& rounds);
  /// Moves the feed's proxy to another phase.
  void setPhase(const std::string& proxy, std::uint16_t phase);

  /// After `skip` more "eth_call" requests of the given kind ("phase", "latest", "rounds")
  /// are answered, the next `times` get `reply` instead.
  void failNext(const std::string& kind, int times, FixtureReply reply = failure(), int skip = 0);
  /// Every answer of a kind waits `seconds` first.
  void delay(const std::string& kind, double seconds);
  /// The node error a scripted failure sends by default.
  static FixtureReply failure() { return FixtureReply::json(errorBody(-32000, "header not found")); }

  /// The params of every "eth_call" of a kind, in arrival order.
  std::vector<nlohmann::json> calls(const std::string& kind) const;
  std::size_t count(const std::string& kind) const { return calls(kind).size(); }

  static std::string resultBody(const nlohmann::json& result);
  static std::string errorBody(int code, const std::string& message);
  /// "0x" and lower-case hex.
  static std::string hex(const MiniEVM::Bytes& bytes);
  /// The 40-digit address of the aggregator the node gives a feed's phase.
  static std::string aggregatorAddress(const std::string& proxy, std::uint16_t phase);

 private:
  struct Feed {
    std::uint16_t phase = 0;
    bool zeroMissing = false;
    std::map<std::uint16_t, std::vector<Round>> rounds;
  };

  FixtureReply answer(const FixtureRequest& request);
  FixtureReply proxyCall(const std::string& to, const std::string& data);
  FixtureReply helperCall(const nlohmann::json& call, const std::string& code);

  FixtureServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, Feed> feeds_;
  std::map<std::string, std::vector<std::optional<FixtureReply>>> failures_;  // none: answer normally
  std::map<std::string, double> delays_;
  std::vector<std::pair<std::string, nlohmann::json>> calls_;
};

}  // namespace qx::test
