#include "Shell/LostWindows.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace qx::app {

namespace {

/// The shown top-level window whose native window is `window`; none when no window of ours
/// still has it (one the toolkit destroyed itself, or made again, has another or none).
QWidget* shownWith(WId window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->internalWinId() == window) return widget;
  return nullptr;
}

void closeLost(WId window) {
  QPointer<QWidget> lost = shownWith(window);
  if (!lost) return;
  if (auto* dialog = qobject_cast<QDialog*>(lost.data())) {
    dialog->reject();
  } else {
    lost->close();
  }
  // The native window is gone: the next showing makes a new one.
  if (lost && lost->windowHandle()) lost->windowHandle()->destroy();
}

}  // namespace

LostWindows::LostWindows() {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->installNativeEventFilter(this);
  installed_ = true;
}

LostWindows::~LostWindows() {
  if (installed_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool LostWindows::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
  // Closed at once, before the window manager's focus for the window below arrives: that
  // focus, come while the lost dialog still held the program modal, would be turned away, and
  // the window below would never hear it was in front.
  closeLost(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
  // The toolkit handles the event as before.
  return false;
}

}  // namespace qx::app
