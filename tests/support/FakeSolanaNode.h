#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/FixtureServer.h"

namespace qx::test {

/// A Solana JSON-RPC node on the fixture server: it answers the reader's methods from
/// what a test stores (signature lists newest first, parsed transactions, token accounts,
/// balances) and can be told to fail the next calls of a method with a scripted reply.
class FakeSolanaNode {
 public:
  /// On `port` of 127.0.0.1, or on one the system picks when it is 0.
  explicit FakeSolanaNode(int port = 0);

  /// The node's URL: the fixture server's base and "/rpc".
  std::string url() const;
  FixtureServer& server() { return server_; }

  /// One "getSignaturesForAddress" entry; `failed` gives an "err" object, otherwise "err" is null.
  static nlohmann::json entry(const std::string& signature, std::optional<double> blockTime, bool failed = false);

  /// The listing of an address, newest first.
  void setSignatures(const std::string& address, std::vector<nlohmann::json> entries);
  /// The "getTransaction" result of a signature (any JSON value, null included).
  void setTransaction(const std::string& signature, nlohmann::json transaction);
  void setTokenAccounts(const std::string& owner, const std::string& program, nlohmann::json value);
  void setResult(const std::string& method, nlohmann::json result);

  /// The next `times` calls of `method` get `reply` instead of an answer.
  void failNext(const std::string& method, FixtureReply reply, int times = 1);
  /// Every call of `method` is answered by `answer` (given the request's params).
  void override(const std::string& method, std::function<FixtureReply(const nlohmann::json& params)> answer);

  /// The params of every call of `method`, in arrival order.
  std::vector<nlohmann::json> calls(const std::string& method) const;
  std::size_t count(const std::string& method) const { return calls(method).size(); }

  /// A JSON-RPC reply body holding `result`.
  static std::string resultBody(const nlohmann::json& result);
  /// A JSON-RPC error reply body.
  static std::string errorBody(int code, const std::string& message);

 private:
  FixtureReply answer(const FixtureRequest& request);

  mutable std::mutex mutex_;
  std::map<std::string, std::vector<nlohmann::json>> signatures_;
  std::map<std::string, nlohmann::json> transactions_;
  std::map<std::string, nlohmann::json> tokenAccounts_;
  std::map<std::string, nlohmann::json> results_;
  std::map<std::string, std::vector<FixtureReply>> failures_;
  std::map<std::string, std::function<FixtureReply(const nlohmann::json&)>> overrides_;
  std::vector<std::pair<std::string, nlohmann::json>> calls_;
  // Last, so that it stops first: a request the client gave up on may still be in its
  // handler, which reads the tables above.
  FixtureServer server_;
};

}  // namespace qx::test
