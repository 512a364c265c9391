#include "Model/NotificationBus.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

namespace qx::app {

namespace {
namespace notification_bus {

const QString& service() {
  static const QString name = QStringLiteral("org.freedesktop.Notifications");
  return name;
}
const QString& path() {
  static const QString name = QStringLiteral("/org/freedesktop/Notifications");
  return name;
}

/// A call to the service is answered within this time or not at all; it never blocks the
/// GUI thread, so the limit only keeps a hung service from holding a pending call forever.
constexpr int callTimeoutMs = 5000;

}  // namespace notification_bus
}  // namespace

SessionNotificationBus::SessionNotificationBus() {
  using namespace notification_bus;
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Signals from any sender are taken, with the sender's unique name, so that the notifier
  // itself decides whom to believe.
  bus.connect(QString(), path(), service(), QStringLiteral("ActionInvoked"), this,
              SLOT(actionInvoked(QDBusMessage)));
  bus.connect(QString(), path(), service(), QStringLiteral("NotificationReplied"), this,
              SLOT(replied(QDBusMessage)));
  bus.connect(QString(), path(), service(), QStringLiteral("NotificationClosed"), this,
              SLOT(closed(QDBusMessage)));
  // Another service may take over the name; its capabilities are its own.
  auto* watcher = new QDBusServiceWatcher(service(), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
    takesReplies_ = false;
    askCapabilities();
  });
  askCapabilities();
}

SessionNotificationBus::~SessionNotificationBus() = default;

void SessionNotificationBus::askCapabilities() {
  using namespace notification_bus;
  auto bus = QDBusConnection::sessionBus();
  const auto call = QDBusMessage::createMethodCall(service(), path(), service(), QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const auto reply = done->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    takesReplies_ = reply.arguments().constFirst().toStringList().contains(QStringLiteral("inline-reply"));
  });
}

void SessionNotificationBus::notify(const DesktopNotification& notification, Answer answer) {
  using namespace notification_bus;
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    answer(std::nullopt, QString());
    return;
  }
  auto call = QDBusMessage::createMethodCall(service(), path(), service(), QStringLiteral("Notify"));
  call << notification.appName << notification.replacesID << notification.icon << notification.summary
       << notification.body << notification.actions << notification.hints << notification.expireTimeout;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [answer = std::move(answer)](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            const auto reply = done->reply();
            bool isID = false;
            const quint32 id = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
                                   ? reply.arguments().constFirst().toUInt(&isID)
                                   : 0;
            // The reply's sender is the unique name that owns the service right now.
            if (isID && id != 0) answer(id, reply.service());
            else answer(std::nullopt, QString());
          });
}

void SessionNotificationBus::deliver(NotificationSignal::Kind kind, const QDBusMessage& message) {
  const auto arguments = message.arguments();
  if (!listener_ || arguments.size() != 2) return;
  bool isID = false;
  const quint32 id = arguments[0].toUInt(&isID);
  if (!isID) return;
  NotificationSignal signal{kind, message.service(), id, QString()};
  if (kind != NotificationSignal::Kind::closed) signal.text = arguments[1].toString();
  listener_(signal);
}

void SessionNotificationBus::actionInvoked(const QDBusMessage& message) {
  deliver(NotificationSignal::Kind::actionInvoked, message);
}
void SessionNotificationBus::replied(const QDBusMessage& message) { deliver(NotificationSignal::Kind::replied, message); }
void SessionNotificationBus::closed(const QDBusMessage& message) { deliver(NotificationSignal::Kind::closed, message); }

}  // namespace qx::app
