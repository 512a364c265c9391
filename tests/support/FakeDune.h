#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Clock.h"
#include "support/FixtureServer.h"

namespace qx::test {

/// A Dune service on the fixture server for one stored query: executions started in turn as
/// "E1", "E2", …, and each execution's results as a test sets them.
class FakeDune {
 public:
  FixtureServer server;

  explicit FakeDune(std::int64_t query = 7) : execute_("/api/v1/query/" + std::to_string(query) + "/execute") {
    server.handle(execute_, [this](const FixtureRequest&) {
      return FixtureReply::json(nlohmann::json{{"execution_id", "E" + std::to_string(++started_)}}.dump());
    });
  }

  static std::string results(const std::string& execution) { return "/api/v1/execution/" + execution + "/results"; }
  const std::string& executePath() const { return execute_; }

  /// Running for `looks` looks, then finished with these rows (one page).
  void finishes(const std::string& execution, std::vector<nlohmann::json> rows, int looks = 0) {
    auto seen = std::make_shared<int>(0);
    server.handle(results(execution), [rows, looks, seen](const FixtureRequest& request) {
      const bool probe = request.param("limit") == "1";
      const bool done = !probe || (*seen)++ >= looks;
      nlohmann::json body{{"is_execution_finished", done},
                          {"state", done ? "QUERY_STATE_COMPLETED" : "QUERY_STATE_EXECUTING"}};
      if (!probe) body["result"] = {{"rows", rows}, {"metadata", nlohmann::json::object()}};
      return FixtureReply::json(body.dump());
    });
  }
  void state(const std::string& execution, const std::string& state) {
    server.reply(results(execution),
                 FixtureReply::json(nlohmann::json{{"is_execution_finished", false}, {"state", state}}.dump()));
  }
  void status(const std::string& execution, int status) {
    server.reply(results(execution), FixtureReply::json(R"({"error": "x"})", status));
  }
  std::vector<FixtureRequest> starts() const { return server.requests(execute_); }

 private:
  std::string execute_;
  int started_ = 0;
};

/// A sleeper that asks its caller to stop at the first wait, as a trader cancelling a pull
/// while Dune still runs the query.
class StoppingSleeper final : public Sleeper {
 public:
  explicit StoppingSleeper(std::stop_source& source) : source_(&source) {}
  bool sleep(double, std::stop_token) const override {
    source_->request_stop();
    return false;
  }

 private:
  std::stop_source* source_;
};

}  // namespace qx::test
