/*
 * Plays a block explorer's HTTP API for tests: two request paths lead to one answer function,
 * which picks the reply by the `action` parameter and fills it from public maps and a log
 * callback. Proxy actions reply in a JSON-RPC envelope, the others in the status, message and
 * result form. A test fills the maps before the code under test sends its requests, then looks
 * through the server's record to see what was asked. The helpers around it build matching Sync and
 * Swap logs and wrap them as the receipts and pages served here.
 */
#pragma once

// An explorer on the fixture server for the pool suites: receipts, transactions and log
// pages from what a test stores.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Market/PlaceInLine.h"
#include "PoolTestData.h"
#include "Pools/PoolReader.h"
#include "support/FixtureServer.h"

namespace qx::pooltest {

using test::FixtureReply;
using test::FixtureRequest;

const std::string kPair = "0x00000000000000000000000000000000000000a1";
const std::string kManager = "0x000000000004444c5dc75cb358380d2e3de08a90";
// Sixty zeros and four digits make the 64 hex digits of a 32-byte word, where the addresses around
// it have 40.
const std::string kPoolID = "0x" + std::string(60, '0') + "beef";
const std::string kRouter = "0x7a250d5630b4cf539739df2c5dacb4c659f2488d";
const std::string kWallet = "0x1111111111111111111111111111111111111111";

// Sync then Swap of one transaction; the token is token0 and leaves the pool on a buy.
inline std::vector<EVMLog> pairSwap(const std::string& tx, std::int64_t block, std::int64_t index, bool buy,
                                    std::int64_t tokens, std::int64_t cash, std::int64_t tokenReserve,
                                    std::int64_t cashReserve) {
  // The words are amount0In, amount1In, amount0Out and amount1Out. With 5 tokens and 2 of cash, a
  // buy gives {0, 2, 5, 0} and a sale {5, 0, 0, 2}.
  const std::string body = buy ? data({0, cash, tokens, 0}) : data({tokens, 0, 0, cash});
  // Each call uses up two log indexes, `index` and `index + 1`, so a second swap in the same block
  // has to start two further on.
  return {log(PoolReader::syncTopic(), data({tokenReserve, cashReserve}), block, index, tx, {}, kPair),
          log(PlaceInLine::swapTopicV2(), body, block, index + 1, tx,
              {addressTopic(kRouter), addressTopic(kWallet)}, kPair)};
}

// The explorer's proxy and log replies, from what a test stores.
class FakeExplorer {
 public:
  /// The key-less service's path for ethereum, answered alike.
  static constexpr const char* keylessPath = "/v2/network/mainnet/evm/1/etherscan/api";

  // Both handlers hold `this`, so the object must stay at its address while the server runs.
  FakeExplorer() {
    server.handle("/v2/api", [this](const FixtureRequest& request) { return answer(request); });
    server.handle(keylessPath, [this](const FixtureRequest& request) { return answer(request); });
  }

  test::FixtureServer server;
  std::map<std::string, json> receipts;      // hash → result (null for none)
  std::map<std::string, json> transactions;  // hash → result
  std::function<json(const FixtureRequest&)> logs = [](const FixtureRequest&) { return json::array(); };
  // Looked up by the exact text of the request's timestamp, with no search for a nearby second.
  std::map<std::string, std::int64_t> blocks;  // whole seconds since 1970 → block at or before

  std::vector<FixtureRequest> requests(const std::string& action) const {
    std::vector<FixtureRequest> out;
    for (const auto& request : server.requests()) {
      if (request.param("action") == action) out.push_back(request);
    }
    return out;
  }

  std::vector<FixtureRequest> logRequests() const { return requests("getLogs"); }

  static json page(const std::vector<EVMLog>& logs) {
    json out = json::array();
    for (const auto& l : logs) out.push_back(explorerLog(l));
    return out;
  }

 private:
  FixtureReply answer(const FixtureRequest& request) {
    const std::string action = request.param("action");
    json result = nullptr;
    if (action == "eth_getTransactionReceipt") {
      // An unknown hash leaves the result null, the same reply as for a stored null.
      if (auto it = receipts.find(request.param("txhash")); it != receipts.end()) result = it->second;
      return FixtureReply::json(json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}}.dump());
    }
    if (action == "eth_getTransactionByHash") {
      if (auto it = transactions.find(request.param("txhash")); it != transactions.end()) result = it->second;
      return FixtureReply::json(json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}}.dump());
    }
    if (action == "getblocknobytime") {
      if (auto it = blocks.find(request.param("timestamp")); it != blocks.end()) {
        return FixtureReply::json(json{{"status", "1"}, {"message", "OK"}, {"result", std::to_string(it->second)}}.dump());
      }
      return FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Error! No closest block found"})");
    }
    if (action == "getLogs") {
      const json list = logs(request);
      // A string from the callback stands for a failure and becomes the error text, which lets a
      // test fail chosen log requests.
      if (list.is_string()) return FixtureReply::json(json{{"status", "0"}, {"message", "NOTOK"}, {"result", list}}.dump());
      // No logs also has status "0", so a caller must tell it from a failure by the message or the
      // empty array.
      if (list.empty()) return FixtureReply::json(R"({"status":"0","message":"No records found","result":[]})");
      return FixtureReply::json(json{{"status", "1"}, {"message", "OK"}, {"result", list}}.dump());
    }
    return FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Error! Unknown action"})", 200);
  }
};

/// A receipt result holding the logs.
inline json receiptOf(const std::vector<EVMLog>& logs) {
  // The block is fixed at 0x3e8, which is 1000, whatever block the logs carry; tests that need the
  // two to agree build their logs at 1000.
  return json{{"blockNumber", "0x3e8"}, {"logs", FakeExplorer::page(logs)}, {"status", "0x1"}};
}

}  // namespace qx::pooltest
