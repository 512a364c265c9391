#pragma once

#include <QObject>
#include <QPointF>

#include <memory>
#include <optional>

class QNativeGestureEvent;
class QWheelEvent;
class QWidget;

namespace qx::app {

class AppModel;

/// The main window's ways in that are not buttons: a pinch on the touchpad changes the text
/// size by one step per pinch, and a three-finger swipe, or a sideways two-finger scroll
/// that does not start over a view scrolling sideways itself, moves back or forward in the
/// window's history while nothing covers the window. Installed on the main window.
class WindowGestures : public QObject {
  Q_OBJECT
 public:
  WindowGestures(AppModel& model, QWidget& window);
  ~WindowGestures() override;

  /// The text size a pinch that has grown to `magnification` (1 at its start) moves to: the
  /// next step up from 1.18, the next step down from 0.84; none when the pinch has already
  /// taken its step, lies between the two, or the size is at that end.
  static std::optional<double> pinchStep(double scale, double magnification, bool pinched);
  /// Whether a swipe over `window` may move back or forward: a review exists, no sheet of
  /// the main window is up (own rules, add wallet, share card, year), the command bar is
  /// closed, and the window is a main window with no dialog open over it.
  static bool canSwipeNavigate(const AppModel& model, const QWidget* window);

  /// Whether `under` (the deepest widget under the pointer) lies in a view that scrolls
  /// sideways itself: a scroll area on the way up whose content is more than 1 point (one
  /// column, for a list that scrolls by columns) wider than its visible part.
  static bool isInsideHorizontalScroller(const QWidget* under);
  /// Whether a touchpad scroll that starts with `delta` turns into a move back or forward:
  /// it runs sideways (more than 1.5 times as far across as up or down) and there is a page
  /// to move to.
  static bool startsScrollSwipe(QPointF delta, bool hasBack, bool hasForward);
  /// The move a sideways scroll makes when it ends, `amount` being how far it went (1: a
  /// whole page, toward the page before): back (true) or forward (false) from half a page,
  /// none short of that or when there is nothing that way.
  static std::optional<bool> scrollSwipeEnds(double amount, bool hasBack, bool hasForward);
  /// The sideways scroll, in points, that makes a whole page.
  static constexpr double swipeWidth = 300;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// Hands the application's scrolls over the window to `scroll`.
  class WheelWatch : public QObject {
   public:
    explicit WheelWatch(WindowGestures& owner) : owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

   private:
    WindowGestures& owner_;
  };

  bool gesture(const QNativeGestureEvent& event);
  bool scroll(QWidget& receiver, const QWheelEvent& event);
  std::unique_ptr<WheelWatch> wheels_;
  AppModel& model_;
  QWidget& window_;
  double magnification_ = 1;
  bool pinched_ = false;
  /// The touchpad scroll under way: begun, its first movement weighed, and, once it turned
  /// into a move, how far it has gone (points, toward the page before).
  bool scrollBegun_ = false;
  bool scrollWeighed_ = false;
  std::optional<double> swipe_{};
};

}  // namespace qx::app
