#include "Theme/LimitTrack.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/Marks.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

GaugeRange LimitTrack::span(double value, const std::vector<PositionGauge::Line>& lines, GaugeRange range) {
  double low = 0;
  double high = 0;
  if (!lines.empty()) {
    low = high = lines.front().value;
    for (const auto& line : lines) {
      low = std::min(low, line.value);
      high = std::max(high, line.value);
    }
  }
  // Zero is not forced into the low end, but the high end never lies below it: the zero
  // tick of a position that only lost still sits on the figure.
  return {std::min({range.lower, value, low}), std::max({range.upper, value, high, 0.0})};
}

double LimitTrack::place(double at, GaugeRange drawn, double width) {
  const double extent = drawn.upper - drawn.lower;
  // A span of one point (a range, value and lines all on it) has no scale: everything sits
  // in the middle rather than at a division by zero.
  if (!(extent > 0) || !std::isfinite(extent)) return width / 2;
  return (at - drawn.lower) / extent * width;
}

double LimitTrack::labelX(double x, double width, double half) {
  // 34 points hold a label of the usual size; one wider than that (a larger text size) keeps
  // its own half inside the edge too, rather than being cut off by it.
  const double inset = std::max(34.0, half);
  return std::min(std::max(inset, x), width - inset);
}

PaletteColor LimitTrack::markerTint(double value, const std::vector<PositionGauge::Line>& lines) {
  if (value < 0) return PaletteColor::loss;
  for (const auto& line : lines) {
    if (!line.followed) continue;
    if ((line.value < 0 && value <= line.value) || (line.value >= 0 && value >= line.value)) return PaletteColor::loss;
  }
  return PaletteColor::gain;
}

std::string LimitTrack::spoken(double value, const std::vector<PositionGauge::Line>& lines) {
  // What a screen reader says for a gauge: its lines, then where the position stands
  std::string text;
  for (const auto& line : lines) {
    // A line on the gauge, as a sentence
    text += L10n("%@.", {line.label}) + " ";
  }
  return text + L10n("Today %@.", {Display::pct(value, true)});
}

std::pair<QRectF, QRectF> LimitTrack::partedLabels(QRectF bought, QRectF today, const QRectF& box, double gap) {
  const bool todayRight = today.center().x() >= bought.center().x();
  QRectF& left = todayRight ? bought : today;
  QRectF& right = todayRight ? today : bought;
  const double overlap = left.right() + gap - right.left();
  if (overlap <= 0) return {bought, today};
  // Half the way each; what an edge stops one side from taking, the other takes.
  double leftShift = overlap / 2;
  double rightShift = overlap / 2;
  const double leftRoom = std::max(0.0, left.left() - box.left());
  const double rightRoom = std::max(0.0, box.right() - right.right());
  if (leftShift > leftRoom) {
    rightShift += leftShift - leftRoom;
    leftShift = leftRoom;
  }
  if (rightShift > rightRoom) {
    leftShift = std::min(leftRoom, leftShift + rightShift - rightRoom);
    rightShift = rightRoom;
  }
  left.translate(-leftShift, 0);
  right.translate(rightShift, 0);
  return {bought, today};
}

double LimitTrack::height(bool labels) { return zoomed(labels ? 48 : 16); }

void LimitTrack::paint(QPainter& painter, const QRectF& box, double value,
                       const std::vector<PositionGauge::Line>& lines, GaugeRange range, bool labels) {
  const GaugeRange drawn = span(value, lines, range);
  const double width = box.width();
  const auto x = [&](double at) { return box.left() + place(at, drawn, width); };
  const double midY = box.top() + box.height() / 2;
  const PaletteColor tint = markerTint(value, lines);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const auto capsule = [&](double centre, double length, double thickness, const QColor& colour) {
    paintCapsule(painter, QRectF(centre - length / 2, midY - thickness / 2, length, thickness), colour);
  };
  // The track, then the stretch from zero to the return.
  capsule(box.left() + width / 2, width, zoomed(4), Theme::color(PaletteColor::well));
  const double start = std::min(x(value), x(0));
  const double end = std::max(x(value), x(0));
  capsule((start + end) / 2, std::max(1.0, end - start), 4, Theme::color(tint, 0.5));
  // The zero tick and the ticks of the lines.
  const auto tick = [&](double at, double thick, double tall, PaletteColor colour) {
    painter.fillRect(QRectF(x(at) - thick / 2, midY - tall / 2, thick, tall), Theme::color(colour));
  };
  tick(0, 1.4, zoomed(12), PaletteColor::muted);
  for (const auto& line : lines) tick(line.value, 2, zoomed(14), line.followed ? PaletteColor::accent : PaletteColor::muted);
  // The dot, ringed in the surface colour so it stands off the ticks it lies on.
  const double radius = (labels ? 10 : 8) / 2.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(tint));
  painter.drawEllipse(QPointF(x(value), midY), radius, radius);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Theme::color(PaletteColor::surface), 2));
  painter.drawEllipse(QPointF(x(value), midY), radius + 1, radius + 1);

  if (labels) {
    // Labels sit at their natural size, their centres kept 34 points inside the edges, each
    // over its own tick.
    const auto placed = [&](double at, double centreY, const QString& text, const QFont& font) {
      const QFontMetricsF metrics(font);
      const QSizeF size(std::ceil(metrics.horizontalAdvance(text)) + 1, std::ceil(metrics.height()));
      const double centreX = box.left() + labelX(x(at) - box.left(), width, size.width() / 2);
      return QRectF(centreX - size.width() / 2, centreY - size.height() / 2, size.width(), size.height());
    };
    const auto draw = [&](const QRectF& place, const QString& text, const QFont& font, PaletteColor colour) {
      painter.setFont(font);
      painter.setPen(Theme::color(colour));
      TextFit::draw(painter, place, Qt::AlignCenter, text, "LimitTrack label");
    };
    const QFont strong = Theme::ui(11, QFont::DemiBold);
    for (const auto& line : lines) {
      const QString text = qtext(line.label);
      draw(placed(line.value, midY - zoomed(17), text, strong), text, strong,
           line.followed ? PaletteColor::accentInk : PaletteColor::muted);
    }
    // Where the position was bought and where it stands now, under the gauge. Close together
    // they part, each towards its own side, rather than run into one word.
    const QFont plain = Theme::ui(11);
    const QString boughtText = qtext(L10n("bought"));
    const QString todayText = qtext(L10n("today %@", {Display::pct(value, true)}));
    auto [bought, today] = partedLabels(placed(0, midY + zoomed(17), boughtText, plain), placed(value, midY + zoomed(17), todayText, strong),
                                        box, zoomed(6));
    draw(bought, boughtText, plain, PaletteColor::muted);
    draw(today, todayText, strong, tint);
  }
  painter.restore();
}

LimitTrack::LimitTrack(double value, std::vector<PositionGauge::Line> lines, GaugeRange range, bool labels,
                       QWidget* parent)
    : QWidget(parent), value_(value), lines_(std::move(lines)), range_(range), labels_(labels) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(qtext(spoken(value_, lines_)));
  TextFit::paintsOwnText(this);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

QSize LimitTrack::sizeHint() const { return {200, static_cast<int>(std::ceil(height(labels_)))}; }
QSize LimitTrack::minimumSizeHint() const { return {80, static_cast<int>(std::ceil(height(labels_)))}; }

void LimitTrack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()), value_, lines_, range_, labels_);
}

}  // namespace qx::app
