#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "RuleBooks/RuleBook.h"
#include "Theme/MarkGeometry.h"
#include "Theme/Palette.h"

namespace qx::app {

/// The outline of a day cell in `rect`: whole, or two halves with a gap when split.
QPainterPath dayCellPath(const QRectF& rect, bool split, double radius);

/// Fills `rect` as a capsule (its ends rounded by half its shorter side) in `colour`; an empty
/// rectangle draws nothing.
void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& colour);
/// Fills `rect` of `widget` with a theme colour in a rounded rectangle (a negative radius
/// draws a capsule): the ground of tiles, chips, pills and filled boxes.
void fillRounded(QWidget* widget, const QRectF& rect, PaletteColor fill, double radius);
/// A capsule track over `rect` with the first `filled` points of it drawn in `fill`.
void paintCapsuleBar(QPainter& painter, const QRectF& rect, const QColor& track, double filled, const QColor& fill);

/// One result as a bar around a centred zero mark, scaled by the largest result shown with it.
class PnLBar : public QWidget {
  Q_OBJECT
 public:
  PnLBar(double pnl, double top, QWidget* parent = nullptr);
  Marks::PnLBarShape shape() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double pnl_;
  double top_;
};

/// A rule's name chip, filled by its state; its tooltip names the state.
class RuleChip : public QWidget {
  Q_OBJECT
 public:
  RuleChip(const std::string& name, RuleState state, bool saysState, QWidget* parent = nullptr);
  Marks::RuleChipLook look() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::string name_;
  RuleState state_;
  bool saysState_;
};

/// Results as bars up for gains and down for losses around one zero line, with an optional
/// highlighted band and a label under each bar. Clicking a linked bar emits `showFocus` with its id.
class DivergingBars : public QWidget {
  Q_OBJECT
 public:
  DivergingBars(std::vector<Marks::DivergingBar> bars, std::optional<Marks::DivergingBand> band, double plotHeight,
                double labelSpace, double axisSpace, QWidget* parent = nullptr);
  Marks::DivergingLayout layout() const;
  QSize sizeHint() const override;
  /// The bar under a point, if any.
  std::optional<std::size_t> barAt(const QPointF& point) const;

 signals:
  void showFocus(int barID);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<Marks::DivergingBar> bars_;
  std::optional<Marks::DivergingBand> band_;
  double plotHeight_;
  double labelSpace_;
  double axisSpace_;
};

}  // namespace qx::app
