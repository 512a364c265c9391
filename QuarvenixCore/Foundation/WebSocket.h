#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qx {

/// A web socket that could not be opened or used. The message names the peer by its host
/// alone: node URLs often carry a key in their path or query.
class WebSocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The parts of a "ws" or "wss" URL; none for any other scheme or a URL without a host.
struct WebSocketURL {
  bool secure = false;
  std::string host;    ///< without brackets for an IPv6 literal
  std::uint16_t port = 0;
  std::string target;  ///< path and query, "/" at least

  static std::optional<WebSocketURL> parse(std::string_view url);
};

/// One client web socket over Boost.Beast: "ws" in the clear, "wss" over TLS with the peer's
/// certificate checked against the system's trust store (or the given one) and against the
/// URL's host. Text messages only. One thread uses it; `cancel` alone may be called from any
/// other, to end a `receive` that is waiting.
class WebSocket {
 public:
  struct Options {
    /// The longest the opening (connection, TLS, upgrade) and the close may take.
    double timeout = 20;
    /// A PEM file of certificates to trust in place of the system's.
    std::optional<std::string> trustFile{};
  };

  /// Opens the socket; throws WebSocketError.
  static std::unique_ptr<WebSocket> open(std::string_view url, const Options& options);
  static std::unique_ptr<WebSocket> open(std::string_view url) { return open(url, Options{}); }
  virtual ~WebSocket() = default;

  /// Sends one text message; false when the socket failed or is closed.
  virtual bool send(std::string_view text) = 0;
  /// The next message, waiting as long as it takes; none once the socket closed or failed.
  virtual std::optional<std::string> receive() = 0;
  /// Closes with the code (1001: going away) and no reason; waits for the close to end.
  virtual void close(std::uint16_t code) = 0;
  /// From any thread: starts the close with the code, which ends a waiting `receive`.
  virtual void cancel(std::uint16_t code) = 0;

 private:
  // Each kind in a source of its own (Boost.Beast's streams are heavy to compile); they throw
  // WebSocketError, or what the network library throws.
  static std::unique_ptr<WebSocket> openPlain(const WebSocketURL& url, const Options& options);
  static std::unique_ptr<WebSocket> openSecure(const WebSocketURL& url, const Options& options);
};

}  // namespace qx
