/*
 * Paints the mark straight from unit-square points, so its corners and line widths scale with the
 * frame. The widget's paint event only opens a painter and hands over its rectangle; the static
 * paint does the rest and can draw through another painter without a widget.
 */
#include "Charts/ShareMark.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Theme/Theme.h"

namespace qx::app {

ShareMark::ShareMark(QWidget* parent) : QWidget(parent) {}

const std::vector<QPointF>& ShareMark::faintSteps() {
  static const std::vector<QPointF> points = {{0.20, 0.30}, {0.42, 0.30}, {0.42, 0.24},
                                              {0.60, 0.24}, {0.60, 0.40}, {0.80, 0.40}};
  return points;
}

const std::vector<QPointF>& ShareMark::boldSteps() {
  static const std::vector<QPointF> points = {{0.20, 0.30}, {0.50, 0.30}, {0.50, 0.52},
                                              {0.66, 0.52}, {0.66, 0.70}, {0.80, 0.70}};
  return points;
}

QPointF ShareMark::place(QPointF point, const QRectF& frame) {
  // Painter y grows downwards, so the height is taken off the bottom edge: in a 100 × 100 frame at
  // the origin, (0.20, 0.30) lands at (20, 70).
  return {frame.left() + point.x() * frame.width(), frame.bottom() - point.y() * frame.height()};
}

void ShareMark::paint(QPainter& painter, const QRectF& frame) {
  const double side = std::min(frame.width(), frame.height());
  const QRectF square(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::accent));
  painter.drawRoundedRect(square, 0.26 * side, 0.26 * side);
  const auto stroke = [&](const std::vector<QPointF>& points, double opacity, double width) {
    QPainterPath path;
    path.moveTo(place(points.front(), square));
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(place(points[i], square));
    QPen pen(Theme::color(PaletteColor::surface, opacity), width * side, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // The accent brush is still set from the square; without this line the open path would be
    // filled as well as stroked.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  };
  // Both lines start along the same stretch, so the bold one comes second to cover the faint one
  // there.
  stroke(faintSteps(), 0.45, 0.07);
  stroke(boldSteps(), 1, 0.09);
  painter.restore();
}

void ShareMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()));
}

}  // namespace qx::app
