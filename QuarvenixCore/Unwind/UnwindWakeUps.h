#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "Foundation/Clock.h"
#include "Foundation/WebSocket.h"
#include "Unwind/UnwindRecords.h"
#include "VaultHand/FirewallHand.h"

namespace qx {

/// The signals that tell one loop of the unwind watch to read its position again. A signal
/// carries nothing, and the buffer holds one: a signal sent while one waits replaces it, so a
/// busy loop finds at most one waiting however many came.
class UnwindWakeUpStream {
 public:
  /// Never blocks; from any thread.
  void send();
  /// Waits for the next signal; false once the stream finished or `stop` was requested.
  bool wait(std::stop_token stop);
  void finish();

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool waiting_ = false;
  bool finished_ = false;
};

/// Where one loop's wake-ups come from.
class UnwindWakeUpSource {
 public:
  virtual ~UnwindWakeUpSource() = default;
  virtual UnwindWakeUpStream& stream() = 0;
};

/// The tasks that feed one position's stream: a heartbeat every `every` seconds and, on
/// Solana, a web-socket subscription to the market's watched account; on EVM a poll of the
/// node's block number every second (3 in power saving), waking on a new block, on a failed
/// poll after one that answered, and at least every `every` seconds. No failure reaches the
/// loop. Ending this object (or its loop) stops the tasks and closes the socket.
class UnwindWakeUps final : public UnwindWakeUpSource {
 public:
  struct Options {
    const Clock* clock = &Clock::continuous();
    const Sleeper* sleeper = &Sleeper::system();
    /// Whether the system saves power now; asked before every sleep of the EVM poll.
    std::function<bool()> lowPower{};
    /// The options of each web socket; tests give their own trust anchors.
    WebSocket::Options socket{};
  };

  UnwindWakeUps(const ArmedPosition& position, const FirewallHand& hand, double every, Options options);
  UnwindWakeUps(const UnwindWakeUps&) = delete;
  UnwindWakeUps& operator=(const UnwindWakeUps&) = delete;
  ~UnwindWakeUps() override;

  UnwindWakeUpStream& stream() override { return *stream_; }

  // The bodies of the tasks, each sending through `wake` until `stop` is requested.

  /// The heartbeat of a Solana position.
  static void heartbeat(double every, const std::function<void()>& wake, const Sleeper& sleeper, std::stop_token stop);
  /// The block poll of an EVM position.
  static void pollBlocks(const FirewallRPC& rpc, double every, const std::function<void()>& wake, const Options& options,
                         std::stop_token stop);
  /// The account subscription of a Solana position: looked up, connected and subscribed
  /// afresh 5 seconds after each failure or close, for as long as it runs. Ends at once for a
  /// token that is no 32-byte key or a node URL without a socket address.
  static void listen(const FirewallSolanaClient& client, const std::string& token, const std::function<void()>& wake,
                     const Options& options, std::stop_token stop);
  /// The subscription message for an account.
  static std::string subscription(const SolanaKey& account);

  static constexpr double pollPause = 1;
  static constexpr double lowPowerPollPause = 3;
  static constexpr double reconnectPause = 5;
  static constexpr std::uint16_t goingAway = 1001;

 private:
  std::shared_ptr<UnwindWakeUpStream> stream_;
  std::jthread listen_;
  std::jthread tick_;
};

}  // namespace qx
