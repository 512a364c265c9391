#include "Model/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "Foundation/L10n.h"
#include "Model/DesktopSession.h"
#include "Model/PortalShortcuts.h"
#include "Records/ThesisClass.h"

namespace qx::app {

namespace {

// X11 key symbols of the five keys.
constexpr std::uint32_t kKeysym1 = 0x31;
constexpr std::uint32_t kKeysymReturn = 0xff0d;

/// The modifiers of every hot key, and the lock modifiers (Caps Lock, Num Lock) a press may
/// carry besides: a grab names its modifiers exactly, so each lock combination is grabbed too.
constexpr std::uint16_t kHotKeyModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr std::array<std::uint16_t, 4> kLockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                     XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
/// Modifiers that make a press another combination (Shift, Super, the rest).
constexpr std::uint16_t kOtherModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

template <typename T>
struct FreeDeleter {
  void operator()(T* value) const { std::free(value); }
};
template <typename T>
std::unique_ptr<T, FreeDeleter<T>> owned(T* value) {
  return std::unique_ptr<T, FreeDeleter<T>>(value);
}

/// The grabs on the root window of the toolkit's X11 connection. Presses come back as key
/// events on the root window, which the filter takes out of the toolkit's event stream.
class X11Grabber final : public HotKeys::Grabber, public QAbstractNativeEventFilter {
 public:
  X11Grabber(xcb_connection_t* connection, xcb_window_t root) : connection_(connection), root_(root) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~X11Grabber() override {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  bool grab(const HotKeys::Key& key) override {
    const auto codes = keycodes(key.keysym);
    if (codes.empty()) return false;
    bool any = false;
    for (const xcb_keycode_t code : codes) {
      for (const std::uint16_t lock : kLockVariants) {
        const auto cookie = xcb_grab_key_checked(connection_, 1, root_, kHotKeyModifiers | lock, code,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Another client holding the combination refuses the grab.
        if (auto error = owned(xcb_request_check(connection_, cookie))) continue;
        any = true;
      }
      if (any) ids_[code] = key.id;
    }
    xcb_flush(connection_);
    return any;
  }

  void ungrab(const HotKeys::Key& key) override {
    for (auto it = ids_.begin(); it != ids_.end();) {
      if (it->second != key.id) {
        ++it;
        continue;
      }
      for (const std::uint16_t lock : kLockVariants)
        xcb_ungrab_key(connection_, it->first, root_, kHotKeyModifiers | lock);
      it = ids_.erase(it);
    }
    xcb_flush(connection_);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (press->event != root_) return false;
    if ((press->state & kHotKeyModifiers) != kHotKeyModifiers || (press->state & kOtherModifiers) != 0) return false;
    const auto found = ids_.find(press->detail);
    if (found == ids_.end()) return false;
    if (onPress) onPress(found->second);
    return true;
  }

 private:
  /// The key codes that give `keysym` in the keyboard's current mapping.
  std::vector<xcb_keycode_t> keycodes(std::uint32_t keysym) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto cookie = xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count));
    auto reply = owned(xcb_get_keyboard_mapping_reply(connection_, cookie, nullptr));
    std::vector<xcb_keycode_t> codes;
    if (!reply || reply->keysyms_per_keycode == 0) return codes;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    const int per = reply->keysyms_per_keycode;
    for (int index = 0; index < length; ++index) {
      if (syms[index] != keysym) continue;
      const auto code = static_cast<xcb_keycode_t>(first + index / per);
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    return codes;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  std::map<xcb_keycode_t, int> ids_;
};

/// The portal's shortcut ids of the keys, by key id, and the triggers asked for.
QString portalID(int id) { return id == 0 ? QStringLiteral("close-card") : QStringLiteral("stamp-%1").arg(id); }
QString portalTrigger(const HotKeys::Key& key) {
  return key.id == 0 ? QStringLiteral("CTRL+ALT+Return") : QStringLiteral("CTRL+ALT+%1").arg(key.id);
}
/// What the desktop's shortcut settings show for a key: the thesis it stamps, or the close.
QString portalDescription(int id) {
  for (const ThesisClass thesis : allThesisClasses()) {
    if (key(thesis) == id) return QString::fromStdString(L10n("Stamp the token card: ") + title(thesis));
  }
  return QString::fromStdString(L10n("Close the token card"));
}

/// The keys through the desktop portal: each registration binds them in one session, which
/// the last ungrab closes.
class PortalGrabber final : public HotKeys::Grabber {
 public:
  explicit PortalGrabber(const QDBusConnection& bus) : portal_(bus) {
    portal_.activated = [this](const QString& name) {
      for (const int id : held_) {
        if (portalID(id) == name && onPress) onPress(id);
      }
    };
    portal_.refused = [this] {
      held_.clear();
      if (onLost) onLost();
    };
  }

  bool grab(const HotKeys::Key& key) override {
    held_.push_back(key.id);
    wanted_.push_back({portalID(key.id), portalDescription(key.id), portalTrigger(key)});
    return true;
  }

  void grabbed() override {
    if (!wanted_.empty()) portal_.bind(std::move(wanted_));
    wanted_.clear();
  }

  void ungrab(const HotKeys::Key& key) override {
    std::erase(held_, key.id);
    if (held_.empty()) portal_.close();
  }

 private:
  PortalShortcuts portal_;
  std::vector<int> held_;
  std::vector<PortalShortcuts::Shortcut> wanted_;
};

std::unique_ptr<HotKeys::Grabber> x11Grabber() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11) return nullptr;
  xcb_connection_t* connection = x11->connection();
  if (!connection || xcb_connection_has_error(connection)) return nullptr;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return nullptr;
  return std::make_unique<X11Grabber>(connection, screen->root);
}

/// The grabber of this session: the portal's on Wayland (an X11 grab through XWayland would
/// see only the keys pressed in other X11 windows), the root window's on X11.
std::unique_ptr<HotKeys::Grabber> systemGrabber() {
  switch (DesktopSession::kind()) {
    case DesktopSession::Kind::wayland: {
      const QDBusConnection bus = QDBusConnection::sessionBus();
      if (PortalShortcuts::offered(bus)) return HotKeys::portalGrabber(bus);
      return nullptr;
    }
    case DesktopSession::Kind::x11: return x11Grabber();
    case DesktopSession::Kind::none: return nullptr;
  }
  return nullptr;
}

}  // namespace

const std::array<HotKeys::Key, 5>& HotKeys::table() {
  static const std::array<Key, 5> keys{{{1, kKeysym1},
                                        {2, kKeysym1 + 1},
                                        {3, kKeysym1 + 2},
                                        {4, kKeysym1 + 3},
                                        {0, kKeysymReturn}}};
  return keys;
}

HotKeys& HotKeys::shared() {
  static HotKeys* keys = new HotKeys(systemGrabber());
  return *keys;
}

std::unique_ptr<HotKeys::Grabber> HotKeys::portalGrabber(const QDBusConnection& bus) {
  return std::make_unique<PortalGrabber>(bus);
}

HotKeys::HotKeys(std::unique_ptr<Grabber> grabber) : grabber_(std::move(grabber)) {
  if (!grabber_) return;
  grabber_->onPress = [this](int id) { press(id); };
  grabber_->onLost = [this] { grabbed_.clear(); };
}

HotKeys::~HotKeys() { unregister(); }

void HotKeys::registerKeys() {
  if (!grabber_ || !grabbed_.empty()) return;
  for (const Key& key : table()) {
    if (grabber_->grab(key)) grabbed_.push_back(key);
  }
  grabber_->grabbed();
}

void HotKeys::unregister() {
  if (grabber_) {
    for (const Key& key : grabbed_) grabber_->ungrab(key);
  }
  grabbed_.clear();
}

std::vector<int> HotKeys::grabbed() const {
  std::vector<int> ids;
  for (const Key& key : grabbed_) ids.push_back(key.id);
  return ids;
}

std::optional<std::string> HotKeys::unavailableReason() const {
  if (grabber_) return std::nullopt;
  if (DesktopSession::kind() == DesktopSession::Kind::wayland)
    return L10n("Global hot keys are not possible on this Wayland desktop: its portal offers no global shortcuts.");
  return L10n("Global hot keys need an X11 session or a desktop portal that offers global shortcuts.");
}

void HotKeys::press(int id) {
  const bool ours = std::any_of(grabbed_.begin(), grabbed_.end(), [id](const Key& key) { return key.id == id; });
  if (!ours) return;
  // Never inside the display's event dispatch: the callback may close the card's window.
  QMetaObject::invokeMethod(
      this,
      [this, id] {
        if (pressed) pressed(id);
      },
      Qt::QueuedConnection);
}

}  // namespace qx::app
