/*
 * Draws one icon in two ways, as pixels through QPainter and as SVG text, from one set of
 * constants in a space of 512 units. Both paint in the same order, tile, ground line, price line,
 * mark, because later shapes cover earlier ones. A change of shape or colour belongs in the
 * constants, and a new shape has to be added to both image and svg. They differ in one point:
 * image widens thin strokes at small sizes, svg keeps the plain widths.
 */
#include "Theme/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qx::app::AppIcon {

namespace {

// The drawing on a canvas of 512 units. The picture and the SVG both read these.
constexpr double kCanvas = 512;
// The tile runs from 32 to 480 on both axes, 448 units a side, and leaves a transparent margin
// around it.
constexpr double kTileInset = 32;
constexpr double kTileRadius = 104;
constexpr const char* kTileTop = "#2A4B8D";
constexpr const char* kTileBottom = "#101B3A";
// The round trip's price line: the entry low on the left, a pullback, the exit high on the right.
constexpr std::array<std::array<double, 2>, 4> kLine{{{116, 352}, {196, 262}, {252, 304}, {352, 180}}};
constexpr double kLineWidth = 34;
constexpr const char* kLineColour = "#FFFFFF";
// The exit's mark, on the line's last point.
constexpr double kMarkX = kLine.back()[0];
// Taken from the line's last point, (352, 180), so the mark follows when the line's end is moved.
// y grows downwards, so 180 lies above the entry's 352.
constexpr double kMarkY = kLine.back()[1];
constexpr double kMarkRadius = 44;
// The ring's stroke is centred on the circle's edge, so the mark reaches 44 + 9 = 53 units from
// its centre.
constexpr double kMarkRing = 18;
constexpr const char* kMarkColour = "#3DDC97";
// The ground line under the trip.
constexpr double kGroundY = 400;
constexpr double kGroundLeft = 116;
constexpr double kGroundRight = 396;
constexpr double kGroundWidth = 18;
constexpr const char* kGroundColour = "#7F93C4";

std::vector<QPointF> iconLinePoints() {
  std::vector<QPointF> points;
  for (const auto& [x, y] : kLine) points.emplace_back(x, y);
  return points;
}

// %g drops trailing zeros, so 32.0 is written as 32, and keeps six significant digits, enough for
// the whole numbers used here.
std::string svgNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// The size has to be above zero, as the least stroke width is found by dividing by the scale.
QImage image(int size) {
  QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const double scale = size / kCanvas;
  // From here on all coordinates and pen widths are in canvas units. At 16 pixels the scale is
  // 0.03125, so a stroke of 1.5 pixels is 48 units wide.
  painter.scale(scale, scale);
  // At the smallest sizes a stroke under one and a half pixels fades into the tile.
  const double least = 1.5 / scale;

  const QRectF tile(kTileInset, kTileInset, kCanvas - 2 * kTileInset, kCanvas - 2 * kTileInset);
  QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
  fill.setColorAt(0, QColor(kTileTop));
  fill.setColorAt(1, QColor(kTileBottom));
  QPainterPath tilePath;
  tilePath.addRoundedRect(tile, kTileRadius, kTileRadius);
  painter.fillPath(tilePath, fill);

  // The least width takes over from 18 units at 32 pixels and below, and from the price line's 34
  // units only at 16 and 22.
  QPen ground(QColor(kGroundColour), std::max(kGroundWidth, least), Qt::SolidLine, Qt::RoundCap);
  painter.setPen(ground);
  painter.drawLine(QPointF(kGroundLeft, kGroundY), QPointF(kGroundRight, kGroundY));

  QPen line(QColor(kLineColour), std::max(kLineWidth, least), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(line);
  const auto points = iconLinePoints();
  painter.drawPolyline(points.data(), static_cast<int>(points.size()));

  // The ring has the line's colour, so the line runs into it without a seam, and it is drawn last
  // so that it covers the line's end.
  painter.setPen(QPen(QColor(kLineColour), std::max(kMarkRing, least)));
  painter.setBrush(QColor(kMarkColour));
  painter.drawEllipse(QPointF(kMarkX, kMarkY), kMarkRadius, kMarkRadius);
  painter.end();
  return picture;
}

// QPixmap needs a running QGuiApplication, so call this only once one exists; image and svg do not
// use QPixmap.
QIcon icon() {
  QIcon out;
  for (const int size : sizes) out.addPixmap(QPixmap::fromImage(image(size)));
  return out;
}

std::string svg() {
  const double side = kCanvas - 2 * kTileInset;
  std::string points;
  for (const QPointF& point : iconLinePoints()) {
    // A space goes before every pair but the first: 116,352 196,262 252,304 352,180.
    if (!points.empty()) points += ' ';
    points += svgNumber(point.x()) + ',' + svgNumber(point.y());
  }
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The 512s are written out here and do not follow kCanvas; change them together.
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">\n";
  // The gradient's coordinates are fractions of the filled shape, so 0 to 1 runs from the tile's
  // top to its bottom, as the gradient in image does.
  out += "  <defs>\n    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n";
  out += std::string("      <stop offset=\"0\" stop-color=\"") + kTileTop + "\"/>\n";
  out += std::string("      <stop offset=\"1\" stop-color=\"") + kTileBottom + "\"/>\n";
  out += "    </linearGradient>\n  </defs>\n";
  out += "  <rect x=\"" + svgNumber(kTileInset) + "\" y=\"" + svgNumber(kTileInset) + "\" width=\"" + svgNumber(side) +
         "\" height=\"" + svgNumber(side) + "\" rx=\"" + svgNumber(kTileRadius) + "\" fill=\"url(#tile)\"/>\n";
  out += "  <line x1=\"" + svgNumber(kGroundLeft) + "\" y1=\"" + svgNumber(kGroundY) + "\" x2=\"" + svgNumber(kGroundRight) +
         "\" y2=\"" + svgNumber(kGroundY) + "\" stroke=\"" + kGroundColour + "\" stroke-width=\"" + svgNumber(kGroundWidth) +
         "\" stroke-linecap=\"round\"/>\n";
  out += "  <polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + kLineColour + "\" stroke-width=\"" +
         svgNumber(kLineWidth) + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
  out += "  <circle cx=\"" + svgNumber(kMarkX) + "\" cy=\"" + svgNumber(kMarkY) + "\" r=\"" + svgNumber(kMarkRadius) +
         "\" fill=\"" + kMarkColour + "\" stroke=\"" + kLineColour + "\" stroke-width=\"" + svgNumber(kMarkRing) +
         "\"/>\n";
  out += "</svg>\n";
  return out;
}

}  // namespace qx::app::AppIcon
