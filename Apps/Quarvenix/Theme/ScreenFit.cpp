#include "Theme/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace qx::app {

QRect fittedFrame(const QRect& frame, const QRect& room) {
  const int width = std::min(frame.width(), room.width());
  const int height = std::min(frame.height(), room.height());
  const int x = std::clamp(frame.x(), room.left(), room.left() + room.width() - width);
  const int y = std::clamp(frame.y(), room.top(), room.top() + room.height() - height);
  return {x, y, width, height};
}

void fitOnScreen(QWidget& window, bool mayShorten) {
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect frame = window.frameGeometry();
  // Before the window manager has framed it the frame is the window itself: count a title
  // bar all the same, or the first showing still runs past the foot.
  const int titleBar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
  const int above = std::max(window.geometry().top() - frame.top(), frame == window.geometry() ? titleBar : 0);
  const int around = std::max(frame.height() - window.height(), above);
  const QRect wanted = fittedFrame(QRect(frame.topLeft(), QSize(frame.width(), window.height() + around)),
                                   screen->availableGeometry());
  const int height = wanted.height() - around;
  if (mayShorten && height < window.height()) window.resize(window.width(), std::max(height, window.minimumHeight()));
  window.move(wanted.topLeft());
}

}  // namespace qx::app
