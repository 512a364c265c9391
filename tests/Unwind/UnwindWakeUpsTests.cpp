#include "Unwind/UnwindWakeUps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>

#include "Foundation/Base64.h"
#include "VaultEVM/EVMVaultNode.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"
#include "support/WebSocketFixture.h"

namespace qx {
namespace {
namespace unwind_wakeups_tests {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

SolanaKey filledKey(std::uint8_t fill) {
  std::array<std::uint8_t, 32> bytes{};
  bytes.fill(fill);
  return SolanaKey::fromBytes(bytes);
}

/// Advances the clock by each pause and ends the run after `pauses` of them.
class CountingSleeper final : public Sleeper {
 public:
  CountingSleeper(test::FakeClock& clock, int pauses) : clock_(clock), left_(pauses) {}
  bool sleep(double seconds, std::stop_token stop) const override {
    std::lock_guard lock(mutex_);
    pauses_.push_back(seconds);
    clock_.advance(seconds);
    return !stop.stop_requested() && --left_ > 0;
  }
  std::vector<double> pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

 private:
  test::FakeClock& clock_;
  mutable std::mutex mutex_;
  mutable int left_;
  mutable std::vector<double> pauses_;
};

TEST(UnwindWakeUpStream, SignalsCollapseWhileTheLoopIsBusy) {
  UnwindWakeUpStream stream;
  for (int i = 0; i < 5; ++i) stream.send();
  std::stop_source stop;
  EXPECT_TRUE(stream.wait(stop.get_token()));
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
  });
  EXPECT_FALSE(stream.wait(stop.get_token()));  // nothing was left waiting
  later.join();
  stream.send();
  stream.finish();
  EXPECT_FALSE(stream.wait({}));
}

/// The times at which the poll woke the loop, for node answers given per poll.
std::vector<Date> evmWakes(const std::vector<std::optional<std::string>>& answers, int polls, bool lowPower = false,
                           std::vector<double>* pauses = nullptr) {
  test::EVMVaultNode node;
  std::atomic<int> poll{0};
  node.on("eth_blockNumber", [&](const json&) {
    int n = std::min<int>(poll++, static_cast<int>(answers.size()) - 1);
    return answers[n] ? test::EVMVaultNode::result(*answers[n]) : test::EVMVaultNode::error("down");
  });
  test::FakeClock clock(1000);
  CountingSleeper sleeper(clock, polls);
  UnwindWakeUps::Options options;
  options.clock = &clock;
  options.sleeper = &sleeper;
  options.lowPower = [lowPower] { return lowPower; };
  std::vector<Date> wakes;
  UnwindWakeUps::pollBlocks(FirewallRPC{node.url(), nullptr}, 10, [&] { wakes.push_back(clock.now() - 1000); }, options,
                            {});
  if (pauses) *pauses = sleeper.pauses();
  return wakes;
}

TEST(UnwindWakeUps, EVMWakesOnNewBlocksFailuresAndTheHeartbeat) {
  // Polls one second apart: a new block wakes, the same one only after ten seconds.
  EXPECT_EQ(evmWakes({"0x10", "0x10", "0x11"}, 3), (std::vector<Date>{0, 2}));
  EXPECT_EQ(evmWakes({"0x10"}, 13), (std::vector<Date>{0, 10}));
  // The first failure after an answer wakes at once, then every ten seconds.
  EXPECT_EQ(evmWakes({"0x10", std::nullopt}, 23), (std::vector<Date>{0, 1, 11, 21}));
  std::vector<double> pauses;
  evmWakes({"0x10"}, 2, true, &pauses);
  EXPECT_EQ(pauses, (std::vector<double>{3, 3}));
}

TEST(UnwindWakeUps, SocketAddressOfANode) {
  auto socketOf = [](const std::string& rpc) { return VaultNetwork{VaultNetwork::solanaDevnet(), rpc}.socketURL(); };
  EXPECT_EQ(socketOf("https://node.example/v1?key=k"), "wss://node.example/v1?key=k");
  EXPECT_EQ(socketOf("https://node.example:8899/"), "wss://node.example:8900/");
  EXPECT_EQ(socketOf("http://127.0.0.1:8899"), "ws://127.0.0.1:8900/");
  // A secure socket address stays secure.
  EXPECT_EQ(socketOf("wss://node.example/"), "wss://node.example/");
  EXPECT_EQ(socketOf("not a url"), std::nullopt);
  EXPECT_EQ(socketOf("http://127.0.0.1:65535/"), std::nullopt);
}

TEST(WebSocket, TheTLSPeerAndItsHostAreChecked) {
  test::WebSocketFixture trusted({.tls = true, .certificateName = "IP:127.0.0.1"});
  trusted.script({"hello"}, false);
  {
    auto socket = WebSocket::open(trusted.url("/socket?key=secret"), {.timeout = 5, .trustFile = trusted.trustFile().string()});
    ASSERT_TRUE(socket->send("first"));
    EXPECT_EQ(socket->receive(), "hello");
    socket->close(1001);
  }
  EXPECT_TRUE(test::WebSocketFixture::waitFor([&] { return trusted.closeCodes() == std::vector<int>{1001}; }));

  // Not trusted by this machine; trusted but naming another host: both refused, and the
  // failure names the host only, never the address with its key.
  test::WebSocketFixture otherName({.tls = true, .certificateName = "DNS:node.invalid"});
  struct Case {
    std::string url;
    std::optional<std::string> trust;
  };
  for (const Case& c : {Case{trusted.url("/socket?key=secret"), std::nullopt},
                        Case{otherName.url("/socket?key=secret"), otherName.trustFile().string()}}) {
    try {
      WebSocket::open(c.url, {.timeout = 5, .trustFile = c.trust});
      ADD_FAILURE() << "opened " << c.url;
    } catch (const WebSocketError& error) {
      std::string text = error.what();
      EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
      EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
  }
  EXPECT_THROW(WebSocket::open("http://127.0.0.1:1/"), WebSocketError);
}

/// A Solana node whose mint trades on a bonding curve, and a socket one port above it.
struct SolanaNode {
  std::unique_ptr<test::FakeSolanaNode> node;
  std::unique_ptr<test::WebSocketFixture> socket;
  std::map<std::string, json> accounts;
  std::mutex mutex;
  SolanaKey mint = filledKey(0x40);

  SolanaNode() {
    // The node's socket sits one port above it. Ports the system hands out lie in its range for
    // outgoing connections, where a loaded test run holds the port above often: the pair is
    // looked for below that range first, then among the system's.
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> below(10000, 32000);
    for (int attempt = 0; attempt < 100 && !socket; ++attempt) {
      try {
        node = attempt < 50 ? std::make_unique<test::FakeSolanaNode>(below(pick))
                            : std::make_unique<test::FakeSolanaNode>();
        socket = std::make_unique<test::WebSocketFixture>(
            test::WebSocketFixture::Options{.port = node->server().port() + 1});
      } catch (const std::exception&) {
        // The node's port or the one above it was taken: another pair.
      }
    }
    if (!node) node = std::make_unique<test::FakeSolanaNode>();
    node->override("getAccountInfo", [this](const json& params) {
      std::lock_guard lock(mutex);
      auto found = accounts.find(params.at(0).get<std::string>());
      json value = found == accounts.end() ? json(nullptr) : found->second;
      return test::FixtureReply::json(test::FakeSolanaNode::resultBody({{"context", {{"slot", 1}}}, {"value", value}}));
    });
    put(mint, Bytes(82, 0), SolanaKey::token());
    put(curve().pool, Bytes(49, 0), FirewallSolana::pump());
  }

  FirewallSolana::Market curve() const { return FirewallSolana::Market::pumpCurve(mint, SolanaKey::token()); }

  void put(const SolanaKey& key, const Bytes& data, const SolanaKey& owner) {
    std::lock_guard lock(mutex);
    accounts[key.description()] = {
        {"data", {base64Encode(data), "base64"}}, {"lamports", 1}, {"owner", owner.description()}, {"executable", false}};
  }

  FirewallSolanaClient client() {
    FirewallVault vault;
    vault.network = {VaultNetwork::solanaDevnet(), node->url()};
    vault.address = filledKey(0x31).description();
    return FirewallSolanaClient(vault, nullptr);
  }
};

TEST(UnwindWakeUps, SolanaSubscribesWakesPerMessageAndReconnects) {
  SolanaNode solana;
  ASSERT_TRUE(solana.socket);
  // The confirmation and two notifications, then the node closes the socket.
  solana.socket->script({R"({"jsonrpc":"2.0","result":7,"id":1})", "{}", "{}"}, true);
  std::atomic<int> wakes{0};
  test::FakeClock clock;
  std::atomic<int> reconnectWaits{0};
  class ReconnectSleeper final : public Sleeper {
   public:
    explicit ReconnectSleeper(std::atomic<int>& waits) : waits_(waits) {}
    bool sleep(double seconds, std::stop_token stop) const override {
      EXPECT_EQ(seconds, UnwindWakeUps::reconnectPause);
      ++waits_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return !stop.stop_requested();
    }

   private:
    std::atomic<int>& waits_;
  } sleeper(reconnectWaits);
  UnwindWakeUps::Options options;
  options.sleeper = &sleeper;
  {
    std::jthread listening([&](std::stop_token stop) {
      UnwindWakeUps::listen(solana.client(), solana.mint.description(), [&] { ++wakes; }, options, stop);
    });
    ASSERT_TRUE(test::WebSocketFixture::waitFor([&] { return solana.socket->connections() >= 2; }));
  }
  EXPECT_GE(wakes.load(), 3);
  EXPECT_GE(reconnectWaits.load(), 1);
  json subscription = json::parse(solana.socket->firstMessages().at(0));
  EXPECT_EQ(subscription, json::parse(UnwindWakeUps::subscription(solana.curve().pool)));
  EXPECT_EQ(subscription["method"], "accountSubscribe");
  EXPECT_EQ(subscription["params"][0], solana.curve().pool.description());
  EXPECT_EQ(subscription["params"][1], (json{{"encoding", "base64"}, {"commitment", "confirmed"}}));

  // A token that is no 32-byte key gets no subscription at all.
  int before = solana.socket->connections();
  UnwindWakeUps::listen(solana.client(), "not-base58-0OIl", [&] { ++wakes; }, options, {});
  EXPECT_EQ(solana.socket->connections(), before);
}

TEST(UnwindWakeUps, EndingTheLoopClosesTheSocketGoingAway) {
  SolanaNode solana;
  ASSERT_TRUE(solana.socket);
  solana.socket->script({R"({"jsonrpc":"2.0","result":7,"id":1})"}, false);
  auto position = ArmedPosition::make(UUID::random(), "vault", solana.mint.description(), std::nullopt, std::nullopt,
                                      Attestation::Venue::pumpCurve, 0, {}, {});
  std::optional<UnwindWakeUps> wakeUps;
  wakeUps.emplace(position, FirewallHand::solana(solana.client(), nullptr), 10, UnwindWakeUps::Options{});
  std::stop_source stop;
  EXPECT_TRUE(wakeUps->stream().wait(stop.get_token()));  // the heartbeat's first, at once
  // Generous waits: on a loaded machine the market's reading before the socket opens can take
  // seconds under the sanitizers.
  EXPECT_TRUE(test::WebSocketFixture::waitFor([&] { return solana.socket->firstMessages().size() == 1; }, 60));
  EXPECT_TRUE(wakeUps->stream().wait(stop.get_token()));  // the confirmation
  wakeUps.reset();
  EXPECT_TRUE(test::WebSocketFixture::waitFor([&] { return solana.socket->closeCodes() == std::vector<int>{1001}; }, 60));
}

}  // namespace unwind_wakeups_tests
}  // namespace
}  // namespace qx
