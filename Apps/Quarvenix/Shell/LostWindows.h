#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

namespace qx::app {

/// Closes a window of the program whose native window was destroyed from outside (an X
/// client's destroy, which no window manager's close sends): the toolkit keeps such a window
/// open, so a modal dialog destroyed so left the main window blocked, with nothing on screen
/// to close. The dialog is turned down as its Cancel would, any other window closed, and the
/// lost native window let go so that the window can show again. Only on X11.
class LostWindows : public QAbstractNativeEventFilter {
 public:
  LostWindows();
  ~LostWindows() override;
  LostWindows(const LostWindows&) = delete;
  LostWindows& operator=(const LostWindows&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  bool installed_ = false;
};

}  // namespace qx::app
