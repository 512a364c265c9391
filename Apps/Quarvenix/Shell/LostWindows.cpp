#include "Shell/LostWindows.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMetaObject>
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
  const WId window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
  // Looked at once the toolkit has handled the event, outside the native event's delivery.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [window] { closeLost(window); }, Qt::QueuedConnection);
  // The toolkit handles the event as before.
  return false;
}

}  // namespace qx::app
