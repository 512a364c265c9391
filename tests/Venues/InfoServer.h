/*
 * Stands in for the info endpoint over a local HTTP server, so that a HyperliquidSource under test
 * makes real requests and gets canned replies. A test registers replies by request type, takes a
 * source from reader(), runs it, and then reads back what was sent with bodies(). The free
 * functions build matching data: JSON as the endpoint sends it and the Fill a source is expected
 * to make of it.
 */
#pragma once

// A fixture Hyperliquid info endpoint: replies chosen by the body's "type".

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Venues/HyperliquidSource.h"
#include "support/FixtureServer.h"

namespace qx::test {

inline const std::string kWallet = "0xAbCd000000000000000000000000000000000001";

struct InfoServer {
  using Answer = std::function<FixtureReply(const nlohmann::json& body)>;

  // The handler set in the constructor keeps a pointer to this object, so an InfoServer must stay
  // where it was made while requests can arrive.
  FixtureServer server;
  std::map<std::string, Answer> answers;

  InfoServer() {
    // The table is searched when a request arrives, so replies can be added or replaced after
    // construction, also between two requests.
    server.handle("/info", [this](const FixtureRequest& request) {
      // With exceptions turned off, malformed text gives a discarded value, which the next line
      // turns into a 400.
      const auto body = nlohmann::json::parse(request.body, nullptr, false);
      if (body.is_discarded() || !body.contains("type")) return FixtureReply::json("{}", 400);
      const auto found = answers.find(body["type"].get<std::string>());
      // A type without a registered reply gets a 404, so a forgotten reply shows up as a failed
      // request.
      if (found == answers.end()) return FixtureReply::json("{}", 404);
      return found->second(body);
    });
  }

  /// The same reply to every request of one type.
  void reply(const std::string& type, const nlohmann::json& body, int status = 200) {
    // The body is turned into text once and held by the answer, so the caller's JSON need not live
    // on.
    answers[type] = [text = body.dump(), status](const nlohmann::json&) { return FixtureReply::json(text, status); };
  }
  void replyText(const std::string& type, std::string text, int status = 200) {
    // The text goes out as it stands, so unlike reply() this can send a body that is not valid
    // JSON.
    answers[type] = [text = std::move(text), status](const nlohmann::json&) { return FixtureReply::json(text, status); };
  }

  HyperliquidSource reader(HyperliquidPaging paging = {}) const {
    return HyperliquidSource(HttpClient::make(), server.baseURL() + "/info", paging);
  }

  /// The bodies sent, of one type or of all.
  std::vector<nlohmann::json> bodies(const std::string& type = "") const {
    // With an empty type every body is kept, an unparsable one as a discarded value. With a type
    // given, bodies without that type are left out.
    std::vector<nlohmann::json> out;
    for (const auto& request : server.requests("/info")) {
      auto body = nlohmann::json::parse(request.body, nullptr, false);
      if (type.empty() || (body.contains("type") && body["type"] == type)) out.push_back(std::move(body));
    }
    return out;
  }
};

// The prices, sizes and fees are texts while time and tid are numbers. The dir is not derived from
// side, so a fill with another side needs its dir passed as well.
inline nlohmann::json fillJSON(const std::string& coin, std::int64_t time, std::int64_t tid, const std::string& dir = "Buy",
                               const std::string& hash = "0xabc1", const std::string& side = "B",
                               const std::string& px = "1.5", const std::string& sz = "2", const std::string& fee = "0",
                               const std::string& feeToken = "USDC") {
  return {{"coin", coin}, {"px", px},   {"sz", sz},   {"side", side},         {"time", time},
          {"dir", dir},   {"hash", hash}, {"fee", fee}, {"feeToken", feeToken}, {"tid", tid}};
}

inline HyperliquidSource::Fill fill(const std::string& coin, std::int64_t time, std::int64_t tid,
                                    const std::string& hash = "0xabc1", const std::string& side = "B",
                                    const std::string& px = "1.5", const std::string& sz = "2",
                                    const std::string& fee = "0", const std::string& feeToken = "USDC") {
  // Here the direction follows the side: "B" gives "Buy" and anything else "Sell". With the
  // defaults of both functions the result agrees with fillJSON().
  return {coin, px, sz, side, time, side == "B" ? "Buy" : "Sell", hash, fee, feeToken, tid};
}

inline nlohmann::json ledgerJSON(std::int64_t time, const std::string& hash, nlohmann::json delta) {
  return {{"time", time}, {"hash", hash}, {"delta", std::move(delta)}};
}

/// Spot metadata with USDC at index 0, PURR at 1 (pair "PURR/USDC") and HYPE at 150
/// (pair "@107").
inline nlohmann::json spotMetaJSON() {
  // A pair names its tokens by their index value, not by their place in the array: 150 in "@107"
  // means HYPE, which is the third entry.
  return {{"tokens",
           nlohmann::json::array({{{"name", "USDC"}, {"index", 0}, {"szDecimals", 8}},
                                  {{"name", "PURR"}, {"index", 1}},
                                  {{"name", "HYPE"}, {"index", 150}}})},
          {"universe", nlohmann::json::array({{{"name", "PURR/USDC"}, {"tokens", {1, 0}}, {"index", 0}},
                                              {{"name", "@107"}, {"tokens", {150, 0}}}})}};
}

}  // namespace qx::test
