/*
 * Checks the Dune client and the query list against a scripted HTTP server, with no call to the
 * real service. A test sets the reply for a path, calls the client, then reads back the requests
 * the server recorded, so both the answer and what was sent are checked. An execution is started,
 * looked at with a limit of 1 until it has finished, and then read in pages of 10000. The
 * fixture's tests run on fake time, where waits are recorded instead of slept; the cancelling test
 * uses real time and a second thread.
 */
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Bundle.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Redaction.h"
#include "Venues/Dune.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {

using nlohmann::json;
using test::FixtureReply;

constexpr const char* kKey = "dune-key-7c1e93b0a4";
const std::string kResults = "/api/v1/execution/01HXEXEC/results";

/// A results reply; `next` is the top-level next offset.
FixtureReply page(bool finished, std::string state, json rows = json::array(), std::optional<std::int64_t> next = std::nullopt,
                  json metadata = json::object()) {
  json body{{"execution_id", "01HXEXEC"}, {"is_execution_finished", finished}, {"state", std::move(state)},
            {"result", {{"rows", std::move(rows)}, {"metadata", std::move(metadata)}}}};
  // Left out unless given: a page without a next offset is what ends the reading in `rows`.
  if (next) body["next_offset"] = *next;
  return FixtureReply::json(body.dump());
}

// Rows counting up from `from`, so pages can be joined and compared: numbered(0, 3), numbered(3,
// 3) and numbered(6, 2) in a row equal numbered(0, 8).
json numbered(int from, int count) {
  json rows = json::array();
  for (int i = from; i < from + count; ++i) rows.push_back({{"n", i}});
  return rows;
}

// Runs the call and hands back the failure it throws. Without a throw the test is marked failed
// but goes on with a blank failure, so the caller's own checks still run.
template <class F>
Dune::Failure failureOf(F&& call) {
  try {
    call();
  } catch (const Dune::Failure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no Dune::Failure";
  return Dune::Failure("");
}

// Without a throw this gives an empty optional, which equals no TransportFailure, so the caller's
// EXPECT_EQ reports the missing error.
template <class F>
std::optional<TransportFailure> transportFailureOf(F&& call) {
  try {
    call();
  } catch (const TransportError& error) {
    return error.failure();
  }
  return std::nullopt;
}

// The order of the members matters: the client is built from the server's address, the sleeper and
// the clock, so it comes last and is destroyed first. The sleeper moves the clock on as it waits,
// which lets deadlines pass without real time.
class DuneTest : public ::testing::Test {
 protected:
  test::FixtureServer server;
  test::FakeClock clock{0};
  test::FakeSleeper sleeper{&clock};
  Dune dune{kKey, HttpClient::make(), server.baseURL() + "/api/v1", sleeper, clock};
};

TEST_F(DuneTest, RequestsCarryTheKeyInTheirHeaderAndNothingElse) {
  server.reply("/api/v1/query/42/execute", FixtureReply::json(R"({"execution_id": "01HXEXEC", "state": "QUERY_STATE_PENDING"})"));
  server.reply(kResults, page(true, "QUERY_STATE_COMPLETED", numbered(0, 1)));
  const json parameters{{"chain", "solana"}, {"asks", "0|960|300|0|3600|50|100|300"}};
  EXPECT_EQ(dune.execute(42, parameters, "medium"), "01HXEXEC");
  // From here on this local hides the `page` helper, so replies must be set up before it.
  const auto page = dune.results("01HXEXEC", 1, 0);
  EXPECT_TRUE(page.finished);
  EXPECT_EQ(page.state, "QUERY_STATE_COMPLETED");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& start = requests[0];
  EXPECT_EQ(start.method, "POST");
  EXPECT_EQ(start.headers.at("content-type"), "application/json");
  EXPECT_EQ(json::parse(start.body), (json{{"query_parameters", parameters}, {"performance", "medium"}}));
  const auto& look = requests[1];
  EXPECT_EQ(look.method, "GET");
  EXPECT_EQ(look.path, kResults);
  EXPECT_EQ(look.query, (std::vector<std::pair<std::string, std::string>>{{"limit", "1"}, {"offset", "0"}}));
  for (const auto& request : requests) {
    EXPECT_EQ(request.headers.at("x-dune-api-key"), kKey);
    // The message is evaluated only when the check fails, so at() is not reached while the header
    // is absent.
    EXPECT_FALSE(request.headers.contains("user-agent")) << request.headers.at("user-agent");
    EXPECT_EQ(request.body.find(kKey), std::string::npos);
    for (const auto& [name, value] : request.query) EXPECT_EQ(value.find(kKey), std::string::npos);
  }
  // The key is known to the redaction, so no log line or problem report can hold it.
  EXPECT_EQ(Redact::text(std::string("failed with ") + kKey).find(kKey), std::string::npos);

  // `all` starts a "medium" execution and reads what it gives.
  server.clearRequests();
  EXPECT_EQ(dune.all(42, parameters, 5, false).rows, numbered(0, 1).get<std::vector<json>>());
  const auto started = server.requests("/api/v1/query/42/execute");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(json::parse(started[0].body)["performance"], "medium");
  EXPECT_EQ(server.requests(kResults).size(), 2u) << "one look, one page";
}

TEST_F(DuneTest, StatusesOutsideTwoHundredAreFailuresWithTheStartOfTheBody) {
  struct Case {
    int status;
    bool key, credits, busy;
  };
  // 499 and 500 sit on either side of the line where a status begins to count as busy; 429 is the
  // busy status below it. 404 and 499 belong to no group.
  const Case cases[] = {{401, true, false, false}, {403, true, false, false}, {402, false, true, false},
                        {429, false, false, true}, {500, false, false, true}, {503, false, false, true},
                        {404, false, false, false}, {499, false, false, false}};
  for (const auto& c : cases) {
    server.reply(kResults, FixtureReply::json(R"({"error": "nope"})", c.status));
    const auto failure = failureOf([&] { dune.results("01HXEXEC", 1, 0); });
    EXPECT_EQ(failure.status(), c.status);
    EXPECT_EQ(failure.description(), "Dune answered " + std::to_string(c.status) + R"(: {"error": "nope"})");
    EXPECT_EQ(failure.isKey(), c.key) << c.status;
    EXPECT_EQ(failure.isCredits(), c.credits) << c.status;
    EXPECT_EQ(failure.isBusy(), c.busy) << c.status;
    EXPECT_FALSE(failure.stopped());
  }

  // A 200 list is no answer either; only the first 300 bytes are quoted, a character cut
  // in two becomes U+FFFD.
  const std::string list = "[\"" + std::string(297, 'a') + "\xc3\xa9\"]";
  server.reply(kResults, FixtureReply::json(list));
  const auto failure = failureOf([&] { dune.results("01HXEXEC", 1, 0); });
  EXPECT_EQ(failure.status(), 200);
  // The opening bracket and quote plus 297 letters make 299 bytes, so byte 300 is the first half
  // of the two-byte character. The cut leaves that half alone, and it is replaced.
  EXPECT_EQ(failure.description(), "Dune answered 200: [\"" + std::string(297, 'a') + "\xef\xbf\xbd");

  // A 200 body that is not JSON fails with the JSON reading's own error.
  server.reply(kResults, FixtureReply::json("<html>"));
  EXPECT_THROW(dune.results("01HXEXEC", 1, 0), DecodingError);
}

TEST_F(DuneTest, AStartWithoutAUsableExecutionIDFails) {
  // In turn: no id, an id that is not a string, an id that would change the request path, and an
  // empty id.
  for (const char* reply : {R"({"state": "QUERY_STATE_PENDING"})", R"({"execution_id": 12345})",
                            R"({"execution_id": "../../query/1/execute"})", R"({"execution_id": ""})"}) {
    server.reply("/api/v1/query/42/execute", FixtureReply::json(reply));
    const auto failure = failureOf([&] { dune.execute(42, json::object(), "medium"); });
    EXPECT_EQ(failure.description(), "Dune gave no execution id for query 42.") << reply;
    // The HTTP exchange itself succeeded, so the failure carries 0 and not the reply's status.
    EXPECT_EQ(failure.status(), 0);
    EXPECT_FALSE(failure.stopped());
  }
  // Parameters that have no JSON form fail before anything is sent.
  server.clearRequests();
  // A lone 0xff byte is not UTF-8, which the JSON library refuses to write out.
  EXPECT_ANY_THROW(dune.execute(42, json{{"bad", std::string("\xff")}}, "medium"));
  // The JSON library writes NaN as null without an error, so this throw depends on a check of the
  // client's own; without it the query would run with a null parameter.
  EXPECT_ANY_THROW(dune.execute(42, json{{"bad", std::nan("")}}, "medium"));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(DuneTest, OnlyPathSafeExecutionIDsAreAskedFor) {
  for (const char* id : {"../query/1/execute", "01HX?x=1", "a/b", "", "01 HX", "..", "%2e%2e"}) {
    const auto failure = failureOf([&] { dune.results(id, 1, 0); });
    EXPECT_EQ(failure.status(), 0) << id;
    EXPECT_FALSE(failure.stopped());
  }
  EXPECT_TRUE(server.requests().empty());
  // Letters of both cases, digits, hyphen and underscore pass; the dots, slashes, spaces, percent
  // and question marks above do not.
  EXPECT_TRUE(Dune::isExecutionID("01HX-abc_DEF9"));
}

TEST_F(DuneTest, RowsWaitForTheExecutionAndReadEveryPage) {
  // Two looks that find it running, then finished; three pages of rows (few rows each: the
  // pages follow the next offsets, whatever their length).
  int looks = 0;
  // One path serves both kinds of request, told apart by the limit: 1 is a look at the state,
  // anything else a page of rows. `looks` is shared with the test body, which sets it later to
  // skip the waiting.
  server.handle(kResults, [&](const test::FixtureRequest& request) {
    if (request.param("limit") == "1") {
      ++looks;
      // A state that is not an end state, or no finished flag at all, means "wait".
      if (looks == 1) return FixtureReply::json(R"({"state": "QUERY_STATE_EXECUTING"})");
      return page(looks > 2, looks > 2 ? "QUERY_STATE_COMPLETED" : "QUERY_STATE_PENDING");
    }
    const auto offset = std::stoi(request.param("offset"));
    if (offset == 0) {
      json body = json::parse(page(true, "QUERY_STATE_COMPLETED", numbered(0, 3), 10000, {{"column_names", {"n"}}}).body);
      // Following this decoy would ask for offset 5, which the list of offsets below would show.
      body["result"]["next_offset"] = 5;  // only the top-level offset counts
      return FixtureReply::json(body.dump());
    }
    // The metadata differs from the first page's, to prove that the result keeps the first.
    if (offset == 10000) return page(true, "QUERY_STATE_COMPLETED", numbered(3, 3), 20000, {{"other", 1}});
    return page(true, "QUERY_STATE_COMPLETED", numbered(6, 2));
  });

  const auto result = dune.rows("01HXEXEC", 5, false);
  EXPECT_EQ(result.rows, numbered(0, 8).get<std::vector<json>>());
  EXPECT_EQ(result.metadata, (json{{"column_names", {"n"}}}));
  // Three looks, two waits: none follows the look that finds the execution finished.
  EXPECT_EQ(sleeper.waits(), (std::vector<double>{5, 5}));
  std::vector<std::string> offsets;
  for (const auto& request : server.requests(kResults)) {
    if (request.param("limit") == "10000") offsets.push_back(request.param("offset"));
  }
  EXPECT_EQ(offsets, (std::vector<std::string>{"0", "10000", "20000"}));

  // With the first-page flag, one page.
  looks = 10;
  // The first page names 10000 as its next offset, yet only its own three rows come back.
  EXPECT_EQ(dune.rows("01HXEXEC", 5, true).rows.size(), 3u);
}

TEST_F(DuneTest, AnExecutionThatStoppedOnDuneFailsEvenWhenMarkedFinished) {
  for (const char* state : {"QUERY_STATE_FAILED", "QUERY_STATE_CANCELLED", "QUERY_STATE_EXPIRED"}) {
    server.reply(kResults, page(true, state));
    const auto failure = failureOf([&] { dune.rows("01HXEXEC", 5, false); });
    EXPECT_EQ(failure.description(), std::string("Execution 01HXEXEC stopped on Dune (") + state + ").");
    EXPECT_TRUE(failure.stopped());
    EXPECT_EQ(failure.status(), 0);
  }
  // A next page that does not lie further on would be read for ever.
  server.reply(kResults, page(true, "QUERY_STATE_COMPLETED", numbered(0, 2), 0));
  // The page read at offset 0 names 0 as the next.
  EXPECT_EQ(failureOf([&] { dune.rows("01HXEXEC", 5, false); }).description(),
            "Dune named a next page that does not move forward.");
}

TEST_F(DuneTest, AWaitEndsAtItsDeadlineAndAtARefusedAddress) {
  server.reply(kResults, page(false, "QUERY_STATE_EXECUTING"));
  // With a poll of 5 and a deadline at 12, the looks fall at 0, 5 and 10. The last wait is cut to
  // the 2 seconds left, and at 12 the call times out without a fourth look.
  const auto ended = transportFailureOf([&] { dune.rows("01HXEXEC", 5, false, {{}, clock.now() + 12}); });
  EXPECT_EQ(ended, TransportFailure::timedOut);
  EXPECT_EQ(sleeper.waits(), (std::vector<double>{5, 5, 2}));
  EXPECT_EQ(server.requests(kResults).size(), 3u);

  // Plain http to another machine would carry the key in the clear: nothing is sent.
  const Dune remote(kKey, HttpClient::make(), "http://dune.example/api/v1/", sleeper, clock);
  EXPECT_EQ(transportFailureOf([&] { remote.results("01HXEXEC", 1, 0); }), TransportFailure::unsupportedURL);
}

TEST(DuneCancel, StoppingEndsASleepAndATransferAtOnce) {
  test::FixtureServer server;
  const Dune dune(kKey, HttpClient::make(), server.baseURL() + "/api/v1/");
  // Calls `rows` with no deadline, so only the stop, requested from another thread after 200 ms,
  // can end it. Returns the real seconds taken.
  const auto stoppedAfter = [&](double poll) {
    std::stop_source source;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      source.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto failure = transportFailureOf([&] { dune.rows("01HXEXEC", poll, false, {source.get_token(), std::nullopt}); });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Needed before the lambda returns: the thread refers to `source`, and destroying a
    // std::thread that is still joinable ends the process.
    stopper.join();
    EXPECT_EQ(failure, TransportFailure::cancelled);
    return took;
  };
  // An hour's poll: the stop ends the sleep.
  server.reply(kResults, page(false, "QUERY_STATE_EXECUTING"));
  EXPECT_LT(stoppedAfter(3600), 30);
  // A reply that takes half a minute: the stop ends the transfer.
  FixtureReply slow = page(false, "QUERY_STATE_EXECUTING");
  slow.delaySeconds = 30;
  server.reply(kResults, slow);
  // The bound lies below the reply's 30 second delay, so a client that waited for the whole
  // transfer would fail here.
  EXPECT_LT(stoppedAfter(1), 20);
}

TEST(DuneQueries, FindTheFirstEntryOfTheExactName) {
  test::TempDir bundle;
  // The temporary stream replaces the old content and is closed at the end of the statement, so
  // the text is on disk before the next lookup reads it.
  const auto write = [&](const std::string& text) { std::ofstream(bundle / "queries.json") << text; };
  EXPECT_EQ(DuneQueries::id("ev_controls", bundle.path()), 0) << "no file";
  write(R"({"queries": [{"name": "field", "id": 7}, {"name": "ev_controls", "id": 4321}, {"name": "ev_controls", "id": 9}]})");
  // Two entries share the name; the first, 4321, wins over the later 9.
  EXPECT_EQ(DuneQueries::id("ev_controls", bundle.path()), 4321);
  EXPECT_EQ(DuneQueries::id("EV_controls", bundle.path()), 0);
  EXPECT_EQ(DuneQueries::id("missing", bundle.path()), 0);
  EXPECT_EQ(DuneQueries::id("ev_controls", std::nullopt), 0);
  // An unreadable or wrongly shaped list gives 0, just like a missing name, and does not throw. An
  // id written as a string is not converted.
  for (const char* broken : {"not json", R"({"queries": {}})", R"({"queries": [{"name": "ev_controls", "id": "4321"}]})",
                             R"({"other": []})"}) {
    write(broken);
    EXPECT_EQ(DuneQueries::id("ev_controls", bundle.path()), 0) << broken;
  }

  // The core's own resource decodes and names the control query.
  const auto file = json::parse(coreResource("queries", "json")).get<DuneQueries::File>();
  EXPECT_TRUE(std::any_of(file.queries.begin(), file.queries.end(),
                          [](const DuneQueries::Query& query) { return query.name == "ev_controls"; }));
}

}  // namespace
}  // namespace qx
