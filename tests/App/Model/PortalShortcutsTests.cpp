// The global keys of a Wayland desktop through the desktop portal's GlobalShortcuts: a
// stand-in portal on a private session bus answers the session and the binding as the real
// one does (a Request object's Response signal), and sends presses; a second connection sends
// the same presses without owning the portal's name. The test runs itself again inside a
// private D-Bus session; machines without dbus-run-session skip it.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>

#include <cstdlib>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "Model/HotKeys.h"
#include "Model/PortalShortcuts.h"
#include "support/PrivateSession.h"

namespace qx::app {
namespace {
namespace portal_shortcuts_tests {

constexpr const char* kChildFlag = "QX_PORTAL_SHORTCUTS_CHILD";

/// The portal's side: CreateSession and BindShortcuts answered through Response signals on the
/// Request path the caller's token names, Session.Close recorded, and the version asked for.
class StandInPortal : public QDBusVirtualObject {
 public:
  explicit StandInPortal(QDBusConnection connection) : connection_(std::move(connection)) {}
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    const QString member = message.member();
    if (member == QLatin1String("Get")) {
      connection_.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant(1u)))));
      return true;
    }
    if (member == QLatin1String("Close")) {
      closed.push_back(message.path());
      connection_.send(message.createReply());
      return true;
    }
    const QString sender = QString(message.service()).remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
    const QString request =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, options.value("handle_token").toString());
    connection_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    QVariantMap results;
    if (member == QLatin1String("CreateSession")) {
      session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                    .arg(sender, options.value("session_handle_token").toString());
      results.insert(QStringLiteral("session_handle"), session);
    } else if (member == QLatin1String("BindShortcuts")) {
      boundIn = qdbus_cast<QDBusObjectPath>(message.arguments().value(0)).path();
      const QDBusArgument list = message.arguments().value(1).value<QDBusArgument>();
      list.beginArray();
      while (!list.atEnd()) {
        QString id;
        QVariantMap details;
        list.beginStructure();
        list >> id >> details;
        list.endStructure();
        triggers[id.toStdString()] = details.value(QStringLiteral("preferred_trigger")).toString().toStdString();
      }
      list.endArray();
    } else {
      return false;
    }
    auto response = QDBusMessage::createTargetedSignal(message.service(), request,
                                                       QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
    response << (refuse ? 1u : 0u) << results;
    connection_.send(response);
    return true;
  }

  bool refuse = false;
  QString session;
  QString boundIn;
  std::map<std::string, std::string> triggers;
  std::vector<QString> closed;

 private:
  QDBusConnection connection_;
};

void press(QDBusConnection& from, const QString& session, const QString& id) {
  auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                           QStringLiteral("Activated"));
  signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong{0} << QVariantMap{};
  from.send(signal);
}

TEST(PortalShortcutsTests, TheKeysAreBoundInOneSessionAndOnlyThePortalsPressesOfItCount) {
  if (std::getenv(kChildFlag) == nullptr) {
    const auto child = ::qx::test::inPrivateSession(
        "PortalShortcutsTests.TheKeysAreBoundInOneSessionAndOnlyThePortalsPressesOfItCount", "", {{kChildFlag, "1"}});
    if (!child.started || child.noBus()) GTEST_SKIP() << "no private D-Bus session can be started here";
    EXPECT_TRUE(child.passed()) << child.output;
    return;
  }
  const QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  // Nothing offers the interface yet. The question blocks, so it is asked off this thread,
  // which serves the stand-in.
  const auto ask = [&bus] {
    auto answer = std::async(std::launch::async, [&bus] { return PortalShortcuts::offered(bus); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                5000));
    return answer.get();
  };
  EXPECT_FALSE(ask());

  auto server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal-tests-portal"));
  auto intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal-tests-intruder"));
  StandInPortal portal(server);
  ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                           QDBusConnection::SubPath));
  ASSERT_TRUE(server.registerService(QString::fromLatin1(PortalShortcuts::service)));
  EXPECT_TRUE(ask());

  HotKeys keys(HotKeys::portalGrabber(bus));
  std::vector<int> pressed;
  keys.pressed = [&](int id) { pressed.push_back(id); };
  keys.registerKeys();
  EXPECT_EQ(keys.grabbed(), (std::vector<int>{1, 2, 3, 4, 0}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.triggers.empty(); }, 5000));
  EXPECT_EQ(portal.boundIn, portal.session);
  EXPECT_EQ(portal.triggers, (std::map<std::string, std::string>{{"stamp-1", "CTRL+ALT+1"},
                                                                 {"stamp-2", "CTRL+ALT+2"},
                                                                 {"stamp-3", "CTRL+ALT+3"},
                                                                 {"stamp-4", "CTRL+ALT+4"},
                                                                 {"close-card", "CTRL+ALT+Return"}}));
  QTest::qWait(100);  // the binding's answer reaches the keys

  press(intruder, portal.session, QStringLiteral("stamp-3"));
  press(server, QStringLiteral("/org/freedesktop/portal/desktop/session/other/x"), QStringLiteral("stamp-2"));
  QTest::qWait(200);
  EXPECT_TRUE(pressed.empty()) << "a press from another connection, or of another session";
  press(server, portal.session, QStringLiteral("stamp-3"));
  press(server, portal.session, QStringLiteral("close-card"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.size() == 2; }, 5000));
  EXPECT_EQ(pressed, (std::vector<int>{3, 0}));

  // Letting go closes the session; registering again opens a new one.
  const QString first = portal.session;
  keys.unregister();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.closed.empty(); }, 5000));
  EXPECT_EQ(portal.closed, std::vector<QString>{first});
  portal.triggers.clear();
  keys.registerKeys();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !portal.triggers.empty(); }, 5000));
  EXPECT_NE(portal.session, first);
  keys.unregister();

  // A trader who does not allow the keys leaves none registered.
  portal.refuse = true;
  keys.registerKeys();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !keys.registered(); }, 5000));

  server.unregisterService(QString::fromLatin1(PortalShortcuts::service));
  server.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"), QDBusConnection::UnregisterTree);
}

}  // namespace portal_shortcuts_tests
}  // namespace
}  // namespace qx::app
