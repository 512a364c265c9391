// The session bus's token check, called from another connection as a desktop's text service
// or a shortcut calls it, on a private session bus: the floating card opens over whatever the
// trader is doing, whole, and the caller hears the card's verdict in the words the intents
// program gives.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "App/ModelHarness.h"
#include "AppGroup/IntentAnswers.h"
#include "Foundation/L10n.h"
#include "Foundation/TokenLink.h"
#include "Model/Day/DayModel.h"
#include "Model/FloatingPanel.h"
#include "Model/Navigator.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Positions/ExecutionCard.h"
#include "Shell/AppLinks.h"
#include "Shell/Services.h"
#include "Shell/ShellNavigation.h"
#include "support/PrivateSession.h"

namespace qx::app {
namespace {
namespace bus_check {

constexpr const char* kChild = "QX_SCENARIO_CHILD";
constexpr const char* kBusName = "app.quarvenix.test.BusCheck";
const std::string kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";

/// The token's reads: the link names the token itself, and its facts carry a symbol.
class CheckingReviewer final : public QuietReviewer {
 public:
  std::optional<AssetID> resolve(const TokenLink& link) override {
    const AssetID* token = link.asToken();
    return token ? std::optional<AssetID>(*token) : std::nullopt;
  }
  TokenFacts facts(const AssetID& asset, const PreTrade::Needs&) override {
    TokenFacts facts;
    facts.asset = asset;
    facts.symbol = "PEPE";
    return facts;
  }
};

class BusCheck : public ModelHarness {
 protected:
  /// The answer to one call of the check service from a connection of another program's.
  QDBusPendingCall ask(QDBusConnection& caller, const std::string& selection) {
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusName), QStringLiteral("/Services"),
                                               QStringLiteral("app.quarvenix.Services"), QStringLiteral("checkToken"));
    call << QString::fromStdString(selection);
    QDBusPendingCall pending = caller.asyncCall(call, 20'000);
    EXPECT_TRUE(MainQueue::runUntil(
        [&] {
          QApplication::processEvents();
          return pending.isFinished();
        },
        30))
        << "the service did not answer";
    return pending;
  }
};

TEST_F(BusCheck, TheCallerHearsTheCardsVerdictAndTheCardIsWhole) {
  if (std::getenv(kChild) == nullptr) {
    const auto child = ::qx::test::inPrivateSession("BusCheck.TheCallerHearsTheCardsVerdictAndTheCardIsWhole", "",
                                                    {{kChild, "1"}});
    if (!child.started || child.noBus()) GTEST_SKIP() << "no private D-Bus session can be started here";
    EXPECT_TRUE(child.passed()) << child.output;
    return;
  }
  auto checking = std::make_shared<CheckingReviewer>();
  AppSetup made = setup();
  made.makeReviewer = [checking](const Connections&, const Connections::Environment&, std::optional<std::filesystem::path>,
                                 const std::shared_ptr<PriceTape>&,
                                 const std::shared_ptr<ControlBook>&) -> std::shared_ptr<ReviewActor> { return checking; };
  storeWallets({wallet(kAddress)});
  build(std::move(made));
  AppModel& m = *model;
  settle();
  Review review = complete();
  review.trips = {openTrip("0x00000000000000000000000000000000000000aa")};
  publishedOf(m).review = std::make_shared<const Review>(review);
  // The trader stopped for the day: the check has a verdict to give.
  dayOf(m).stopForToday();
  QObject::connect(&navigatorOf(m), &Navigator::liveCardRequested, [&m] { ShellNavigation::showLiveCard(m); });
  LinkRouter links(m);
  Services services(m, links);
  ASSERT_TRUE(services.publish(QString::fromLatin1(kBusName)));
  auto caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bus-check-caller"));
  ASSERT_TRUE(caller.isConnected());

  // A selection whose first line is the token, as a text service hands it over.
  QDBusPendingCall pending = ask(caller, "  " + kToken + "\nthe rest of the selection");
  ASSERT_FALSE(pending.isError()) << pending.error().message().toStdString();
  const QDBusPendingReply<QString> reply = pending;
  ASSERT_TRUE(reply.isValid()) << "the service answered without a verdict";
  const auto& card = *positionsOf(m).card;
  ASSERT_TRUE(card.has_value() && card->check.has_value()) << "no check on the card";
  EXPECT_EQ(card->asset, AssetID::token(positionsOf(m).defaultTokenNetwork(), kToken));
  EXPECT_EQ(reply.value().toStdString(), IntentAnswers::examine(*card->check));
  EXPECT_EQ(reply.value().toStdString().rfind(card->check->headline, 0), 0u) << reply.value().toStdString();
  // The card is on screen whole, not a sliver of a window.
  QWidget* panel = positionsOf(m).cardPanel->window();
  ASSERT_NE(panel, nullptr);
  EXPECT_GT(panel->height(), 100);
  positionsOf(m).closeCard();

  // A text that names no token is told so at once.
  const QDBusPendingReply<QString> refused = ask(caller, "not a token");
  ASSERT_TRUE(refused.isValid());
  EXPECT_EQ(refused.value().toStdString(), L10n("Vornacle couldn't read this token address."));
  QDBusConnection::disconnectFromBus(QStringLiteral("bus-check-caller"));
}

}  // namespace bus_check
}  // namespace
}  // namespace qx::app
