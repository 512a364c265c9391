// The advisors model and asking it through the central model: one request per advisor, the
// current check on the way back, the sample's answers kept in memory, failures in the problem
// log (without the server's key), and the local model's probe where the newest one decides.
#include <gtest/gtest.h>

#include <fstream>

#include "App/ModelHarness.h"
#include "Coaching/SavedCoaching.h"
#include "Model/Advisors.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/AppModelMaker.h"
#include "Model/ModelGround.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Records/LedgerPolicy.h"
#include "Sample/Sample.h"
#include "support/FixtureServer.h"

namespace qx::app {
namespace {
namespace advisors_tests {

using ::qx::test::FixtureReply;
using ::qx::test::FixtureServer;

// Asks the advisors for real, with a shell script in place of `claude` and a local HTTP server in
// place of the model server. Most tests build a model with a finished review, start a request,
// wait for its callback and then compare the published answers, errors and requests in progress
// with the saved files and the problem log. A gated script holds a request open until the test
// opens the gate, which allows a second request or a wallet switch to happen in the middle.
// Callbacks are awaited with `until`, since answers arrive later through the event loop.
constexpr std::string_view kAnswer =
    R"({"structured_output":{"headline":"H","summary":"S","strengths":[],"leaks":[],"rules":[],"experiment":"E"}})";

/// A stand-in `claude` in a folder of its own: it counts its runs, waits for a gate file when
/// asked to, and prints `output`.
struct FakeTool {
  // Writes the script in the order it runs: read the input, record the run, wait for the gate if
  // there is one, print the answer.
  explicit FakeTool(std::string output, bool gated = false) {
    const auto script = folder / "claude";
    std::ofstream out(script);
    // Input is read to its end first, so the caller never writes into a closed pipe. Each run
    // appends one line to `runs`, which is what `runs()` counts.
    out << "#!/bin/sh\ncat >/dev/null\necho run >> '" << (folder / "runs").string() << "'\n";
    if (gated) out << "while [ ! -f '" << gate().string() << "' ]; do sleep 0.02; done\n";
    // The quoted 'EOF' stops the shell from expanding dollar signs, backticks or backslashes in
    // the output, so JSON is printed unchanged. The output must not contain a line that is just
    // EOF.
    out << "cat <<'EOF'\n" << output << "\nEOF\n";
    // Closing flushes the script to disk, and it has to happen before the first run: Linux refuses
    // to execute a file that is still open for writing.
    out.close();
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  // The script's folder leads the path, so `claude` resolves to it ahead of an installed one. The
  // system folders stay because the script itself needs `cat` and `sleep`.
  ChildProcess::Environment environment() const {
    return {{"PATH", folder.path().string() + ":/usr/bin:/bin"}, {"HOME", (folder / "home").string()}};
  }
  std::filesystem::path gate() const { return folder / "gate"; }
  // Only the file's existence matters to the waiting script; it looks again every 0.02 seconds.
  void open() const { std::ofstream(gate()) << "go"; }
  // Before the first run there is no file; the stream then fails to open, the loop never starts
  // and the count is 0.
  int runs() const {
    std::ifstream in(folder / "runs");
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }
  ::qx::test::TempDir folder;
};

Review withTrips() {
  Review review = complete();
  RoundTrip trip = openTrip("0xabc");
  review.trips.push_back(trip);
  // Set by hand, not counted from the trips; an answer's `closedTrades` is later compared with
  // this number.
  review.stats.scored = 1;
  return review;
}

class AdvisorsHarness : public ModelHarness {
 protected:
  // The wallets, the reviewer's answer and the tool's environment must all be in place before
  // `build`, which takes over the setup. The caller keeps the tool alive, as its folder holds the
  // script.
  AppModel& reviewed(const FakeTool& tool) {
    storeWallets({wallet(kAddress)});
    reviewer->then(withTrips());
    AppSetup made = setup();
    made.toolEnvironment = tool.environment();
    made.feedbackFolder = folders_ / "feedback";
    build(std::move(made));
    reviewOf(*model).runReview(false, false);
    settle();
    EXPECT_TRUE(*publishedOf(*model).review);
    return *model;
  }
  bool done = false;
};

TEST_F(AdvisorsHarness, WithoutAReviewNothingIsAskedOrMarkedBusy) {
  FakeTool tool{std::string(kAnswer)};
  AppSetup made = setup();
  made.toolEnvironment = tool.environment();
  build(std::move(made));
  advisorsOf(*model).ask(Advisor::claudeCode, [this] { done = true; });
  // Checked before the event loop runs again, so the callback must have been called inside `ask`
  // itself.
  EXPECT_TRUE(done);
  EXPECT_TRUE(advisorsOf(*model).advisors->asking->empty());
  // Gives a tool started by mistake the time to leave its mark before the runs are counted.
  settle();
  EXPECT_EQ(tool.runs(), 0);
}

TEST_F(AdvisorsHarness, OneRequestPerAdvisorAndTheAnswerIsSavedAndShown) {
  // Gated, so that the first request is certainly still open when the second one comes.
  FakeTool tool{std::string(kAnswer), true};
  AppModel& m = reviewed(tool);
  // The tool is searched for in the background, and its path is empty until found.
  until([&] { return advisorsOf(m).advisors->claudeCode->has_value(); });
  EXPECT_EQ(**advisorsOf(m).advisors->claudeCode, tool.folder / "claude");

  int ended = 0;
  advisorsOf(m).ask(Advisor::claudeCode, [&] { ++ended; });
  advisorsOf(m).ask(Advisor::claudeCode, [&] { ++ended; });  // refused at once
  // This one call belongs to the second request; the first is still waiting at the gate.
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(*advisorsOf(m).advisors->asking, std::set<Advisor>{Advisor::claudeCode});
  tool.open();
  until([&] { return ended == 2; });
  EXPECT_EQ(tool.runs(), 1);
  EXPECT_TRUE(advisorsOf(m).advisors->asking->empty());
  ASSERT_TRUE(advisorsOf(m).advisors->feedback->contains(Advisor::claudeCode));
  EXPECT_EQ(advisorsOf(m).advisors->feedback->at(Advisor::claudeCode).coaching.headline, "H");
  EXPECT_EQ(advisorsOf(m).advisors->feedback->at(Advisor::claudeCode).closedTrades,
            (*publishedOf(m).review)->stats.scored);
  const auto saved = SavedCoaching::load(*reviewOf(m).reviewedWallets, policyOf(m), Advisor::claudeCode, folders_ / "feedback");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->coaching.headline, "H");

  // The next review of these wallets restores it; the rules advisor's own answer never.
  advisorsOf(m).ask(Advisor::rules, [&] { ++ended; });
  until([&] { return ended == 3; });
  // Shows that the answer was there before the next review, so that its absence at the end means
  // the review dropped it.
  ASSERT_TRUE(advisorsOf(m).advisors->feedback->contains(Advisor::rules));
  reviewer->then(withTrips());
  reviewOf(m).runReview(false, false);
  settle();
  EXPECT_TRUE(advisorsOf(m).advisors->feedback->contains(Advisor::claudeCode));
  EXPECT_FALSE(advisorsOf(m).advisors->feedback->contains(Advisor::rules));
}

TEST_F(AdvisorsHarness, AWalletSwitchMidRequestSavesTheAnswerWithoutShowingIt) {
  FakeTool tool{std::string(kAnswer), true};
  AppModel& m = reviewed(tool);
  until([&] { return advisorsOf(m).advisors->claudeCode->has_value(); });
  // A copy, taken before the switch, because the published list moves on to the new wallets while
  // the saved answer belongs to these.
  const auto asked = *reviewOf(m).reviewedWallets;
  advisorsOf(m).ask(Advisor::claudeCode, [this] { done = true; });
  // The order matters: the reviewer's next answer is ready before the wallets change, and the gate
  // opens only afterwards, so the advisor answers when its wallets are no longer the ones shown.
  reviewer->then(complete());
  publishedOf(m).wallets = std::vector<Wallet>{wallet(kOther)};
  tool.open();
  settle();
  ASSERT_TRUE(done);
  EXPECT_FALSE(advisorsOf(m).advisors->feedback->contains(Advisor::claudeCode));
  EXPECT_TRUE(SavedCoaching::load(asked, policyOf(m), Advisor::claudeCode, folders_ / "feedback"));
  // Reviewing those wallets again shows it.
  advisorsOf(m).advisors->load(asked, policyOf(m));
  EXPECT_TRUE(advisorsOf(m).advisors->feedback->contains(Advisor::claudeCode));
}

TEST_F(AdvisorsHarness, FailuresReachTheProblemLogOncePerNewTextAndLoadClearsThem) {
  // The script still exits normally; the failure is told only by `is_error` in its reply.
  FakeTool tool(R"({"is_error":true,"result":"not signed in"})");
  AppModel& m = reviewed(tool);
  until([&] { return advisorsOf(m).advisors->claudeCode->has_value(); });
  advisorsOf(m).ask(Advisor::claudeCode, [this] { done = true; });
  until([&] { return done; });
  ASSERT_TRUE(advisorsOf(m).advisors->errors->contains(Advisor::claudeCode));
  EXPECT_EQ(advisorsOf(m).advisors->errors->at(Advisor::claudeCode), "Claude Code: not signed in");
  auto entries = groundOf(m).problems.entries();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].area, "second opinion");
  // The log puts the advisor's name in front of the text that `errors` holds.
  EXPECT_EQ(entries[0].message, "claudeCode: Claude Code: not signed in");

  // The same failure again is handed over again; the log keeps a repeat of its last entry once.
  done = false;
  advisorsOf(m).ask(Advisor::claudeCode, [this] { done = true; });
  EXPECT_FALSE(advisorsOf(m).advisors->errors->contains(Advisor::claudeCode));  // cleared while asking
  until([&] { return done; });
  EXPECT_EQ(groundOf(m).problems.entries().size(), 1U);
  EXPECT_TRUE(logged("claudeCode: Claude Code: not signed in"));

  advisorsOf(m).advisors->load(*reviewOf(m).reviewedWallets, policyOf(m));
  EXPECT_TRUE(advisorsOf(m).advisors->errors->empty());
  // Loading clears the errors shown for the advisors but leaves the log's history alone.
  EXPECT_EQ(groundOf(m).problems.entries().size(), 1U);
}

TEST_F(AdvisorsHarness, TheLocalServersKeyNeverReachesTheProblemLog) {
  FakeTool tool{std::string(kAnswer)};
  FixtureServer server;
  server.reply("/v1/models", FixtureReply::json(R"({"data":[{"id":"m1"}]})"));
  // The refusal repeats the key in its message, so the key comes back in the very text that is
  // reported as the failure.
  server.reply("/v1/chat/completions", FixtureReply::json(R"({"error":{"message":"wrong key k3y"}})", 401));
  AppModel& m = reviewed(tool);
  Connections next = *settingsOf(m).connections;
  next.localModelURL = server.baseURL() + "/v1";
  next.localModelKey = "k3y";  // short keys pass the general redaction
  settingsOf(m).connections = next;
  advisorsOf(m).ask(Advisor::local, [this] { done = true; });
  until([&] { return done; });
  ASSERT_TRUE(advisorsOf(m).advisors->errors->contains(Advisor::local));
  ASSERT_EQ(server.requests("/v1/chat/completions").size(), 1U);
  // Proves that the key was really sent; otherwise its absence from the log would show nothing.
  EXPECT_EQ(server.requests("/v1/chat/completions")[0].headers["authorization"], "Bearer k3y");
  const auto entries = groundOf(m).problems.entries();
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].message.find("k3y"), std::string::npos) << entries[0].message;
  // `rfind` from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(entries[0].message.rfind("local: ", 0), 0U) << entries[0].message;
}

TEST_F(AdvisorsHarness, TheSampleTradersAnswersStayInMemory) {
  FakeTool tool{std::string(kAnswer)};
  Advisors::Setup made;
  made.environment = tool.environment();
  made.folder = folders_ / "feedback";
  // No search for a tool is needed, since only the rules advisor is asked.
  made.findTool = false;
  auto advisors = Advisors::make(made);
  const auto review = std::make_shared<const Review>(withTrips());
  const auto& sample = Sample::wallets();
  advisors->ask(Advisor::rules, review, {}, sample, LocalModelServer(), [] { return true; }, [this] { done = true; });
  until([&] { return done; });
  ASSERT_TRUE(advisors->feedback->contains(Advisor::rules));
  // Even the folder is absent, so nothing was written at any point.
  EXPECT_FALSE(std::filesystem::exists(folders_ / "feedback"));
  // Real wallets and back: the sample's answer shows again.
  advisors->load({wallet(kAddress)}, review->policy);
  EXPECT_TRUE(advisors->feedback->empty());
  advisors->load(sample, review->policy);
  EXPECT_TRUE(advisors->feedback->contains(Advisor::rules));
  // A new process holds none of it.
  auto fresh = Advisors::make(made);
  fresh->load(sample, review->policy);
  EXPECT_TRUE(fresh->feedback->empty());
}

TEST_F(AdvisorsHarness, TheNewestProbeOfTheLocalModelDecides) {
  FixtureServer slow;
  FixtureServer fast;
  FixtureReply late = FixtureReply::json(R"({"data":[{"id":"slow-model"}]})");
  // The first probe's reply arrives about a second late, after the second probe's. If the last
  // reply to arrive won, "slow-model" would replace the right answer.
  late.delaySeconds = 1;
  slow.reply("/v1/models", late);
  fast.reply("/v1/models", FixtureReply::json(R"({"data":[{"id":"fast-model"}]})"));
  AppModel& m = build();
  Connections next = *settingsOf(m).connections;
  next.localModelURL = slow.baseURL() + "/v1";
  settingsOf(m).connections = next;
  int ended = 0;
  // Started before the address changes, so this probe goes to the slow server.
  advisorsOf(m).probeLocalModel([&] { ++ended; });
  next.localModelURL = fast.baseURL() + "/v1";
  settingsOf(m).connections = next;
  advisorsOf(m).probeLocalModel([&] { ++ended; });
  // The outdated probe ends with its callback too. Waiting for both means the late reply has
  // already come in when the result is checked.
  until([&] { return ended == 2; });
  EXPECT_EQ(*advisorsOf(m).advisors->localModel, std::optional<std::string>("fast-model"));
}

}  // namespace advisors_tests
}  // namespace
}  // namespace qx::app
