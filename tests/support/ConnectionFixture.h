#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx::test {

/// A TCP server on 127.0.0.1, on a port the system picks, for peers that misbehave below
/// HTTP: one that takes each connection and never answers (a request under way for as long as
/// a test needs), or one that takes each connection and cuts it at once (a service that drops
/// its connections: the name resolves and the port is open, but no reply ever comes).
class ConnectionFixture {
 public:
  enum class Manner { holds, cuts };

  explicit ConnectionFixture(Manner manner);
  ~ConnectionFixture();
  ConnectionFixture(const ConnectionFixture&) = delete;
  ConnectionFixture& operator=(const ConnectionFixture&) = delete;

  /// "http://127.0.0.1:<port>"
  std::string baseURL() const;
  int port() const { return port_; }

  /// What each connection sent before it was held or cut (a held one: up to the end of its
  /// request's head), in the order they came.
  std::vector<std::string> received() const;
  /// The connections taken so far.
  std::size_t connections() const;
  /// Waits until `wanted` holds for what was received, or `limit` passes; whether it held.
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& wanted,
               std::chrono::milliseconds limit) const;

 private:
  void serve();

  Manner manner_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> received_;
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace qx::test
