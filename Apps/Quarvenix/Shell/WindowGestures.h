#pragma once

#include <QObject>

#include <optional>

class QNativeGestureEvent;
class QWidget;

namespace qx::app {

class AppModel;

/// The main window's ways in that are not buttons: a pinch on the touchpad changes the text
/// size by one step per pinch, and a three-finger swipe moves back or forward in the window's
/// history while nothing covers the window. Installed on the main window.
class WindowGestures : public QObject {
  Q_OBJECT
 public:
  WindowGestures(AppModel& model, QWidget& window);

  /// The text size a pinch that has grown to `magnification` (1 at its start) moves to: the
  /// next step up from 1.18, the next step down from 0.84; none when the pinch has already
  /// taken its step, lies between the two, or the size is at that end.
  static std::optional<double> pinchStep(double scale, double magnification, bool pinched);
  /// Whether a swipe over `window` may move back or forward: a review exists, no sheet of
  /// the main window is up (own rules, add wallet, share card, year), the command bar is
  /// closed, and the window is a main window with no dialog open over it.
  static bool canSwipeNavigate(const AppModel& model, const QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool gesture(const QNativeGestureEvent& event);
  AppModel& model_;
  QWidget& window_;
  double magnification_ = 1;
  bool pinched_ = false;
};

}  // namespace qx::app
