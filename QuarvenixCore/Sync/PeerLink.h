#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "Sync/Pairing.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace qx {

/// What the network or TLS reported: a refused or reset connection, a failed handshake (a
/// peer with another secret), a read or write on a cancelled link, a frame above the limit.
class PeerLinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One conversation with a paired device: a TCP connection with TLS under a pre-shared key
/// (`Pairing::parameters`) that carries one `Pairing::Message` per length-prefixed frame.
///
/// The calls block their caller. One call at a time runs on a link (the owner's exchange);
/// `cancel` alone may come from any thread at any moment and makes a waiting call fail.
/// Destroying a link closes its socket.
class PeerLink final : public Pairing::Channel {
 public:
  /// The largest frame a link takes: a longer announced length fails the link at once
  /// rather than buffer what a peer claims without bound. The messages are small but for a
  /// sync's items, which stay far below this.
  static constexpr std::size_t maxFrame = 16 * 1024 * 1024;
  /// The most bytes one read takes.
  static constexpr std::size_t readChunk = 65'536;

  /// Wraps an accepted socket (this side answers the handshake); does not start it. Takes
  /// the descriptor over.
  PeerLink(int acceptedSocket, const Pairing::Key& secret);
  /// A new connection to a host name or address and a port; dialled by `start`.
  PeerLink(std::string host, std::uint16_t port, const Pairing::Key& secret);
  ~PeerLink() override;
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  /// Connects and runs the TLS handshake; returns once the link is ready. The deadline counts
  /// the whole seconds of `timeout`. Throws Pairing::Failure::closed on time-out (the link is
  /// then cancelled) or when the link was cancelled, PeerLinkError when the network or the
  /// handshake fails.
  void start(std::chrono::duration<double> timeout);
  /// Sends one message in one frame. Throws PeerLinkError.
  void send(const Pairing::Message& message) override;
  /// The next message. Frames that came in one read are returned by consecutive calls
  /// without reading again. Throws Pairing::Failure::closed when the peer ended the stream,
  /// PeerLinkError when reading fails or the link was cancelled, DecodingError for a frame
  /// that is no message (that frame is consumed; later ones read normally).
  Pairing::Message receive() override;
  /// Cancels the connection: a waiting or later call fails and the peer sees the link end.
  /// Never fails; safe from any thread.
  void cancel() noexcept;
  bool cancelled() const noexcept { return cancelled_.load(); }

 private:
  enum class Wait { ready, timedOut, cancelled };
  /// Waits until the socket can take `events` (poll's), the deadline passes or the link is
  /// cancelled.
  Wait wait(short events, std::chrono::steady_clock::time_point deadline) const;
  void connectSocket(std::chrono::steady_clock::time_point deadline);
  void handshake(std::chrono::steady_clock::time_point deadline);
  /// Runs one TLS read or write (`call`) until it moves bytes and gives their count, or 0
  /// with the TLS error that ended it in `error`. Throws PeerLinkError when the link is
  /// cancelled meanwhile.
  int transfer(const std::function<int()>& call, int& error);

  const bool accepted_;
  std::string host_;
  std::uint16_t port_{};
  Pairing::LinkParameters parameters_;
  int socket_ = -1;
  int wake_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> cancelled_{false};
  std::string buffer_;

  friend struct PeerLinkTLS;
};

}  // namespace qx
