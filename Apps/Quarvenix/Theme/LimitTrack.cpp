#include "Theme/LimitTrack.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Display.h"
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
  return {std::min({range.lower, value, low}), std::max({range.upper, value, high})};
}

PaletteColor LimitTrack::markerTint(double value, const std::vector<PositionGauge::Line>& lines) {
  if (value < 0) return PaletteColor::loss;
  for (const auto& line : lines) {
    if (!line.followed) continue;
    if ((line.value < 0 && line.value >= value) || (line.value >= 0 && line.value <= value)) return PaletteColor::loss;
  }
  return PaletteColor::gain;
}

std::string LimitTrack::spoken(double value, const std::vector<PositionGauge::Line>& lines) {
  // What a screen reader says for a gauge: where the position stands, then its lines
  std::string text = L10n("Today %@.", {Display::pct(value, true)});
  for (const auto& line : lines) text += " " + line.label + ".";
  return text;
}

double LimitTrack::height(bool labels) { return zoomed(labels ? 48 : 16); }

void LimitTrack::paint(QPainter& painter, const QRectF& box, double value,
                       const std::vector<PositionGauge::Line>& lines, GaugeRange range, bool labels) {
  const GaugeRange drawn = span(value, lines, range);
  const double width = drawn.upper - drawn.lower;
  const auto x = [&](double at) {
    const double share = width > 0 ? (at - drawn.lower) / width : 0.5;
    return box.left() + 5 + share * std::max(0.0, box.width() - 10);
  };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double trackY = labels ? box.top() + box.height() / 2 : box.center().y();
  // The track: a thin capsule in the hairline colour across the whole span, which shows on
  // the surface of a list and on the well of a card alike.
  const QRectF track(box.left(), trackY - 2, box.width(), 4);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::hairline));
  painter.drawRoundedRect(track, 2, 2);
  // The entry price and the lines as ticks.
  const auto tick = [&](double at, PaletteColor color, double half) {
    painter.fillRect(QRectF(x(at) - 0.75, trackY - half, 1.5, half * 2), Theme::color(color));
  };
  tick(0, PaletteColor::muted, 4);
  for (const auto& line : lines) tick(line.value, line.followed ? PaletteColor::accent : PaletteColor::muted, 6);
  // The marker.
  painter.setBrush(Theme::color(markerTint(value, lines)));
  painter.drawEllipse(QPointF(x(value), trackY), 5, 5);

  if (labels) {
    const QFont font = Theme::ui(11, QFont::DemiBold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double lineHeight = std::ceil(metrics.height());
    // Each label takes the first free side, today's above the track and the others below;
    // one that finds neither side free is left to the spoken text rather than drawn over
    // another.
    std::vector<QRectF> taken;
    const auto label = [&](double at, const QString& text, PaletteColor color, bool above) {
      const double textWidth = std::ceil(metrics.horizontalAdvance(text)) + 1;
      const double left =
          std::clamp(x(at) - textWidth / 2, box.left(), std::max(box.left(), box.right() - textWidth));
      for (const bool side : {above, !above}) {
        const double top = side ? std::max(box.top(), trackY - 7 - lineHeight)
                                : std::min(trackY + 7, box.bottom() - lineHeight);
        const QRectF place(left, top, textWidth, lineHeight);
        const bool free = std::none_of(taken.begin(), taken.end(),
                                       [&](const QRectF& other) { return other.adjusted(-3, 0, 3, 0).intersects(place); });
        if (!free) continue;
        taken.push_back(place);
        painter.setPen(Theme::color(color));
        TextFit::draw(painter, place, Qt::AlignLeft | Qt::AlignVCenter, text, "LimitTrack label");
        return;
      }
    };
    // Where the position stands now, on the gauge
    label(value, qtext(L10n("today %@", {Display::pct(value, true)})), PaletteColor::ink, true);
    for (const auto& line : lines) {
      if (line.followed) label(line.value, qtext(line.label), PaletteColor::accentInk, false);
    }
    // Where the position was bought, on the gauge
    label(0, qtext(L10n("bought")), PaletteColor::muted, false);
    for (const auto& line : lines) {
      if (!line.followed) label(line.value, qtext(line.label), PaletteColor::muted, false);
    }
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
