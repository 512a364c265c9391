#pragma once

#include <QRect>

class QWidget;

namespace qx::app {

/// Where a window whose frame (title bar included) is `frame` goes to lie inside `room`: no
/// taller or wider than the room, moved up and left as far as it must, never past the room's
/// top-left corner.
QRect fittedFrame(const QRect& frame, const QRect& room);

/// Moves a top-level `window` inside the free area of its screen and, with `mayShorten` (a
/// window whose content scrolls), shortens it to fit there: a window opened near the foot of
/// a small screen otherwise hides its bottom edge, and with it its buttons. Called where the
/// program opens the window for the trader, not for a window drawn to an image.
void fitOnScreen(QWidget& window, bool mayShorten = true);

}  // namespace qx::app
