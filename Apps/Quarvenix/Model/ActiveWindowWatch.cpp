#include "Model/ActiveWindowWatch.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/AppLog.h"
#include "Model/DesktopSession.h"
#include "Theme/X11Properties.h"

namespace qx::app {

Subscription ActiveWindowWatch::observe(Handler activated) {
  const auto id = ++nextID_;
  handlers_->emplace(id, std::move(activated));
  std::weak_ptr<std::map<std::size_t, Handler>> list = handlers_;
  return Subscription([list, id] {
    if (auto alive = list.lock()) alive->erase(id);
  });
}

void ActiveWindowWatch::windowActivated(std::optional<std::string> windowClass) {
  if (last_ && *last_ == windowClass) return;
  last_ = windowClass;
  // A handler may end a subscription while it is told: tell a copy.
  const auto handlers = *handlers_;
  for (const auto& [id, handler] : handlers) handler(windowClass);
}

std::optional<std::string> windowClassName(std::string_view property) {
  const auto instanceEnd = property.find('\0');
  if (instanceEnd == std::string_view::npos) return std::nullopt;
  auto name = property.substr(instanceEnd + 1);
  name = name.substr(0, name.find('\0'));
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

namespace {

using x11::internAtom;
using x11::owned;
using x11::propertyBytes;

/// The X11 desktop: the window manager names the active window in the root window's
/// `_NET_ACTIVE_WINDOW` property; each change of it is read on the toolkit's own connection,
/// as the toolkit hands its events to native filters on the GUI thread.
class X11ActiveWindowWatch final : public ActiveWindowWatch, public QAbstractNativeEventFilter {
 public:
  X11ActiveWindowWatch(xcb_connection_t* connection, xcb_window_t root)
      : connection_(connection), root_(root), activeWindow_(internAtom(connection, "_NET_ACTIVE_WINDOW")) {
    // Event masks are kept per client: the toolkit's own selection on the root window is
    // kept, with property changes added.
    xcb_generic_error_t* error = nullptr;
    const auto cookie = xcb_get_window_attributes(connection, root);
    auto attributes = owned(xcb_get_window_attributes_reply(connection, cookie, &error));
    std::free(error);
    const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~X11ActiveWindowWatch() override {
    if (auto* application = QCoreApplication::instance()) application->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || activeWindow_ == XCB_ATOM_NONE) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->window == root_ && change->atom == activeWindow_) windowActivated(activeClass());
    // The toolkit handles the event as before.
    return false;
  }

 private:
  /// The class of the window the window manager names active; none when it names none (the
  /// desktop itself) or the window carries no class.
  std::optional<std::string> activeClass() const {
    const std::string active = propertyBytes(connection_, root_, activeWindow_, XCB_ATOM_WINDOW, 1);
    if (active.size() != sizeof(xcb_window_t)) return std::nullopt;
    xcb_window_t window{};
    std::memcpy(&window, active.data(), sizeof window);
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    // Two short names; a longer property is cut, which leaves no class to match.
    return windowClassName(propertyBytes(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64));
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_atom_t activeWindow_;
};

}  // namespace

std::unique_ptr<ActiveWindowWatch> ActiveWindowWatch::system(SystemLog& log) {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // On a Wayland desktop an X11 connection is XWayland's, whose active window is only ever
  // one of the other X11 windows: it would report most switches wrongly, so none is read.
  const bool wayland = DesktopSession::kind() == DesktopSession::Kind::wayland;
  auto* x11 = application && !wayland ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11) {
    xcb_connection_t* connection = x11->connection();
    if (connection && !xcb_connection_has_error(connection)) {
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
      if (screen) return std::make_unique<X11ActiveWindowWatch>(connection, screen->root);
    }
  }
  static std::atomic_flag said = ATOMIC_FLAG_INIT;
  if (!said.test_and_set()) {
    const QString platform = application ? QGuiApplication::platformName() : QStringLiteral("none");
    AppLog::logger("pulses", log)
        .notice("App switches cannot be seen on this desktop (" + std::string(wayland ? "Wayland session, " : "") +
                "platform " + platform.toStdString() +
                "); the pulse watch records its heartbeat and the readings it is given.");
  }
  return std::make_unique<ActiveWindowWatch>();
}

}  // namespace qx::app
