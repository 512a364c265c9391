#include "Theme/ScreenFit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Theme/RenderMode.h"
#include "Theme/X11Properties.h"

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

namespace ScreenFit {

namespace {

bool& keeping() {
  static bool on = false;
  return on;
}

/// The frame an X11 window manager says it drew around `window` (`_NET_FRAME_EXTENTS`, in the
/// server's pixels: left, right, top, bottom); none on other desktops, or before it framed it.
/// The toolkit reads the frame as the manager takes the window in, and on a loaded desktop the
/// manager may publish it only after that: the toolkit then goes on giving no frame at all.
std::optional<QMargins> publishedFrame(const QWidget& window, const QWindow& handle) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  auto* native = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = native ? native->connection() : nullptr;
  if (!connection || xcb_connection_has_error(connection)) return std::nullopt;
  static const xcb_atom_t extents = x11::internAtom(connection, "_NET_FRAME_EXTENTS");
  if (extents == XCB_ATOM_NONE) return std::nullopt;
  const std::string bytes =
      x11::propertyBytes(connection, static_cast<xcb_window_t>(window.internalWinId()), extents, XCB_ATOM_CARDINAL, 4);
  std::array<std::uint32_t, 4> sides{};
  if (bytes.size() != sizeof sides) return std::nullopt;
  std::memcpy(sides.data(), bytes.data(), sizeof sides);
  const qreal ratio = handle.devicePixelRatio() > 0 ? handle.devicePixelRatio() : 1;
  const auto scaled = [ratio](std::uint32_t side) { return static_cast<int>(std::lround(side / ratio)); };
  const QMargins margins(scaled(sides[0]), scaled(sides[2]), scaled(sides[1]), scaled(sides[3]));
  if (margins.isNull()) return std::nullopt;
  return margins;
}

/// The margins of the frame the manager drew around `window`, as the windowing system has them
/// now; none before it framed the window. The widget's own frame geometry follows only its next
/// move or resize, and a loaded desktop may frame a window after the last of them.
std::optional<QMargins> framed(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (!window.isVisible() || !handle || !handle->handle()) return std::nullopt;
  QMargins margins = handle->frameMargins();
  if (margins.isNull())
    if (const auto published = publishedFrame(window, *handle)) margins = *published;
  // A side below zero is a size the server has not applied yet, not a frame.
  if (margins.isNull() || margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
    return std::nullopt;
  return margins;
}

/// A window of the normal level that the manager frames and places: not a pop-up, a tool
/// window, a tooltip or one kept above the others, nor one drawn to an image.
bool managed(const QWidget& window) {
  if (!window.isWindow() || RenderMode::drawingImages()) return false;
  const auto flags = window.windowFlags();
  const auto type = flags & Qt::WindowType_Mask;
  if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet) return false;
  if (flags & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint)) return false;
  return !(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

/// Makes `window` fit the free area of its screen; with `place`, also moves its frame inside.
void fit(QWidget& window, bool place) {
  const QMargins frame = frameOf(window);
  const QRect area = room(window);
  if (area.isEmpty()) return;
  const QSize most = inside(area, frame);
  const QSize minimum = window.minimumSize();
  if (minimum.width() > most.width() || minimum.height() > most.height()) window.setMinimumSize(minimum.boundedTo(most));
  if (window.width() > most.width() || window.height() > most.height()) window.resize(window.size().boundedTo(most));
  if (!place) return;
  const QRect outer = window.geometry().marginsAdded(frame);
  const QRect wanted = fittedFrame(outer, area);
  // Moved by the distance its frame must go: where the widget thinks its frame lies may lag
  // behind the frame the manager has drawn.
  if (wanted.topLeft() != outer.topLeft()) window.move(window.pos() + (wanted.topLeft() - outer.topLeft()));
}

/// Fits each window as it shows, and again while the manager frames and places it: only then
/// is its frame known, and a manager may place a window where it runs off the screen's foot.
/// The frame may come without a move or resize of the window, so a window that has shown is
/// looked at a few times a second until it has stood framed for a moment.
class Keeper : public QObject {
 public:
  explicit Keeper(QObject* parent) : QObject(parent) {
    tick_.setInterval(100);
    connect(&tick_, &QTimer::timeout, this, [this] { settle(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow() || !managed(*window)) return false;
    const auto found = std::find_if(settling_.begin(), settling_.end(),
                                    [window](const Settling& held) { return held.window == window; });
    if (type == QEvent::Show) {
      // Shown before, or placed by the program: its place is known and kept where it fits.
      fit(*window, window->testAttribute(Qt::WA_Moved));
      if (found == settling_.end()) settling_.push_back({window, QDeadlineTimer(longest), QDeadlineTimer()});
      else *found = {window, QDeadlineTimer(longest), QDeadlineTimer()};
      if (!tick_.isActive()) tick_.start();
      return false;
    }
    if (found != settling_.end()) look(*found);
    return false;
  }

 private:
  struct Settling {
    QPointer<QWidget> window;
    QDeadlineTimer until;   // given up on: a manager that never frames it
    QDeadlineTimer framed;  // since it was first seen framed, with the moment it has settled
  };
  /// How long a window is looked at after it shows, framed or not, and after it is framed.
  static constexpr int longest = 10'000;
  static constexpr int afterFramed = 1'000;

  /// Fits a settling window once the manager has framed it.
  static void look(Settling& held) {
    if (!held.window || !framed(*held.window)) return;
    if (held.framed.isForever()) held.framed = QDeadlineTimer(afterFramed);
    fit(*held.window, true);
  }

  void settle() {
    for (Settling& held : settling_) look(held);
    std::erase_if(settling_, [](const Settling& held) {
      return !held.window || !held.window->isVisible() || held.until.hasExpired() ||
             (!held.framed.isForever() && held.framed.hasExpired());
    });
    if (settling_.empty()) tick_.stop();
  }

  std::vector<Settling> settling_{};
  QTimer tick_{};
};

}  // namespace

QMargins frameOf(const QWidget& window) {
  if (const auto own = framed(window)) return *own;
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other && other != &window && managed(*other))
      if (const auto seen = framed(*other)) return *seen;
  return {0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), 0, 0};
}

QRect room(const QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QSize inside(const QRect& room, const QMargins& frame) {
  return {std::max(0, room.width() - frame.left() - frame.right()),
          std::max(0, room.height() - frame.top() - frame.bottom())};
}

void keepWindowsOnScreen() {
  if (keeping() || !qApp) return;
  keeping() = true;
  qApp->installEventFilter(new Keeper(qApp));
}

bool keepsWindowsOnScreen() { return keeping(); }

void keepInside(QWidget& window) {
  if (keeping() && managed(window) && window.isVisible()) fit(window, true);
}

QSize minimumFor(const QWidget& window, const QSize& wanted) {
  if (!keeping()) return wanted;
  const QRect area = room(window);
  return area.isEmpty() ? wanted : wanted.boundedTo(inside(area, frameOf(window)));
}

}  // namespace ScreenFit

}  // namespace qx::app
