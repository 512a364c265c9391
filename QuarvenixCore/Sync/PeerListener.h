#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/ServiceAdvertiser.h"
#include "Sync/Pairing.h"
#include "Sync/PeerLink.h"

namespace qx {

/// Whoever first sets it acts; everyone after does nothing.
class OnceFlag {
 public:
  bool set() {
    std::lock_guard lock(mutex_);
    return !std::exchange(done_, true);
  }

 private:
  std::mutex mutex_;
  bool done_ = false;
};

/// The first result of several, kept once.
template <typename T>
class Found {
 public:
  /// Stores `value` only when nothing is stored; tells whether it did.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (stored_) return false;
    stored_ = std::move(value);
    return true;
  }
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return stored_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> stored_;
};

/// Links taken up whose start has not finished, at most `limit`: a flood of connections
/// that never finish their handshake cannot hold more than that.
class Pending {
 public:
  explicit Pending(std::size_t limit) : limit_(limit) {}
  /// Appends `link`; gives the oldest when the list is now over the limit (its caller cancels
  /// it, outside the lock).
  std::shared_ptr<PeerLink> add(std::shared_ptr<PeerLink> link);
  /// Removes every entry of `link`.
  void remove(const PeerLink* link);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PeerLink>> links_;
  std::size_t limit_;
};

/// Where a listener listens and is announced.
struct PeerListenerOptions {
  /// The address to listen on: every address of the machine when none (the phone reaches it
  /// over the local network); tests give "127.0.0.1".
  std::optional<std::string> host{};
  /// Where the name is announced; the desktop's when none.
  ServiceAdvertiser* advertiser{};
};

/// This computer's end of the phone link: listens with the TLS of a secret, announces itself
/// on the local network under a name, wraps each connection into a `PeerLink`, and hands
/// each link to a handler under fixed limits: at most 16 links waiting in its stream (the
/// oldest is dropped), 16 waiting to start, 3 seconds to start and 13 seconds in all.
///
/// `start`, `serve`, `first` and `nextLink` block their caller; `cancel` may come from any
/// thread. Destroying a listener cancels it and every link still running, and waits for its
/// own threads; it must not be destroyed while `serve` or `first` runs in another thread.
class PeerListener {
 public:
  static constexpr std::size_t streamLimit = 16;
  static constexpr std::size_t pendingLimit = 16;
  static constexpr std::chrono::seconds startLimit{3};
  static constexpr std::chrono::seconds linkLimit{13};

  using Options = PeerListenerOptions;

  /// Listens on `port` (0: one the system picks). With a name the listener is announced as a
  /// service of `Pairing::serviceType` once started; without one nothing is announced.
  /// Throws PeerLinkError when the port cannot be taken.
  PeerListener(const Pairing::Key& secret, std::optional<std::string> name, std::uint16_t port, Options options = {});
  ~PeerListener();
  PeerListener(const PeerListener&) = delete;
  PeerListener& operator=(const PeerListener&) = delete;

  /// Starts accepting and gives the port. Throws Pairing::Failure::closed when the listener
  /// was cancelled first.
  std::uint16_t start();
  /// The next accepted link, not started, in arrival order; none once the stream ended and
  /// is empty. One consumer at a time: this, `serve` or `first`.
  std::shared_ptr<PeerLink> nextLink();
  /// Links accepted and waiting in the stream.
  std::size_t waiting() const;

  /// The per-link step: takes a started link and says whether to go on serving (it may
  /// throw; that ends only its link).
  using Handler = std::function<bool(PeerLink& link)>;
  /// Serves every link, each on its own thread; returns true once a handler asked to stop
  /// (the listener then stops accepting and `serve` waits for the running links), false when
  /// serving ended otherwise (`cancel`).
  bool serve(const Handler& handler);
  /// The first result any body produced (the listener then stops); none when the stream
  /// ended first.
  template <typename T>
  std::optional<T> first(const std::function<T(PeerLink& link)>& body) {
    Found<T> found;
    loop([&](PeerLink& link) {
      if (found.set(body(link))) stopAccepting();
    });
    return found.get();
  }

  /// Stops listening and ends the stream; links already taken up run on to their own limits.
  void cancel();
  /// Cancels the links taken up and still running (for an owner going away).
  void cancelLinks();

 private:
  void acceptLoop();
  void offer(std::shared_ptr<PeerLink> link);
  void stopAccepting();
  /// The serving loop of `serve` and `first`: one thread per link, each with its watchdog.
  void loop(const std::function<void(PeerLink&)>& step);
  void runLink(const std::shared_ptr<PeerLink>& link, const std::function<void(PeerLink&)>& step);

  Pairing::Key secret_;
  std::optional<std::string> name_;
  ServiceAdvertiser* advertiser_;
  int socket_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  std::unique_ptr<ServiceAdvertiser::Advertisement> advertisement_;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<PeerLink>> stream_;
  bool ended_ = false;
  bool started_ = false;
  std::vector<std::weak_ptr<PeerLink>> running_;

  Pending pending_{pendingLimit};
};

}  // namespace qx
