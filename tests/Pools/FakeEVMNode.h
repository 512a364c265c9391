#pragma once

// An EVM JSON-RPC node on the fixture server for the pool price suites: contract calls
// answered from what a test stores, every call recorded.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Sources/EVMNode.h"
#include "support/FixtureServer.h"

namespace qx::pooltest {

class FakeEVMNode {
 public:
  FakeEVMNode() {
    server.handle("/rpc", [this](const test::FixtureRequest& request) { return answer(request); });
  }

  /// What a call to `to` with `data` answers: a result text, or a revert when `reverts`.
  /// An unknown call answers "0x", as an account without code does.
  void set(const std::string& to, const std::string& data, std::string result) {
    std::lock_guard lock(mutex_);
    replies_[{to, data}] = Reply{std::move(result), false, {}};
  }
  void revert(const std::string& to, const std::string& data) {
    std::lock_guard lock(mutex_);
    replies_[{to, data}] = Reply{{}, true, "execution reverted"};
  }
  void fail(const std::string& to, const std::string& data, std::string message) {
    std::lock_guard lock(mutex_);
    replies_[{to, data}] = Reply{{}, true, std::move(message)};
  }

  void clear() {
    std::lock_guard lock(mutex_);
    replies_.clear();
    calls_.clear();
  }

  /// The (to, data) of every eth_call, in arrival order.
  std::vector<std::pair<std::string, std::string>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  EVMNode node() const { return EVMNode(server.baseURL() + "/rpc", HttpClient::make()); }

  test::FixtureServer server;

 private:
  struct Reply {
    std::string result;
    bool error = false;
    std::string message;
  };

  test::FixtureReply answer(const test::FixtureRequest& request) {
    using nlohmann::json;
    const json body = json::parse(request.body, nullptr, false);
    std::string to;
    std::string data;
    if (body.is_object() && body.contains("params") && body["params"].is_array() && !body["params"].empty()) {
      const json& call = body["params"][0];
      to = call.value("to", "");
      data = call.value("data", "");
    }
    std::lock_guard lock(mutex_);
    calls_.emplace_back(to, data);
    const auto found = replies_.find({to, data});
    if (found == replies_.end()) return test::FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"result":"0x"})");
    if (found->second.error) {
      return test::FixtureReply::json(
          json{{"jsonrpc", "2.0"}, {"id", 1}, {"error", {{"code", 3}, {"message", found->second.message}}}}.dump());
    }
    return test::FixtureReply::json(json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", found->second.result}}.dump());
  }

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Reply> replies_;
  std::vector<std::pair<std::string, std::string>> calls_;
};

}  // namespace qx::pooltest
