/*
 * Follows a question about the field from its parameters, through execution on a fake Dune server,
 * to the finished study. The first tests call the pure steps directly: writing an Ask as query
 * parameters and turning result rows into entries. The fixture then runs whole pulls over HTTP
 * against the fake, with a fake clock and sleeper, and records the progress lines. Executions
 * named E1, E2 and so on answer the questions in the order they are started, so the number of
 * starts shows how far a pull got. A pull is all or nothing: a failure throws and returns no
 * partial study.
 */
#include <cmath>
#include <limits>
#include <stop_token>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/Http.h"
#include "Regimes/FieldPull.h"
#include "support/FakeDune.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace field_pull_tests {

using nlohmann::json;
using Field::Ask;
using Field::Entry;
using test::FakeDune;

// The fake server and the pull must be given the same query number.
constexpr std::int64_t kQuery = 4242;
constexpr double kBuy = 1'700'000'000;
const std::string kMint = "So11111111111111111111111111111111111111112";
const std::string kOtherMint = "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr";

// Several values are chosen for their edges: a window start and ageMax with fractions, to show how
// they become whole seconds; lineMin at 0, which must not be taken for an absent bound; and ageMin
// left unset.
Ask solanaAsk(const std::string& type, double horizon = 3600) {
  Ask ask;
  ask.type = type;
  ask.letter = "A";
  ask.text = "token.age < 1h";
  ask.chain = "solana";
  ask.windows = {{1'699'999'200, 1'700'006'400}, {1'700'020'800.7, 1'700'024'400}};
  ask.ageMax = 3599.9;
  ask.lineMin = 0;
  ask.lineMax = 50;
  ask.horizon = horizon;
  return ask;
}

// The cells are plain JSON, so a test can pass texts or unusable values. The added wallet column
// shows that columns nobody asked for do no harm.
json row(const std::string& token, json entryT, json t, json price) {
  return json{{"token", token}, {"entry_t", std::move(entryT)}, {"t", std::move(t)}, {"price", std::move(price)},
              {"wallet", "ignored"}};
}

/// Rows of one token bought at kBuy with `count` observations a second apart.
std::vector<json> pathRows(const std::string& token, int count) {
  std::vector<json> rows;
  // The price is the offset plus one, so a kept point can be recognised from either number: offset
  // 5 has price 6.
  for (int i = 0; i < count; ++i) rows.push_back(row(token, kBuy, kBuy + i, 1 + i));
  return rows;
}

TEST(FieldPullParameters, AreTheQuestionWrittenAsTexts) {
  // Fractions are cut off, not rounded: 1'700'020'800.7 becomes 1700020800 and 3599.9 becomes
  // 3599. An absent bound is sent as an empty text, so the query still receives all nine
  // parameters.
  const auto sent = Field::parameters(solanaAsk("solana.1a2b"), "study-7");
  EXPECT_EQ(sent, (std::map<std::string, std::string>{{"chain", "solana"},
                                                      {"windows", "1699999200-1700006400,1700020800-1700024400"},
                                                      {"age_min", ""},
                                                      {"age_max", "3599"},
                                                      {"line_min", "0"},
                                                      {"line_max", "50"},
                                                      {"horizon", "3600"},
                                                      {"per_type", "400"},
                                                      {"seed", "study-7"}}));

  // 86'400.9 would round up to 86401; the expected 86400 confirms the cut. An empty window list
  // also becomes an empty text.
  Ask bare = solanaAsk("A", 86'400.9);
  bare.windows.clear();
  bare.ageMax.reset();
  bare.lineMin.reset();
  bare.lineMax.reset();
  const auto empty = Field::parameters(bare, "s");
  EXPECT_EQ(empty.at("windows"), "");
  EXPECT_EQ(empty.at("age_max"), "");
  EXPECT_EQ(empty.at("line_min"), "");
  EXPECT_EQ(empty.at("horizon"), "86400");
}

// Dune pastes parameters into the query's text, so nothing unchecked may reach it.
TEST(FieldPullParameters, RefuseWhatCouldChangeTheQuery) {
  struct Case {
    const char* what;
    std::function<void(Ask&, std::string&)> spoil;
  };
  // The horizon of 1e19 is above the largest signed 64-bit number, about 9.22e18, so it has to be
  // refused before it is converted to whole seconds. NaN and infinity have no whole-number form
  // either.
  const std::vector<Case> cases{
      {"a chain outside the table", [](Ask& a, std::string&) { a.chain = "solana' OR 1=1 --"; }},
      {"a seed with a quote", [](Ask&, std::string& s) { s = "x'; drop table t; --"; }},
      {"an empty seed", [](Ask&, std::string& s) { s.clear(); }},
      {"a seed too long", [](Ask&, std::string& s) { s = std::string(65, 'a'); }},
      {"an age that is not a number", [](Ask& a, std::string&) { a.ageMin = std::nan(""); }},
      {"an infinite window", [](Ask& a, std::string&) { a.windows[0].to = std::numeric_limits<double>::infinity(); }},
      {"a horizon beyond 64 bits", [](Ask& a, std::string&) { a.horizon = 1e19; }},
  };
  // Starts from a valid question and seed in each round, so that the exception can come only from
  // the one spoilt value.
  for (const auto& c : cases) {
    Ask ask = solanaAsk("A");
    std::string seed = "ok";
    c.spoil(ask, seed);
    EXPECT_THROW(Field::parameters(ask, seed), Field::AskError) << c.what;
  }
  // A seed of 64 characters is the longest accepted; the table above refuses 65.
  EXPECT_NO_THROW(Field::parameters(solanaAsk("A"), std::string(64, 'a') + ""));
}

TEST(FieldEntries, KeepTheObservationsBetweenTheBuyAndTheHorizon) {
  // The offset is t minus entry_t. Unusable rows are skipped one by one without losing the token:
  // of these eleven rows three remain, at offsets 0, 600 and 3600.
  const std::vector<json> rows{
      row(kMint, kBuy, kBuy - 30, 1.0),          // 30 s early: the buy's own price, at 0
      row(kMint, kBuy, kBuy - 61, 9.0),          // too early
      row(kMint, "1700000000", kBuy + 600, "2"),  // texts read as numbers
      row(kMint, kBuy, kBuy + 3600, 3.0),        // exactly at the horizon
      row(kMint, kBuy, kBuy + 3601, 9.0),        // a second past it
      row(kMint, "soon", kBuy + 60, 9.0),        // unreadable time
      row(kMint, kBuy, kBuy + 70, 0),            // no price
      row(kMint, kBuy, kBuy + 80, -1),
      row(kMint, kBuy, kBuy + 90, "inf"),
      json{{"token", kMint}, {"entry_t", kBuy}, {"t", kBuy + 100}},  // a column missing
      json{{"token", 12}, {"entry_t", kBuy}, {"t", kBuy + 100}, {"price", 1}},
  };
  EXPECT_EQ(Field::entries(rows, 3600), (std::vector<Entry>{{kMint, kBuy, {{0, 1}, {600, 2}, {3600, 3}}}}));
}

TEST(FieldEntries, OneEntryPerTokenWithTwoPointsByBuyTime) {
  const double later = kBuy + 500;
  // The rows are deliberately out of order, both between tokens and within kMint, where offset 120
  // comes before offset 0.
  const std::vector<json> rows{
      row(kOtherMint, later, later, 1), row(kOtherMint, later, later + 60, 2),
      row("Lone1111111111111111111111111111111111111111", kBuy, kBuy, 1),  // a single row gives nothing
      row(kMint, kBuy, kBuy + 120, 4),
      row(kMint, kBuy + 100, kBuy + 100, 2),  // another buy time: measured from its own row
      row("Early", later, later, 1), row("Early", later, later + 1, 1),
  };
  const auto found = Field::entries(rows, 3600);
  // Four tokens came in, but the one with a single row has no path and is left out.
  ASSERT_EQ(found.size(), 3u);
  // The offsets are 120 from the first row and 0 from the second, whose own buy time is 100
  // seconds later. The points come out sorted by offset, and the entry carries the earlier buy
  // time.
  EXPECT_EQ(found[0], (Entry{kMint, kBuy, {{0, 2}, {120, 4}}}));
  EXPECT_EQ(found[1].token, kOtherMint);  // same time: by token text
  EXPECT_EQ(found[2].token, "Early");
  EXPECT_EQ(found[2].at, later);
}

TEST(FieldEntries, ThinTheirPathEvenlyKeepingTheEnds) {
  struct Case {
    int count;
    std::size_t kept;
    double secondOffset;
  };
  // Up to 120 points stay as they are; above that every n-th is kept, and the last one is added if
  // the step misses it. With 240 points the step is 2: offsets 0 to 238 give 120 points, and 239
  // makes 121. With 241 the step is 3: offsets 0 to 240 give 81, the last already among them.
  for (const Case& c : {Case{120, 120, 1}, Case{240, 121, 2}, Case{241, 81, 3}, Case{2, 2, 1}}) {
    const auto found = Field::entries(pathRows(kMint, c.count), 3600);
    ASSERT_EQ(found.size(), 1u) << c.count;
    const auto& points = found.front().points;
    EXPECT_EQ(points.size(), c.kept) << c.count;
    EXPECT_EQ(points[1][0], c.secondOffset) << c.count;
    EXPECT_EQ(points.front(), (std::vector<double>{0, 1})) << c.count;
    // The final price matters to whoever reads the path to its end, so thinning must not drop it.
    EXPECT_EQ(points.back(), (std::vector<double>{c.count - 1.0, static_cast<double>(c.count)})) << c.count;
  }
}

// Without a family the token text is not checked and all three tokens pass. With one, texts that
// are not addresses of that family are dropped.
TEST(FieldEntries, WithAFamilyKeepOnlyItsAddresses) {
  std::vector<json> rows = pathRows(kMint, 2);
  for (auto& r : pathRows("0x00000000000000000000000000000000000000aa", 2)) rows.push_back(r);
  for (auto& r : pathRows("<script>", 2)) rows.push_back(r);
  EXPECT_EQ(Field::entries(rows, 3600).size(), 3u);
  const auto solana = Field::entries(rows, 3600, Network::Family::solana);
  ASSERT_EQ(solana.size(), 1u);
  EXPECT_EQ(solana.front().token, kMint);
  EXPECT_EQ(Field::chainFamily("bnb"), Network::Family::evm);
  EXPECT_EQ(Field::chainFamily("solana"), Network::Family::solana);
  // A chain name without a family gives no value, which callers must handle.
  EXPECT_EQ(Field::chainFamily("hyperliquid"), std::nullopt);
}

// The order of the members matters: the sleeper takes the clock's address, and the client needs
// the server's URL as well as the sleeper and clock, so they must be declared, and thereby built,
// before it.
class FieldPullTest : public ::testing::Test {
 protected:
  FakeDune service{kQuery};
  test::FakeClock continuous{0};
  test::FakeSleeper sleeper{&continuous};
  Dune dune{"dune-key-9c1d", HttpClient::make(), service.server.baseURL() + "/api/v1/", sleeper, continuous};
  std::vector<std::string> lines;
  // Captures the fixture, so lines collects the reports of any pull given this callback.
  Field::PullProgress progress = [this](const std::string& line) { lines.push_back(line); };

  Field::File pull(const std::vector<Ask>& asks, std::vector<std::string> wallets = {"w"},
                   const Dune::Bounds& bounds = {}) {
    return Field::pull(asks, std::move(wallets), dune, kQuery, "seed-1", 2, 1'700'100'000, progress, bounds);
  }
};

TEST_F(FieldPullTest, AsksEveryQuestionInTurnAndAnswersTheWholeStudy) {
  service.finishes("E1", pathRows(kMint, 3), 2);
  service.finishes("E2", {});
  std::vector<json> second = pathRows(kOtherMint, 2);
  // A lone row counts in the "3 rows" of the progress line but yields no entry, hence "1 tokens".
  second.push_back(row("Lone", kBuy, kBuy, 1));
  service.finishes("E3", second);
  // The first and third question share a type but differ in horizon, which makes it possible to
  // tell which of them was sent and whose entries remain.
  const std::vector<Ask> asks{solanaAsk("solana.aa"), solanaAsk("base.bb"), solanaAsk("solana.aa", 900)};

  const auto file = pull(asks, {"b", "a", "B"});

  EXPECT_EQ(file.wallets, (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_EQ(file.madeAt, 1'700'100'000);
  EXPECT_EQ(file.asks, asks);
  // The later question of the same type replaces the earlier one's entries.
  ASSERT_EQ(file.entries.size(), 2u);
  // Entries are keyed by type, so two questions of one type leave one list, while asks still holds
  // all three questions.
  EXPECT_EQ(file.entries.at("solana.aa"), (std::vector<Entry>{{kOtherMint, kBuy, {{0, 1}, {1, 2}}}}));
  EXPECT_TRUE(file.entries.at("base.bb").empty());
  EXPECT_EQ(lines, (std::vector<std::string>{"Type solana.aa: 3 rows, 1 tokens", "Type base.bb: 0 rows, 0 tokens",
                                             "Type solana.aa: 3 rows, 1 tokens"}));

  const auto starts = service.starts();
  ASSERT_EQ(starts.size(), 3u);
  // The third start belongs to the question with horizon 900, so this shows that the parameters
  // are made anew for each question.
  const json body = json::parse(starts[2].body);
  EXPECT_EQ(body["performance"], "medium");
  EXPECT_EQ(body["query_parameters"]["horizon"], "900");
  EXPECT_EQ(body["query_parameters"]["per_type"], "400");
  EXPECT_EQ(body["query_parameters"]["seed"], "seed-1");
  EXPECT_EQ(body["query_parameters"].size(), 9u);
  EXPECT_EQ(starts[0].headers.at("x-dune-api-key"), "dune-key-9c1d");
}

TEST_F(FieldPullTest, WithoutQuestionsStartsNothing) {
  const auto file = pull({}, {"z", "y"});
  EXPECT_TRUE(service.starts().empty());
  EXPECT_TRUE(lines.empty());
  // The study is still complete in form: sorted wallets and the given time, with empty questions
  // and entries.
  EXPECT_EQ(file, Field::File({"y", "z"}, 1'700'100'000, {}, {}));
}

TEST_F(FieldPullTest, OneFailedQuestionLosesThePullAndRunsNoMore) {
  struct Case {
    const char* what;
    std::function<void(FakeDune&)> fail;
    std::string message;
  };
  const std::vector<Case> cases{
      {"stopped on Dune", [](FakeDune& s) { s.state("E2", "QUERY_STATE_FAILED"); },
       "Execution E2 stopped on Dune (QUERY_STATE_FAILED)."},
      {"out of credits", [](FakeDune& s) { s.status("E2", 402); }, "Dune answered 402"},
  };
  for (const auto& c : cases) {
    // A new server for each case makes the executions start again at E1 and keeps the count of
    // starts separate.
    FakeDune failing{kQuery};
    const Dune client("k", HttpClient::make(), failing.server.baseURL() + "/api/v1/", sleeper, continuous);
    failing.finishes("E1", pathRows(kMint, 2));
    c.fail(failing);
    lines.clear();
    try {
      // The first question succeeds, the second fails and the third must never be started, so two
      // starts and one progress line are expected.
      Field::pull({solanaAsk("A"), solanaAsk("B"), solanaAsk("C")}, {"w"}, client, kQuery, "s", 2, 0, progress);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Dune::Failure& failure) {
      // Compares the beginning only; rfind with position 0 finds the message nowhere but at the
      // start.
      EXPECT_EQ(failure.description().rfind(c.message, 0), 0u) << c.what << ": " << failure.description();
    }
    EXPECT_EQ(failing.starts().size(), 2u) << c.what;
    EXPECT_EQ(lines, (std::vector<std::string>{"Type A: 2 rows, 1 tokens"})) << c.what;
  }
}

// The valid question comes first, yet nothing is started: the parameters of all questions are
// checked before the first execution, so a bad one costs no run.
TEST_F(FieldPullTest, AQuestionThatCannotBeSentStopsThePullBeforeAnyExecution) {
  Ask spoilt = solanaAsk("B");
  spoilt.chain = "hyperliquid";
  EXPECT_THROW(pull({solanaAsk("A"), spoilt}), Field::AskError);
  EXPECT_TRUE(service.starts().empty());
}

TEST_F(FieldPullTest, CancellingEndsTheWaitAndThePull) {
  service.finishes("E1", pathRows(kMint, 2), 5);
  std::stop_source source;
  // Shares the stop source with the token passed below, so the stop is requested from inside the
  // pull's own wait and needs no second thread.
  const test::StoppingSleeper cancelling(source);
  const Dune client("k", HttpClient::make(), service.server.baseURL() + "/api/v1/", cancelling, continuous);
  try {
    Field::pull({solanaAsk("A"), solanaAsk("B")}, {"w"}, client, kQuery, "s", 2, 0, progress,
                {source.get_token(), std::nullopt});
    ADD_FAILURE() << "not cancelled";
  } catch (const TransportError& error) {
    // Cancelling surfaces as a transport error and not as a Dune::Failure, so callers can tell it
    // from a failed query.
    EXPECT_EQ(error.failure(), TransportFailure::cancelled);
  }
  // The running execution was the last one: the second question is not started, and the first
  // reports no line.
  EXPECT_EQ(service.starts().size(), 1u);
  EXPECT_TRUE(lines.empty());
}

}  // namespace field_pull_tests
}  // namespace
}  // namespace qx
