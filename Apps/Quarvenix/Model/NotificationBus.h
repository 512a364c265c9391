#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qx::app {

/// One notification as the desktop's notification service (freedesktop
/// "org.freedesktop.Notifications") takes it in its Notify call.
struct DesktopNotification {
  QString appName;
  /// The service's id of the notification this one replaces; 0 for a new one.
  quint32 replacesID = 0;
  QString icon;
  QString summary;
  QString body;
  /// Action keys and their titles, alternating: key, title, key, title, ...
  QStringList actions;
  QVariantMap hints;
  /// Milliseconds; -1 lets the service decide.
  qint32 expireTimeout = -1;
};

/// What the service says about a notification it shows: an action was chosen, a reply was
/// typed into it, or it was closed. `sender` is the unique bus name the signal came from,
/// which decides whether it is believed at all.
struct NotificationSignal {
  enum class Kind { actionInvoked, replied, closed };
  Kind kind = Kind::closed;
  QString sender;
  quint32 id = 0;
  /// The action's key, or the typed reply; empty for a close.
  QString text;
};

/// The road to the desktop's notification service. The session bus's is the real one; tests
/// put a fake in its place. Everything runs on the GUI thread and nothing here waits for
/// the service.
class NotificationBus {
 public:
  /// Runs once a Notify call is answered: the service's id of the notification and the
  /// unique bus name that answered, or none when nothing took it.
  using Answer = std::function<void(std::optional<quint32> id, const QString& owner)>;
  using Listener = std::function<void(const NotificationSignal&)>;

  virtual ~NotificationBus() = default;

  /// Whether the service takes typed replies ("inline-reply" among its capabilities);
  /// false until it has said so.
  virtual bool takesReplies() const = 0;
  /// Sends one notification; `answer` runs later on the GUI thread (never when the bus is
  /// gone by then).
  virtual void notify(const DesktopNotification& notification, Answer answer) = 0;
  /// Where the service's signals go, from every sender: the listener sorts them.
  virtual void listen(Listener listener) = 0;
};

/// The notification service over the session bus. With no session bus every call is
/// answered with none at once.
class SessionNotificationBus : public QObject, public NotificationBus {
  Q_OBJECT

 public:
  SessionNotificationBus();
  ~SessionNotificationBus() override;

  bool takesReplies() const override { return takesReplies_; }
  void notify(const DesktopNotification& notification, Answer answer) override;
  void listen(Listener listener) override { listener_ = std::move(listener); }

 private slots:
  void actionInvoked(const QDBusMessage& message);
  void replied(const QDBusMessage& message);
  void closed(const QDBusMessage& message);

 private:
  void askCapabilities();
  void deliver(NotificationSignal::Kind kind, const QDBusMessage& message);

  bool takesReplies_ = false;
  Listener listener_{};
};

}  // namespace qx::app
