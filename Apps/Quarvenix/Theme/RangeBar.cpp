#include "Theme/RangeBar.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The space between the bar and its legend, and the least gap beside the caption.
constexpr double kRangeBarSpacing = 6;
constexpr double kRangeBarInk = 2;

// The theme's font sets its digits at one width, so the two amounts line up as figures.
QFont rangeBarLegendFont() { return Theme::ui(11); }

double rangeBarHeight() { return zoomed(12) + kRangeBarSpacing + std::ceil(QFontMetricsF(rangeBarLegendFont()).height()); }

}  // namespace

RangeBar::Scale RangeBar::scale(double value, double low, double high) {
  const double pad = std::max(std::max((high - low) * 0.4, std::abs(value) * 0.1), 1.0);
  return {std::min(low, value) - pad, std::max(high, value) + pad};
}

std::pair<double, double> RangeBar::band(const Scale& scale, double low, double high, double width) {
  const double from = scale.x(low, width);
  const double to = scale.x(high, width);
  const double length = std::max(2.0, to - from);
  return {(from + to) / 2 - length / 2, length};
}

std::string RangeBar::spoken(double value, double low, double high) {
  return L10n("%@, ranging from %@ to %@", {Display::usd(value, true), Display::usd(low, true), Display::usd(high, true)});
}

RangeBar::RangeBar(double value, double low, double high, std::string caption, QWidget* parent)
    : QWidget(parent), value_(value), low_(low), high_(high), caption_(std::move(caption)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(qtext(spoken(value, low, high)));
  TextFit::paintsOwnText(this);
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

QSize RangeBar::sizeHint() const {
  const QSize least = minimumSizeHint();
  return {std::max(least.width(), 190), least.height()};
}

QSize RangeBar::minimumSizeHint() const {
  const QFontMetricsF metrics(rangeBarLegendFont());
  const double legend = metrics.horizontalAdvance(qtext(Display::usd(low_, true))) +
                        metrics.horizontalAdvance(qtext(caption_)) +
                        metrics.horizontalAdvance(qtext(Display::usd(high_, true))) + 2 * kRangeBarSpacing + kRangeBarInk;
  return {static_cast<int>(std::ceil(legend)), static_cast<int>(std::ceil(rangeBarHeight()))};
}

void RangeBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double w = width();
  const Scale drawn = scale(value_, low_, high_);
  // Every layer of the bar is centred 6 points from its top, also when the text zoom makes
  // the bar taller, so the dot and the band stay on the track.
  constexpr double mid = 6;
  // An interval, not a slider: a hairline axis, the range as a band closed by its two end
  // ticks, and the amount as an upright mark across it. A track with a round thumb read as
  // a control to drag.
  painter.fillRect(QRectF(0, mid - 0.5, w, 1), Theme::color(PaletteColor::hairline));
  const auto [left, length] = band(drawn, low_, high_, w);
  const double bandHeight = zoomed(6);
  painter.setBrush(Theme::color(PaletteColor::accent, 0.3));
  painter.drawRect(QRectF(left, mid - bandHeight / 2, length, bandHeight));
  const double tick = zoomed(10);
  for (const double end : {left, left + length})
    painter.fillRect(QRectF(std::clamp(end - 0.75, 0.0, std::max(0.0, w - 1.5)), mid - tick / 2, 1.5, tick),
                     Theme::color(PaletteColor::accent, 0.7));
  const double mark = zoomed(12);
  const double x = std::clamp(drawn.x(value_, w), 1.5, std::max(1.5, w - 1.5));
  painter.fillRect(QRectF(x - 1.5, mid - mark / 2, 3, mark), Theme::color(PaletteColor::accent));

  // The legend: the two ends at the edges and the caption in the middle of the room between.
  const QFont font = rangeBarLegendFont();
  painter.setFont(font);
  painter.setPen(Theme::color(PaletteColor::muted));
  const QFontMetricsF metrics(font);
  const double top = zoomed(12) + kRangeBarSpacing;
  const QRectF legend(0, top, w, height() - top);
  const QString low = qtext(Display::usd(low_, true));
  const QString high = qtext(Display::usd(high_, true));
  const double lowWidth = std::ceil(metrics.horizontalAdvance(low)) + 1;
  const double highWidth = std::ceil(metrics.horizontalAdvance(high)) + 1;
  TextFit::draw(painter, QRectF(legend.left(), legend.top(), lowWidth, legend.height()), Qt::AlignLeft | Qt::AlignVCenter,
                low, "RangeBar low");
  // Set in from the edge by the ink a small figure font lets run past its last advance.
  TextFit::draw(painter, QRectF(legend.right() - highWidth - kRangeBarInk, legend.top(), highWidth, legend.height()),
                Qt::AlignRight | Qt::AlignVCenter, high, "RangeBar high");
  if (!caption_.empty()) {
    const double from = lowWidth + kRangeBarSpacing;
    const double room = std::max(0.0, w - highWidth - kRangeBarInk - kRangeBarSpacing - from);
    TextFit::draw(painter, QRectF(from, legend.top(), room, legend.height()), Qt::AlignCenter, qtext(caption_),
                  "RangeBar caption");
  }
}

}  // namespace qx::app
