#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/FixtureServer.h"

namespace qx::test {

/// An EVM node on the fixture server for the vault client: each JSON-RPC method answers
/// through a function of its params, and "eth_call" goes to the function registered for the
/// called address and 4-byte selector. A method or call without one answers "0x" (an
/// address without code) or, for other methods, null.
class EVMVaultNode {
 public:
  using Answer = std::function<nlohmann::json(const nlohmann::json& params)>;

  EVMVaultNode() {
    server_.handle("/rpc", [this](const FixtureRequest& request) { return reply(request); });
  }

  std::string url() const { return server_.baseURL() + "/rpc"; }
  FixtureServer& server() { return server_; }

  static nlohmann::json result(nlohmann::json value) { return {{"result", std::move(value)}}; }
  static nlohmann::json error(const std::string& message, std::optional<std::string> data = std::nullopt) {
    nlohmann::json error{{"code", 3}, {"message", message}};
    if (data) error["data"] = *data;
    return {{"error", error}};
  }

  /// The method answers with `answer(params)`: a {"result"} or {"error"} object.
  void on(const std::string& method, Answer answer) {
    std::lock_guard lock(mutex_);
    methods_[method] = std::move(answer);
  }
  void always(const std::string& method, nlohmann::json value) {
    on(method, [value](const nlohmann::json&) { return result(value); });
  }
  /// An eth_call of `to` ("0x" and lower-case hex) whose data starts with the selector of
  /// `signature`.
  void contract(const std::string& to, const std::string& selectorHex, Answer answer) {
    std::lock_guard lock(mutex_);
    calls_[to + ":" + selectorHex] = std::move(answer);
  }
  void returns(const std::string& to, const std::string& selectorHex, const std::string& hex) {
    contract(to, selectorHex, [hex](const nlohmann::json&) { return result(hex); });
  }

  /// The params of every request of a method, in arrival order.
  std::vector<nlohmann::json> requests(const std::string& method) const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& [name, params] : log_)
      if (name == method) out.push_back(params);
    return out;
  }

 private:
  FixtureReply reply(const FixtureRequest& request) {
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    std::string method = body.value("method", "");
    nlohmann::json params = body.value("params", nlohmann::json::array());
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      log_.emplace_back(method, params);
      if (method == "eth_call" && params.is_array() && !params.empty() && params[0].is_object()) {
        std::string to = params[0].value("to", "");
        std::string data = params[0].value("data", "");
        auto found = calls_.find(to + ":" + data.substr(0, std::min<std::size_t>(10, data.size())));
        if (found != calls_.end()) answer = found->second;
        else if (!methods_.contains("eth_call")) answer = [](const nlohmann::json&) { return result("0x"); };
      }
      if (!answer) {
        auto found = methods_.find(method);
        if (found != methods_.end()) answer = found->second;
      }
    }
    nlohmann::json out = answer ? answer(params) : result(nullptr);
    out["jsonrpc"] = "2.0";
    out["id"] = 1;
    return FixtureReply::json(out.dump());
  }

  mutable std::mutex mutex_;
  std::map<std::string, Answer> methods_;
  std::map<std::string, Answer> calls_;
  std::vector<std::pair<std::string, nlohmann::json>> log_;
  // Last, so that it stops first: a handler still running reads the tables above.
  FixtureServer server_;
};

}  // namespace qx::test
