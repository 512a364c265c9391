// The trader's own stop set while the window has no review (a first read that failed, or
// one still running): each satellite, a program of its own reading the group folder the
// window publishes, holds the day as the window does. The window's model runs here; the
// intents program and the native-messaging host run as the desktop and a browser start them.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "App/ModelHarness.h"
#include "AppGroup/GroupFolder.h"
#include "Foundation/Date.h"
#include "Model/AppGroup.h"
#include "Model/AppLink.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/Published.h"
#include "Model/ReviewActor.h"
#include "Records/SourceError.h"
#include "Review/ReviewerRecipe.h"
#include "Shell/AppLinks.h"
#include "support/FixtureServer.h"

#if !defined(QX_INTENTS_PROGRAM) || !defined(QX_HOST_PROGRAM)
#error "QX_INTENTS_PROGRAM and QX_HOST_PROGRAM name the satellites the scenario runs; the build sets them"
#endif

namespace qx::app {
namespace {
namespace stop_without_a_review {

using nlohmann::json;

const std::string kTokenPage = "https://gmgn.ai/eth/token/0x6982508145454ce325ddbe47a25d4ec3d2311933";

/// The trader's reads offline: no review comes, and a token page's link names its token as
/// the satellites read it, with no facts to add.
class OfflineReviewer final : public ReviewActor {
 public:
  Review review(const std::vector<Wallet>&, const Reviewer::Request&, const ReviewProgress::Handler&,
                std::stop_token) override {
    throw SourceError::unreachable(Network::base(), "no route to the node");
  }
  void forget() override {}
  SourceStatus status(const Network&) const override { return {false, std::nullopt}; }
  void compare(std::optional<std::filesystem::path>) override {}
  std::optional<AssetID> resolve(const TokenLink& link) override {
    const AssetID* token = link.asToken();
    return token ? std::optional<AssetID>(*token) : std::nullopt;
  }
};

class StopWithoutAReview : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    // The satellites read the real clock: the model's is set to it.
    clock.set(std::floor(nowDate()));
  }

  /// A satellite's environment: this process's folders (so the group folder is the
  /// window's), no key or node of the machine's, and every origin at a fixture that knows
  /// nothing, so that no reading leaves the machine or waits on a name lookup.
  QProcessEnvironment environment() const {
    QProcessEnvironment made = QProcessEnvironment::systemEnvironment();
    made.insert(QStringLiteral("ETHERSCAN_API_KEY"), QString());
    made.insert(QStringLiteral("SOLANA_RPC_URL"), QString());
    for (const std::string& name : ReviewerRecipe::originVariables())
      made.insert(QString::fromStdString(name), QString::fromStdString(nowhere.baseURL()));
    return made;
  }

  /// A satellite's standard output, after it ended with status 0.
  std::string run(const char* program, const QStringList& arguments, const QByteArray& input = {}) const {
    QProcess child;
    child.setProcessEnvironment(environment());
    child.start(QString::fromUtf8(program), arguments);
    EXPECT_TRUE(child.waitForStarted(10'000)) << program;
    if (!input.isEmpty()) child.write(input);
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(60'000)) << program << " did not end";
    EXPECT_EQ(child.exitCode(), 0) << program << ": " << child.readAllStandardError().toStdString();
    return child.readAllStandardOutput().toStdString();
  }

  /// The host's answer to one message, sent in a frame as a browser sends it.
  json askHost(const json& message) const {
    const std::string text = message.dump();
    QByteArray frame;
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8) frame.append(static_cast<char>((length >> shift) & 0xff));
    frame.append(text.data(), static_cast<qsizetype>(text.size()));
    const std::string out = run(QX_HOST_PROGRAM, {}, frame);
    if (out.size() < 4) return json();
    return json::parse(out.substr(4), nullptr, false);
  }

  ::qx::test::FixtureServer nowhere;
};

TEST_F(StopWithoutAReview, TheStandingTheIntentsAndTheHostHoldTheDay) {
  AppSetup made = setup();
  // The group folder as the satellites find it, from this test's data folder.
  made.groupFolder = GroupFolder::url(AppGroup::id());
  ASSERT_TRUE(made.groupFolder.has_value());
  // The trader's first read fails: offline, so no review comes.
  const auto offline = std::make_shared<OfflineReviewer>();
  made.makeReviewer = [offline](const Connections&, const Connections::Environment&, std::optional<std::filesystem::path>,
                                const std::shared_ptr<PriceTape>&,
                                const std::shared_ptr<ControlBook>&) -> std::shared_ptr<ReviewActor> { return offline; };
  build(std::move(made));
  publishedOf(*model).wallets = {wallet(kAddress)};
  gateOf(*model).gate = true;
  settle();
  ASSERT_EQ(*publishedOf(*model).review, nullptr);

  dayOf(*model).stopForToday();
  settle();
  ASSERT_TRUE(dayOf(*model).stopHolds());

  // The window's own standing, which the menu-bar item shows.
  const auto standing = dayOf(*model).standing(clock.now());
  EXPECT_TRUE(standing && std::holds_alternative<StandingSummary::Stop>(standing->overall))
      << "the day is not stopped in the window's standing";

  // "Stop for today." where the desktop's time zone is the model's, else "Stop until …".
  const std::string answer = QString::fromStdString(run(QX_INTENTS_PROGRAM, {QStringLiteral("can-i-trade")})).trimmed().toStdString();
  EXPECT_EQ(answer.rfind("Stop ", 0), 0u) << answer;

  const json status = askHost({{"type", "status"}});
  EXPECT_EQ(status.value("stop", false), true) << status.dump();

  const json gate = askHost({{"type", "gate"}, {"url", kTokenPage}});
  EXPECT_EQ(gate.value("hold", false), true) << gate.dump();

  // One token at every door: the window's check (what its session-bus service answers), the
  // intents program's examination and the host's check give one verdict, the stop's.
  std::optional<std::string> window;
  LinkRouter links(*model);
  links.openLink(AppLink{AppLink::Check{kTokenPage}}, [&window](const std::string& answer) { window = answer; });
  ASSERT_TRUE(MainQueue::runUntil([&] { return window.has_value(); }, 60)) << "the window's check never answered";
  const std::string examined = run(QX_INTENTS_PROGRAM, {QStringLiteral("examine"), QString::fromStdString(kTokenPage)});
  const std::string first = examined.substr(0, examined.find('\n'));
  const json check = askHost({{"type", "check"}, {"url", kTokenPage}});
  const std::string headline = check.value("headline", std::string());
  EXPECT_EQ(first.rfind("Don't buy right now.", 0), 0u) << examined;
  EXPECT_EQ(window->substr(0, window->find('\n')), first) << "the window answers " << *window;
  EXPECT_EQ(headline, first) << check.dump();
}

}  // namespace stop_without_a_review
}  // namespace
}  // namespace qx::app
