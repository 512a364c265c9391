#include "Model/FloatingPanel.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace qx::app {

namespace {

/// The panel's window: frameless, translucent, above other windows, shown without
/// activating; a click into it still gives its controls the keyboard focus. When movable,
/// dragging its background moves it.
class PanelWindow : public QWidget {
 public:
  explicit PanelWindow(bool movable)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), movable_(movable) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }

  void setCard(std::unique_ptr<QWidget> card, int width) {
    auto* box = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = box->takeAt(0)) {
      if (QWidget* old = item->widget()) old->deleteLater();
      delete item;
    }
    card->setFixedWidth(width);
    // Shown at once: a child added to a window on screen stays hidden until the event loop
    // shows it, and the layout would count it as nothing (a panel one pixel high).
    QWidget* added = card.release();
    box->addWidget(added);
    added->show();
    setFixedWidth(width);
    FloatingPanel::fitToCard(*this);
    // A screen reader lists the window by its card's name.
    setWindowTitle(added->accessibleName());
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (movable_ && event->button() == Qt::LeftButton) grab_ = event->globalPosition().toPoint() - pos();
    QWidget::mousePressEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (movable_ && grab_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - *grab_);
    QWidget::mouseMoveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    grab_.reset();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  bool movable_;
  std::optional<QPoint> grab_;
};

QScreen* screenFor(const QWidget* window) {
  if (window && window->screen()) return window->screen();
  if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
  const auto screens = QGuiApplication::screens();
  return screens.isEmpty() ? nullptr : screens.front();
}

}  // namespace

FloatingPanel::FloatingPanel() = default;

FloatingPanel::~FloatingPanel() {
  unwatchScreens();
  if (window_) delete window_.data();
}

QPoint FloatingPanel::clamp(QPoint origin, QSize size, const QRect& visible) {
  const int left = visible.left() + margin;
  const int top = visible.top() + margin;
  // QRect's right and bottom are the last pixels inside; the frame's far edge may reach
  // `margin` short of the area's far edge.
  const int right = std::max(left, visible.x() + visible.width() - size.width() - margin);
  const int bottom = std::max(top, visible.y() + visible.height() - size.height() - margin);
  return {std::min(right, std::max(origin.x(), left)), std::min(bottom, std::max(origin.y(), top))};
}

QPoint FloatingPanel::cornerOf(QSize size, const QRect& visible) {
  return {visible.x() + visible.width() - size.width() - cornerRight, visible.top() + cornerTop};
}

void FloatingPanel::fitToCard(QWidget& panel) {
  QLayout* box = panel.layout();
  if (!box) return;
  // The card was just made again: the sizes the layout kept of the old one are forgotten.
  box->invalidate();
  box->activate();
  // A layout without wrapping text has no height for a width (-1): its own height counts.
  const int height = box->hasHeightForWidth() ? box->totalHeightForWidth(panel.width()) : box->sizeHint().height();
  panel.setFixedHeight(std::max(1, height));
}

void FloatingPanel::show(std::unique_ptr<QWidget> card, int width, bool corner, bool movable,
                         std::optional<std::chrono::milliseconds> closeAfter) {
  const bool created = !window_;
  if (created) window_ = new PanelWindow(movable);
  static_cast<PanelWindow*>(window_.data())->setCard(std::move(card), width);
  if (created && corner) {
    if (QScreen* screen = screenFor(nullptr)) window_->move(cornerOf(window_->size(), screen->availableGeometry()));
  }
  clampWindow();
  watchScreens();
  window_->show();
  window_->raise();

  closing_.reset();
  if (closeAfter) {
    closing_ = std::make_unique<QTimer>();
    closing_->setSingleShot(true);
    // The timer belongs to this panel: a later show or close deletes it with its pending shot.
    QObject::connect(closing_.get(), &QTimer::timeout, this, [this] { close(); });
    closing_->start(*closeAfter);
  }
}

void FloatingPanel::close() {
  closing_.reset();
  unwatchScreens();
  if (window_) {
    window_->hide();
    window_->deleteLater();
    window_ = nullptr;
  }
}

bool FloatingPanel::closing() const { return closing_ && closing_->isActive(); }

void FloatingPanel::clampWindow() {
  if (!window_) return;
  QScreen* screen = screenFor(window_);
  if (!screen) return;
  const QPoint origin = clamp(window_->pos(), window_->size(), screen->availableGeometry());
  if (origin != window_->pos()) window_->move(origin);
}

void FloatingPanel::watchScreens() {
  if (!screenWatch_.empty()) return;
  const auto watchOne = [this](QScreen* screen) {
    screenWatch_.push_back(QObject::connect(screen, &QScreen::availableGeometryChanged, this, [this] { clampWindow(); }));
  };
  for (QScreen* screen : QGuiApplication::screens()) watchOne(screen);
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  screenWatch_.push_back(QObject::connect(app, &QGuiApplication::screenAdded, this, [this, watchOne](QScreen* screen) {
    watchOne(screen);
    clampWindow();
  }));
  screenWatch_.push_back(QObject::connect(app, &QGuiApplication::screenRemoved, this, [this] {
    // The window moves to a screen that is left; clamp once it has.
    QTimer::singleShot(0, this, [this] { clampWindow(); });
  }));
}

void FloatingPanel::unwatchScreens() {
  for (const auto& connection : screenWatch_) QObject::disconnect(connection);
  screenWatch_.clear();
}

}  // namespace qx::app
