#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;
class QWidget;

namespace qx::app {

/// Shows one card above the other windows, without taking the focus from the application in
/// front: a frameless, translucent tool window sized to its card, placed in the top-right
/// corner of the screen when new, kept inside the screen's visible area when screens change,
/// and closing by itself after a given time when asked. The model keeps one per kind of card.
class FloatingPanel : public QObject {
  Q_OBJECT
 public:
  /// The gap to the right edge and below the top of the visible area for a new panel.
  static constexpr int cornerRight = 16;
  static constexpr int cornerTop = 12;
  /// The margin a panel keeps to every edge of the visible area.
  static constexpr int margin = 8;

  FloatingPanel();
  ~FloatingPanel() override;

  /// Shows `card` (taken over) at `width` across. A panel already shown keeps its place and
  /// movability and only takes the new card; a new one goes to the corner when `corner` says
  /// so and can be dragged by its background when `movable` says so. Any pending close is
  /// cancelled; `closeAfter` starts a new one.
  void show(std::unique_ptr<QWidget> card, int width, bool corner, bool movable,
            std::optional<std::chrono::milliseconds> closeAfter);
  /// Hides and forgets the panel; the next show makes a new one. Nothing on a closed panel.
  void close();

  /// The shown window, or null while closed.
  QWidget* window() const { return window_; }
  bool closing() const;

  /// Where a frame of `size` at `origin` is kept inside `visible`, `margin` from each edge. A
  /// frame wider or taller than the area keeps its left or top at the margin, so that its
  /// header and close button stay on screen.
  static QPoint clamp(QPoint origin, QSize size, const QRect& visible);
  /// The origin of a new panel of `size` in the corner of `visible`.
  static QPoint cornerOf(QSize size, const QRect& visible);
  /// Sets a shown panel's height to what its card needs at the panel's width, after the card
  /// changed: the height for that width where its layout has one (wrapping text), else its
  /// layout's own height. Nothing for a widget that is no panel with a layout.
  static void fitToCard(QWidget& panel);

 private:
  void clampWindow();
  void watchScreens();
  void unwatchScreens();

  QPointer<QWidget> window_;
  std::unique_ptr<QTimer> closing_;
  std::vector<QMetaObject::Connection> screenWatch_;
};

}  // namespace qx::app
