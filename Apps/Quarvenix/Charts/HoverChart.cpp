/*
 * Maps dates and values to places in a plot area and keeps a chart's picked point: a pointer move
 * goes through dateAt and pick, and a repaint is asked for only when the pick changes.
 */
#include "Charts/HoverChart.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "Theme/Theme.h"

namespace qx::app {

double TimeDomain::x(Date date, const QRectF& area) const {
  return area.left() + (date - from) / (to - from) * area.width();
}

// Measured up from the bottom, since widget y grows downwards: 25 between a low of 0 and a high of
// 100 lands a quarter of the way up.
double TimeDomain::y(double value, const QRectF& area) const {
  const double v = std::isfinite(value) ? value : 0;
  return area.bottom() - (v - low) / (high - low) * area.height();
}

void paintBreakEven(QPainter& painter, const QRectF& area, double y) {
  QPen pen(Theme::color(PaletteColor::muted, 0.4), 1);
  pen.setDashPattern({3, 4});
  painter.setPen(pen);
  painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
}

void HoverChart::hoverAt(double x) {
  const auto date = dateAt(x);
  if (!date) return;
  const auto picked = pick(*date);
  if (picked != hover_) {
    hover_ = picked;
    update();
  }
}

void HoverChart::clearHover() {
  if (!hover_) return;
  hover_.reset();
  update();
}

void HoverChart::mouseMoveEvent(QMouseEvent* event) {
  hoverAt(event->position().x());
  QWidget::mouseMoveEvent(event);
}

void HoverChart::leaveEvent(QEvent* event) {
  clearHover();
  QWidget::leaveEvent(event);
}

}  // namespace qx::app
