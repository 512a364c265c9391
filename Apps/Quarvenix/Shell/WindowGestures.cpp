#include "Shell/WindowGestures.h"

#include <QApplication>
#include <QDialog>
#include <QNativeGestureEvent>
#include <QWidget>

#include "Model/AppModel.h"
#include "Theme/TextZoom.h"

namespace qx::app {

WindowGestures::WindowGestures(AppModel& model, QWidget& window) : QObject(&window), model_(model), window_(window) {
  window_.installEventFilter(this);
}

std::optional<double> WindowGestures::pinchStep(double scale, double magnification, bool pinched) {
  // One pinch takes at most one step.
  if (pinched) return std::nullopt;
  if (magnification >= 1.18) {
    for (const double step : TextZoom::steps)
      if (step > scale) return step;
    return std::nullopt;
  }
  if (magnification <= 0.84) {
    for (auto step = TextZoom::steps.rbegin(); step != TextZoom::steps.rend(); ++step)
      if (*step < scale) return *step;
  }
  return std::nullopt;
}

bool WindowGestures::canSwipeNavigate(const AppModel& model, const QWidget* window) {
  if (!*model.review) return false;
  if (*model.editingRules || *model.addingWallet || *model.sharingCard || *model.showingYear) return false;
  if (*model.workspace.commanding) return false;
  if (!window || !window->objectName().startsWith(QStringLiteral("main"))) return false;
  // A dialog over the window (a sheet) holds the window still.
  for (const QDialog* dialog : window->findChildren<QDialog*>()) {
    if (dialog->isVisible()) return false;
  }
  return true;
}

bool WindowGestures::gesture(const QNativeGestureEvent& event) {
  switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
      magnification_ = 1;
      pinched_ = false;
      return false;
    case Qt::EndNativeGesture:
      magnification_ = 1;
      pinched_ = false;
      return false;
    case Qt::ZoomNativeGesture: {
      // Each report is the change since the last one.
      magnification_ *= 1 + event.value();
      if (const auto next = pinchStep(TextZoom::shared().scale(), magnification_, pinched_)) {
        pinched_ = true;
        TextZoom::shared().setScale(*next);
      }
      return true;
    }
    case Qt::SwipeNativeGesture: {
      if (!canSwipeNavigate(model_, &window_)) return false;
      // The platform gives the swipe's direction as an angle: 0 to the right, 180 to the left.
      // Fingers moving right bring back the page before, as a browser's history does.
      const double angle = event.value();
      if (angle > 90 && angle < 270) {
        model_.workspace.goForward();
      } else {
        model_.workspace.goBack();
      }
      return true;
    }
    default: return false;
  }
}

bool WindowGestures::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::NativeGesture && gesture(static_cast<const QNativeGestureEvent&>(*event))) return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace qx::app
