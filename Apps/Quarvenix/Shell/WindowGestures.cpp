#include "Shell/WindowGestures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Theme/TextZoom.h"

namespace qx::app {

WindowGestures::WindowGestures(AppModel& model, QWidget& window) : QObject(&window), model_(model), window_(window) {
  window_.installEventFilter(this);
  // Scrolls go to the widget under the pointer, not to the window: they are watched on
  // their way there, by a watcher of their own so the window's gestures are seen once.
  wheels_ = std::make_unique<WheelWatch>(*this);
  qApp->installEventFilter(wheels_.get());
}

WindowGestures::~WindowGestures() {
  if (qApp) qApp->removeEventFilter(wheels_.get());
}

bool WindowGestures::WheelWatch::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
  // A scroll passes up from the widget under the pointer to its parents; it is weighed
  // once, where it lands first.
  auto& receiver = static_cast<QWidget&>(*watched);
  const auto& wheel = static_cast<const QWheelEvent&>(*event);
  QWidget& window = owner_.window_;
  if (receiver.window() != &window) return false;
  QWidget* deepest = window.childAt(window.mapFromGlobal(wheel.globalPosition()).toPoint());
  return (deepest ? deepest : &window) == &receiver && owner_.scroll(receiver, wheel);
}

bool WindowGestures::isInsideHorizontalScroller(const QWidget* under) {
  for (const QWidget* view = under; view; view = view->parentWidget()) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(view);
    if (!area) continue;
    const QScrollBar* bar = area->horizontalScrollBar();
    const auto* items = qobject_cast<const QAbstractItemView*>(area);
    // A list that scrolls by columns counts them, not points.
    const int slack = items && items->horizontalScrollMode() == QAbstractItemView::ScrollPerItem ? 0 : 1;
    if (bar && bar->maximum() - bar->minimum() > slack) return true;
  }
  return false;
}

bool WindowGestures::startsScrollSwipe(QPointF delta, bool hasBack, bool hasForward) {
  return std::abs(delta.x()) > 1.5 * std::abs(delta.y()) && (hasBack || hasForward);
}

std::optional<bool> WindowGestures::scrollSwipeEnds(double amount, bool hasBack, bool hasForward) {
  // The move goes no further than a page, and not at all toward a side with nothing there.
  const double clamped = std::clamp(amount, hasForward ? -1.0 : 0.0, hasBack ? 1.0 : 0.0);
  if (std::abs(clamped) < 0.5) return std::nullopt;
  return clamped > 0;
}

bool WindowGestures::scroll(QWidget& receiver, const QWheelEvent& event) {
  const QPointF delta = event.pixelDelta().isNull() ? QPointF(event.angleDelta()) : QPointF(event.pixelDelta());
  Workspace& w = workspaceOf(model_);
  switch (event.phase()) {
    case Qt::ScrollBegin:
      scrollBegun_ = true;
      scrollWeighed_ = false;
      swipe_.reset();
      break;
    case Qt::ScrollUpdate: break;
    case Qt::ScrollMomentum: return swipe_.has_value();
    case Qt::ScrollEnd: {
      scrollBegun_ = false;
      if (!swipe_) return false;
      const double amount = *swipe_ / swipeWidth;
      swipe_.reset();
      if (const auto back = scrollSwipeEnds(amount, !w.back().empty(), !w.forward().empty())) {
        if (*back) {
          w.goBack();
        } else {
          w.goForward();
        }
      }
      return true;
    }
    // A mouse wheel's turn is no gesture.
    case Qt::NoScrollPhase: return false;
  }
  if (swipe_) {
    // Content pulled to the right shows what lies before: the page before.
    *swipe_ += delta.x();
    return true;
  }
  // The first movement of a scroll that has begun decides, once, whether it is a swipe
  // (the touchpad's begin may carry no movement yet).
  if (!scrollBegun_ || scrollWeighed_ || delta.isNull()) return false;
  scrollWeighed_ = true;
  if (!canSwipeNavigate(model_, &window_) || isInsideHorizontalScroller(&receiver) ||
      !startsScrollSwipe(delta, !w.back().empty(), !w.forward().empty()))
    return false;
  swipe_ = delta.x();
  return true;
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
  if (!*publishedOf(model).review) return false;
  if (*ownRulesOf(model).editingRules || *walletsOf(model).addingWallet || *ownRulesOf(model).sharingCard || *weekOf(model).showingYear) return false;
  if (*workspaceOf(model).commanding || *weekOf(model).reviewingWeek) return false;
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
        workspaceOf(model_).goForward();
      } else {
        workspaceOf(model_).goBack();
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
