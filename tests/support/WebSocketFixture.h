#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx::test {

/// A web-socket server on 127.0.0.1 with a port the system picks, in the clear or over TLS
/// with a certificate of its own. Each connection reads the client's first message, records
/// it, sends the scripted messages and then either closes or waits for the client to close,
/// recording the close code.
class WebSocketFixture {
 public:
  struct Options {
    bool tls = false;
    /// What the certificate names: "IP:127.0.0.1" or "DNS:node.invalid".
    std::string certificateName = "IP:127.0.0.1";
    /// 0: a port the system picks. Another: that port (a node's socket sits one above its
    /// JSON-RPC port); the constructor throws when it is taken.
    int port = 0;
  };

  WebSocketFixture();
  explicit WebSocketFixture(Options options);
  ~WebSocketFixture();
  WebSocketFixture(const WebSocketFixture&) = delete;
  WebSocketFixture& operator=(const WebSocketFixture&) = delete;

  /// "ws://127.0.0.1:<port>" or "wss://…", then `path`.
  std::string url(const std::string& path = "/") const;
  int port() const;
  /// A PEM file holding the server's certificate, for a client to trust.
  const std::filesystem::path& trustFile() const;

  /// What each new connection is sent after the client's first message; with `closeAfter`
  /// the server then closes (code 1000) instead of waiting.
  void script(std::vector<std::string> messages, bool closeAfter);

  int connections() const;
  std::vector<std::string> firstMessages() const;
  /// The close codes the clients sent, one per connection that closed cleanly.
  std::vector<int> closeCodes() const;
  /// Waits up to `seconds` for the condition; true when it held.
  static bool waitFor(const std::function<bool()>& condition, double seconds = 5);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qx::test
