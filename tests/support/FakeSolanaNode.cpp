/*
 * Answers Solana JSON-RPC requests on the fixture server's /rpc path from tables a test fills. A
 * well-formed request is recorded first, then served by the first of these that applies: a queued
 * failure, a test's own function, one of three built-in lookups, a stored result for the method,
 * or a "Method not found" error. One mutex guards the tables and the record.
 */
#include "support/FakeSolanaNode.h"

#include <algorithm>

namespace qx::test {

using nlohmann::json;

FakeSolanaNode::FakeSolanaNode(int port) : server_(port) {
  server_.handle("/rpc", [this](const FixtureRequest& request) { return answer(request); });
}

std::string FakeSolanaNode::url() const { return server_.baseURL() + "/rpc"; }

json FakeSolanaNode::entry(const std::string& signature, std::optional<double> blockTime, bool failed) {
  json out{{"signature", signature}, {"slot", 250000000}, {"err", nullptr}, {"memo", nullptr},
           {"confirmationStatus", "finalized"}};
  // The time is kept as a double, so 1700000000 is sent as 1700000000.0; without one the field is
  // still there, as null.
  out["blockTime"] = blockTime ? json(*blockTime) : json(nullptr);
  if (failed) out["err"] = json{{"InstructionError", json::array({2, json{{"Custom", 6001}}})}};
  return out;
}

// Replaces the address's whole list. Paging follows the order given here and nothing sorts it, so
// entries belong newest first, as a real node lists them.
void FakeSolanaNode::setSignatures(const std::string& address, std::vector<json> entries) {
  std::lock_guard lock(mutex_);
  signatures_[address] = std::move(entries);
}

void FakeSolanaNode::setTransaction(const std::string& signature, json transaction) {
  std::lock_guard lock(mutex_);
  transactions_[signature] = std::move(transaction);
}

void FakeSolanaNode::setTokenAccounts(const std::string& owner, const std::string& program, json value) {
  std::lock_guard lock(mutex_);
  tokenAccounts_[owner + "/" + program] = std::move(value);
}

// Has no effect for getSignaturesForAddress, getTransaction and getTokenAccountsByOwner, whose own
// lookups return before results_ is read.
void FakeSolanaNode::setResult(const std::string& method, json result) {
  std::lock_guard lock(mutex_);
  results_[method] = std::move(result);
}

void FakeSolanaNode::failNext(const std::string& method, FixtureReply reply, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) failures_[method].push_back(reply);
}

// Stays in force for later calls of the method, behind queued failures. An empty function brings
// the normal answers back.
void FakeSolanaNode::override(const std::string& method, std::function<FixtureReply(const json&)> answer) {
  std::lock_guard lock(mutex_);
  overrides_[method] = std::move(answer);
}

std::vector<json> FakeSolanaNode::calls(const std::string& method) const {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  for (const auto& [name, params] : calls_) {
    if (name == method) out.push_back(params);
  }
  return out;
}

std::string FakeSolanaNode::resultBody(const json& result) {
  return json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}}.dump();
}

std::string FakeSolanaNode::errorBody(int code, const std::string& message) {
  return json{{"jsonrpc", "2.0"}, {"id", 1}, {"error", {{"code", code}, {"message", message}}}}.dump();
}

FixtureReply FakeSolanaNode::answer(const FixtureRequest& request) {
  json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("method") || !body["method"].is_string()) {
    return FixtureReply::json(errorBody(-32600, "Invalid request"));
  }
  const std::string method = body["method"].get<std::string>();
  const json params = body.value("params", json::array());
  std::function<FixtureReply(const json&)> custom;
  {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(method, params);
    if (auto it = failures_.find(method); it != failures_.end() && !it->second.empty()) {
      FixtureReply reply = it->second.front();
      it->second.erase(it->second.begin());
      return reply;
    }
    if (auto it = overrides_.find(method); it != overrides_.end()) custom = it->second;
  }
  // Runs on a copy with the mutex released, so a test's function may itself use calls() or the
  // setters; locking a std::mutex twice on one thread would not work.
  if (custom) return custom(params);

  std::lock_guard lock(mutex_);
  auto first = [&]() -> std::string {
    return params.is_array() && !params.empty() && params[0].is_string() ? params[0].get<std::string>() : "";
  };
  if (method == "getSignaturesForAddress") {
    json options = params.is_array() && params.size() > 1 ? params[1] : json::object();
    std::size_t limit = options.value("limit", 1000);
    const auto& list = signatures_[first()];
    std::size_t start = 0;
    if (options.contains("before")) {
      auto at = std::find_if(list.begin(), list.end(), [&](const json& e) { return e.value("signature", "") == options["before"]; });
      // The page starts just after `before`: with s1 to s4 and before s1, start is 1 and a limit
      // of 2 gives s2 and s3. A signature not in the list gives an empty page.
      start = at == list.end() ? list.size() : static_cast<std::size_t>(at - list.begin()) + 1;
    }
    json page = json::array();
    for (std::size_t i = start; i < list.size() && page.size() < limit; ++i) {
      // The `until` entry itself is left out: in that example, until s3 leaves only s2.
      if (options.contains("until") && list[i].value("signature", "") == options["until"]) break;
      page.push_back(list[i]);
    }
    return FixtureReply::json(resultBody(page));
  }
  if (method == "getTransaction") {
    auto it = transactions_.find(first());
    return FixtureReply::json(resultBody(it == transactions_.end() ? json(nullptr) : it->second));
  }
  if (method == "getTokenAccountsByOwner") {
    std::string program = params.size() > 1 ? params[1].value("programId", "") : "";
    // The key must be built as setTokenAccounts builds it. A pair that was not set answers an
    // empty list, not an error.
    auto it = tokenAccounts_.find(first() + "/" + program);
    json value = it == tokenAccounts_.end() ? json::array() : it->second;
    return FixtureReply::json(resultBody(json{{"context", {{"slot", 250000000}}}, {"value", value}}));
  }
  if (auto it = results_.find(method); it != results_.end()) return FixtureReply::json(resultBody(it->second));
  return FixtureReply::json(errorBody(-32601, "Method not found"));
}

}  // namespace qx::test
