#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace qx::app {

/// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the
/// one way a Wayland desktop lets an application have keys that work while another is in
/// front. The portal holds them in a session: `bind` opens one (when none is open) and hands
/// it the shortcuts, the desktop may ask the trader to allow them, and each press comes back
/// as the portal's Activated signal for that session. `close` ends the session, which lets
/// every shortcut go. Signals are taken only from the owner of the portal's name and only for
/// this object's own session. GUI thread only.
class PortalShortcuts : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* service = "org.freedesktop.portal.Desktop";
  static constexpr const char* path = "/org/freedesktop/portal/desktop";
  static constexpr const char* interface = "org.freedesktop.portal.GlobalShortcuts";
  /// How long the question whether the portal offers the interface may take.
  static constexpr int probeTimeoutMs = 1500;

  struct Shortcut {
    QString id;
    QString description;
    /// The trigger the program would like, in the shortcut notation ("CTRL+ALT+1"); the
    /// desktop may give another.
    QString trigger;
  };

  /// Whether the portal on `bus` offers global shortcuts: its interface answers for its
  /// version. Never starts a portal that does not run.
  static bool offered(const QDBusConnection& bus);

  explicit PortalShortcuts(QDBusConnection bus, QObject* parent = nullptr);
  ~PortalShortcuts() override;

  /// A press of the shortcut with this id.
  std::function<void(const QString& id)> activated{};
  /// The portal turned a request down (the trader said no, or it failed): nothing is bound.
  std::function<void()> refused{};

  /// Opens a session when none is open and binds `shortcuts` in it.
  void bind(std::vector<Shortcut> shortcuts);
  /// Ends the session; harmless without one.
  void close();
  /// Whether the portal said the shortcuts are bound in the open session.
  bool bound() const { return bound_; }
  /// The open session's handle; empty before the portal gave one.
  QString session() const { return session_; }

 private slots:
  // Each takes the Response itself too: a request given up may still be answered (the bus
  // lets go of its listener only later), and only the answer to the pending one counts.
  void sessionCreated(uint response, const QVariantMap& results, const QDBusMessage& message);
  void shortcutsBound(uint response, const QVariantMap& results, const QDBusMessage& message);
  void shortcutActivated(const QDBusMessage& message);

 private:
  /// A fresh request token and the path of the Request object the portal will answer on,
  /// with its Response signal connected to `slot` before the call goes out.
  QString request(const char* slot);
  /// Stops listening for the answer of the call in flight.
  void forget();
  void bindNow();
  void fail();

  QDBusConnection bus_;
  QString session_;
  /// The Request object of the call in flight; its Response is disconnected when it came.
  QString pending_;
  const char* pendingSlot_ = nullptr;
  std::vector<Shortcut> shortcuts_;
  bool opening_ = false;
  bool bound_ = false;
  unsigned counter_ = 0;
};

}  // namespace qx::app
