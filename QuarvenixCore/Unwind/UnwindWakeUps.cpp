/*
 * Turns chain activity and the passage of time into signals for the loop that watches one
 * position. The constructor starts the tasks that fit the hand's chain, and each reports through
 * the same `wake` closure, which sets a flag in the shared stream that `wait` clears again. On
 * Solana the heartbeat keeps signals coming while the socket is down, so a listener that gives up
 * costs speed but not the watch. The clock and sleeper in the options are plain pointers used from
 * these threads, so both must outlive this object.
 */
#include "Unwind/UnwindWakeUps.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "Foundation/AppLog.h"

namespace qx {

void UnwindWakeUpStream::send() {
  {
    // The flag changes under the lock so that a waiter between testing it and falling asleep can't
    // miss the notification.
    std::lock_guard lock(mutex_);
    if (finished_) return;
    waiting_ = true;
  }
  changed_.notify_all();
}

bool UnwindWakeUpStream::wait(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, stop, [&] { return waiting_ || finished_; });
  // Finish and stop win over a signal still waiting, so no further reading starts once the end was
  // asked for.
  if (finished_ || stop.stop_requested() || !waiting_) return false;
  waiting_ = false;
  return true;
}

void UnwindWakeUpStream::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

UnwindWakeUps::UnwindWakeUps(const ArmedPosition& position, const FirewallHand& hand, double every, Options options)
    : stream_(std::make_shared<UnwindWakeUpStream>()) {
  auto stream = stream_;
  auto wake = [stream] { stream->send(); };
  if (const auto* solana = hand.asSolana()) {
    listen_ = std::jthread([client = solana->client, token = position.token, wake, options](std::stop_token stop) {
      listen(client, token, wake, options, stop);
    });
    tick_ = std::jthread([every, wake, options, stream](std::stop_token stop) {
      heartbeat(every, wake, *options.sleeper, stop);
      stream->finish();
    });
  } else {
    tick_ = std::jthread([rpc = hand.asEVM()->client.rpc, every, wake, options, stream](std::stop_token stop) {
      pollBlocks(rpc, every, wake, options, stop);
      stream->finish();
    });
  }
}

UnwindWakeUps::~UnwindWakeUps() {
  // Finishing first releases a loop blocked in `wait`. Both stops are requested before the
  // members' destructors join the threads, so the two wind down side by side.
  stream_->finish();
  // The heartbeat goes first, then the listener, which closes its socket on the way out.
  tick_.request_stop();
  listen_.request_stop();
}

void UnwindWakeUps::heartbeat(double every, const std::function<void()>& wake, const Sleeper& sleeper,
                              std::stop_token stop) {
  while (!stop.stop_requested()) {
    wake();
    if (!sleeper.sleep(every, stop)) return;
  }
}

void UnwindWakeUps::pollBlocks(const FirewallRPC& rpc, double every, const std::function<void()>& wake,
                               const Options& options, std::stop_token stop) {
  // Minus infinity makes the first poll wake the loop even when the node gives no answer.
  Date lastWake = -std::numeric_limits<double>::infinity();
  std::optional<std::string> lastBlock;
  while (!stop.stop_requested()) {
    std::optional<std::string> block;
    try {
      nlohmann::json answer = rpc.call("eth_blockNumber", nlohmann::json::array(), 20);
      if (answer.is_string()) block = answer.get<std::string>();
    } catch (const std::exception&) {
      // A failed poll is judged below like an answer that is no block number.
    }
    if (stop.stop_requested()) return;
    const Date now = options.clock->now();
    auto wakeNow = [&] {
      wake();
      lastWake = now;
    };
    // With `every` 10 and a block first seen at second 0, the same block stays silent until second
    // 10. A failure at second 4 wakes once and clears `lastBlock`, further failures wait until
    // second 14, and the next answer wakes at once, even with the old block.
    if (block) {
      if (!lastBlock || *lastBlock != *block) {
        wakeNow();
        lastBlock = block;
      } else if (now - lastWake >= every) {
        wakeNow();
      }
    } else if (lastBlock) {
      wakeNow();
      lastBlock.reset();
    } else if (now - lastWake >= every) {
      wakeNow();
    }
    double pause = options.lowPower && options.lowPower() ? lowPowerPollPause : pollPause;
    if (!options.sleeper->sleep(pause, stop)) return;
  }
}

std::string UnwindWakeUps::subscription(const SolanaKey& account) {
  nlohmann::json message{{"jsonrpc", "2.0"},
                         {"id", 1},
                         {"method", "accountSubscribe"},
                         {"params", nlohmann::json::array({account.description(),
                                                           {{"encoding", "base64"}, {"commitment", "confirmed"}}})}};
  return message.dump();
}

void UnwindWakeUps::listen(const FirewallSolanaClient& client, const std::string& token,
                           const std::function<void()>& wake, const Options& options, std::stop_token stop) {
  auto mint = SolanaKey::fromText(token);
  if (!mint) return;
  auto url = client.vault.network.socketURL();
  if (!url) return;
  static const AppLog::Logger log = AppLog::logger("unwind");
  while (!stop.stop_requested()) {
    try {
      FirewallSolana::Market market = client.market(*mint);
      SolanaKey account = FirewallSolanaClient::watched(market);
      if (stop.stop_requested()) return;
      std::unique_ptr<WebSocket> socket = WebSocket::open(*url, options.socket);
      {
        // `receive` may block, so a stop request cancels the socket from the requesting thread.
        // The inner scope removes this callback before the socket is closed and destroyed.
        std::stop_callback closeOnStop(stop, [&] { socket->cancel(goingAway); });
        // Every message counts, the confirmation of the subscription included.
        if (socket->send(subscription(account)))
          while (!stop.stop_requested() && socket->receive()) wake();
      }
      socket->close(goingAway);
    } catch (const std::exception& failure) {
      // Web-socket failures name the node's host only.
      log.debug(failure.what());
    }
    if (!options.sleeper->sleep(reconnectPause, stop)) return;
  }
}

}  // namespace qx
