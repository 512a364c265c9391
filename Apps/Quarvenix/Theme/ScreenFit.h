#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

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

/// The windows of the program on the screens it runs on: every window and dialog stays inside
/// the free area of its screen, whatever its size asks for.
namespace ScreenFit {

/// The frame the window manager puts around `window`: its own once it is framed, before that
/// the frame of a window already framed, else a title bar of the style's height.
QMargins frameOf(const QWidget& window);
/// The free area of the screen `window` is on (of the primary screen before it has one).
QRect room(const QWidget& window);
/// The largest size of a window inside `room` with `frame` around it.
QSize inside(const QRect& room, const QMargins& frame);

/// Keeps the program's windows on screen from now on: each normal window and dialog, as it
/// shows and again once the window manager has framed and placed it, is made no larger than
/// the free area of its screen (a minimum larger than the screen is lowered to it) and, when it
/// lies outside that area, moved inside; a window that fits keeps its size and place. The
/// program turns this on; the render harness and the tests that draw windows to images do not.
void keepWindowsOnScreen();
bool keepsWindowsOnScreen();

/// Fits a window that changed its own size on screen again, as it was fitted when it showed:
/// no larger than the free area, moved inside it when it runs out. Nothing unless windows are
/// kept on screen.
void keepInside(QWidget& window);

/// `wanted` for a window's minimum size, lowered to what its screen holds while windows are
/// kept on screen.
QSize minimumFor(const QWidget& window, const QSize& wanted);

}  // namespace ScreenFit

}  // namespace qx::app
