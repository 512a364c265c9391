#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qx::test {

/// One scripted reply.
struct FixtureReply {
  int status = 200;
  std::string body;
  /// With a charset, as explorers send it; the server then sends bodies uncompressed, which
  /// keeps large scripted pages fast.
  std::string contentType = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  /// Seconds to wait before answering (the wait ends early when the server stops).
  double delaySeconds = 0;

  static FixtureReply json(std::string body, int status = 200) {
    FixtureReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
  }
};

/// One request as the server saw it.
struct FixtureRequest {
  std::string method;
  std::string path;
  /// Query items decoded, in the order the client wrote them.
  std::vector<std::pair<std::string, std::string>> query;
  std::string body;
  std::map<std::string, std::string> headers;  // names lower-cased

  /// The value of the first query item of that name, or "" when absent.
  std::string param(const std::string& name) const;
  bool hasParam(const std::string& name) const;
  /// The names of the query items, in order.
  std::vector<std::string> paramNames() const;
};

/// An HTTP server on 127.0.0.1 with a port the system picks, serving scripted replies and
/// recording every request. Replies per path are served in sequence; the last one repeats.
/// Unscripted paths get 404.
class FixtureServer {
 public:
  /// On `port`, or on one the system picks when it is 0; throws when it cannot be bound.
  explicit FixtureServer(int port = 0);
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  /// "http://127.0.0.1:<port>"
  std::string baseURL() const;
  int port() const { return port_; }

  /// Replaces the replies for `path` with these, served in order.
  void script(const std::string& path, std::vector<FixtureReply> replies);
  void reply(const std::string& path, FixtureReply reply) { script(path, {std::move(reply)}); }
  /// Answers `path` with a function of the request (for replies that depend on the query).
  void handle(const std::string& path, std::function<FixtureReply(const FixtureRequest&)> handler);

  std::vector<FixtureRequest> requests() const;
  /// The requests made to one path.
  std::vector<FixtureRequest> requests(const std::string& path) const;
  void clearRequests();

 private:
  struct Impl;
  FixtureReply answer(const FixtureRequest& request);
  bool waitOrStop(double seconds);

  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::map<std::string, std::vector<FixtureReply>> scripts_;
  std::map<std::string, size_t> served_;
  std::map<std::string, std::function<FixtureReply(const FixtureRequest&)>> handlers_;
  std::vector<FixtureRequest> requests_;
};

}  // namespace qx::test
