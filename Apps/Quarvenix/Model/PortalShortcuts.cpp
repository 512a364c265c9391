/*
 * Talks to the desktop portal over D-Bus in two asynchronous steps, CreateSession and then
 * BindShortcuts, each answered by a Response signal on a Request object of its own. A new list is
 * kept first, then bound at once in an open session or as soon as the session being opened is
 * there. Both steps share one pending request, so starting one gives up listening for the one
 * before. Presses pass on only after the second step succeeded. A call error or a refusal in
 * either step closes the session and then tells the owner.
 */
#include "Model/PortalShortcuts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace qx::app::portal {

/// One shortcut as the portal's BindShortcuts takes it: its id and its details.
struct Entry {
  QString id;
  // Filled by bindNow with "description" and "preferred_trigger".
  QVariantMap options;
};

// Writes the D-Bus structure (sa{sv}); the order of the fields has to match the reading operator
// below.
QDBusArgument& operator<<(QDBusArgument& argument, const Entry& entry) {
  argument.beginStructure();
  argument << entry.id << entry.options;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Entry& entry) {
  argument.beginStructure();
  argument >> entry.id >> entry.options;
  argument.endStructure();
  return argument;
}

}  // namespace qx::app::portal

// The macro has to stand outside every namespace and before registerTypes, which needs the type
// known to Qt.
Q_DECLARE_METATYPE(qx::app::portal::Entry)

namespace qx::app {

namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
/// How long a portal call may take to be accepted; its answer comes later, as a Response.
constexpr int kCallTimeoutMs = 5000;

// The static's initialiser runs once, however many objects are made. The list type is registered
// besides the entry because bindNow sends a list, and Qt cannot marshal a type it does not know.
void registerTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<portal::Entry>();
    qDBusRegisterMetaType<QList<portal::Entry>>();
    return true;
  }();
  (void)registered;
}

}  // namespace

bool PortalShortcuts::offered(const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  auto call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("Get"));
  call << QString::fromLatin1(interface) << QStringLiteral("version");
  call.setAutoStartService(false);
  // Blocks the calling thread until the reply or the timeout; an error reply or a timeout counts
  // as not offered.
  const QDBusMessage reply = bus.call(call, QDBus::Block, probeTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return false;
  bool number = false;
  const uint version = reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt(&number);
  return number && version >= 1;
}

PortalShortcuts::PortalShortcuts(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  registerTypes();
  // Only the portal's own name can send it; the session is checked in the slot.
  bus_.connect(service, path, interface, QStringLiteral("Activated"), this, SLOT(shortcutActivated(QDBusMessage)));
}

PortalShortcuts::~PortalShortcuts() { close(); }

// Drops the pending request first, so at most one Response is listened for at a time. The returned
// token must go into the call's "handle_token", or the portal answers on another path than the one
// connected here.
QString PortalShortcuts::request(const char* slot) {
  forget();
  const QString token = QStringLiteral("quarvenix%1").arg(++counter_);
  // The portal answers on a Request object whose path it makes from the caller's unique name
  // and the token; listening first means an answer can never come before the listener.
  QString sender = bus_.baseService();
  // A unique name such as ":1.42" becomes "1_42", the form used in the request path.
  sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
  pending_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
  // Kept because forget has to disconnect the same slot that was connected.
  pendingSlot_ = slot;
  bus_.connect(service, pending_, kRequestInterface, QStringLiteral("Response"), this, slot);
  return token;
}

void PortalShortcuts::forget() {
  if (pending_.isEmpty()) return;
  bus_.disconnect(service, pending_, kRequestInterface, QStringLiteral("Response"), this, pendingSlot_);
  pending_.clear();
  pendingSlot_ = nullptr;
}

void PortalShortcuts::bind(std::vector<Shortcut> shortcuts) {
  shortcuts_ = std::move(shortcuts);
  // Presses are dropped from here until the portal confirms the new list, even when an older one
  // was bound.
  bound_ = false;
  if (!session_.isEmpty()) return bindNow();
  // The session on its way will bind the list just stored, so a second CreateSession is not
  // needed.
  if (opening_) return;
  opening_ = true;
  const QString token = request(SLOT(sessionCreated(uint, QVariantMap, QDBusMessage)));
  auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CreateSession"));
  call << QVariantMap{{QStringLiteral("handle_token"), token},
                      {QStringLiteral("session_handle_token"), QStringLiteral("quarvenix_session%1").arg(counter_)}};
  // The watcher only catches a call that failed or timed out; the result itself comes with the
  // Response.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (done->isError()) fail();
  });
}

void PortalShortcuts::sessionCreated(uint response, const QVariantMap& results, const QDBusMessage& message) {
  if (message.path() != pending_) return;
  opening_ = false;
  forget();
  const QVariant handle = results.value(QStringLiteral("session_handle"));
  // Older portals give the handle as text, newer ones as an object path.
  session_ = handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                 : handle.toString();
  if (response != 0 || session_.isEmpty()) {
    session_.clear();
    return fail();
  }
  // With an empty list the session stays open, and the next bind uses it directly.
  if (!shortcuts_.empty()) bindNow();
}

void PortalShortcuts::bindNow() {
  QList<portal::Entry> entries;
  for (const Shortcut& shortcut : shortcuts_) {
    entries.push_back({shortcut.id,
                       {{QStringLiteral("description"), shortcut.description},
                        {QStringLiteral("preferred_trigger"), shortcut.trigger}}});
  }
  const QString token = request(SLOT(shortcutsBound(uint, QVariantMap, QDBusMessage)));
  auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("BindShortcuts"));
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(entries) << QString()
       << QVariantMap{{QStringLiteral("handle_token"), token}};
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (done->isError()) fail();
  });
}

void PortalShortcuts::shortcutsBound(uint response, const QVariantMap&, const QDBusMessage& message) {
  if (message.path() != pending_) return;
  forget();
  if (response != 0) return fail();
  bound_ = true;
}

void PortalShortcuts::shortcutActivated(const QDBusMessage& message) {
  // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
  const QVariantList arguments = message.arguments();
  if (arguments.size() < 2 || arguments[0].userType() != qMetaTypeId<QDBusObjectPath>()) return;
  const QString session = arguments[0].value<QDBusObjectPath>().path();
  // Another session's press, or one that comes before the binding is confirmed, is ignored.
  if (session_.isEmpty() || session != session_ || !bound_) return;
  if (activated) activated(arguments[1].toString());
}

void PortalShortcuts::fail() {
  // A session whose shortcuts were turned down holds nothing worth keeping.
  close();
  // Called last, when the state is already reset, so the callback may call bind again and start
  // afresh.
  if (refused) refused();
}

// Resets the state even when no session is open, which also gives up a CreateSession still waiting
// for its Response. The Close call is sent without waiting for its answer.
void PortalShortcuts::close() {
  forget();
  opening_ = false;
  bound_ = false;
  if (session_.isEmpty()) return;
  auto call = QDBusMessage::createMethodCall(service, session_, kSessionInterface, QStringLiteral("Close"));
  bus_.asyncCall(call, kCallTimeoutMs);
  session_.clear();
}

}  // namespace qx::app
