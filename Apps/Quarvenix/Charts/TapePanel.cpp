/*
 * Turns closed trades into running figures once, then shows them as text and as a drawing. The
 * panel's constructor calls tape() and uses that one result for the header values, the accessible
 * description and the chart, so they agree. The chart keeps its own Tape and works out its axes
 * when painting: label widths decide the plot area, and the plot area decides where bars and line
 * fall. The order of the trades matters, since the totals, the high, the drawdown and the two
 * dates all follow it.
 */
#include "Charts/TapePanel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/GapChart.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Axis.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// "12 closed trades in sequence · bars: P&L · line: total".
std::string tapeCaption(std::size_t count) {
  // The tape's caption: how many closed trades it shows and what its marks stand for
  return Display::inflected("^[%lld closed trade](inflect: true) in sequence · bars: P&L · line: total",
                            {static_cast<long long>(count)});
}

/// One figure of the header: its label over its value.
QWidget* tapeFigure(const std::string& label, const std::string& value, PaletteColor tint, ThemedLabel** valueLabel) {
  // The figure starts without a parent; it gets the panel as parent once the header layout holding
  // it is added to the panel's own layout. The value label is handed back through the pointer so
  // that the panel can expose it.
  auto* figure = new QWidget;
  auto* column = new QVBoxLayout(figure);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* name = new ThemedLabel(qtext(label), 12, QFont::Normal, PaletteColor::muted, figure);
  name->setAlignment(Qt::AlignRight);
  column->addWidget(name);
  auto* shown = new ThemedLabel(qtext(value), 14, QFont::DemiBold, tint, figure);
  shown->setAlignment(Qt::AlignRight);
  column->addWidget(shown);
  *valueLabel = shown;
  return figure;
}

}  // namespace

TapePanel::Tape TapePanel::tape(const std::vector<RoundTrip>& closed) {
  Tape tape;
  double total = 0;
  std::vector<double> sizes;
  // Results of 100, −30, −50 and 40 give totals of 100, 70, 20 and 60, a high of 100 and a
  // drawdown of −80. A tape that opens with a loss of 20 has a drawdown of −20, because the high
  // starts at 0.
  for (const auto& trip : closed) {
    const double result = trip.realizedPnL();
    tape.results.push_back(result);
    total += result;
    tape.totals.push_back(total);
    if (total >= tape.high) tape.high = total;
    tape.drawdown = std::min(tape.drawdown, total - tape.high);
    sizes.push_back(std::abs(result));
  }
  // A 98th percentile of 200 gives a cap of 220, so a result of 5000 is drawn no taller than one
  // of 220. The floor matters when the results are all 0: barRect() divides by the cap.
  if (!sizes.empty()) tape.cap = std::max(0.01, 1.1 * percentile98(sizes));
  // Trade i is centred on i and the axis starts at −0.5, so 4 trades end at 3.5. Raising the count
  // to 1 before subtracting keeps the axis one trade wide for an empty tape.
  tape.xEnd = static_cast<double>(std::max<std::size_t>(closed.size(), 1)) - 0.5;
  return tape;
}

double TapePanel::clipped(double result, double cap) { return std::clamp(result, -cap, cap); }

TapePanel::TapePanel(std::vector<RoundTrip> closed, QWidget* parent) : QWidget(parent) {
  const Tape figures = tape(closed);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  // The tape's title
  header_ = new PanelHeader(qtext(L10n("Tape")), qtext(tapeCaption(closed.size())), this);
  // The caption takes the room the figures leave, wrapping only when that runs out.
  top->addWidget(header_, 1, Qt::AlignTop);
  if (!closed.empty()) {
    auto* both = new QHBoxLayout;
    both->setSpacing(16);
    // The highest running total of the tape
    both->addWidget(tapeFigure(L10n("High"), Display::usd(figures.high, true), PaletteColor::ink, &high_));
    // The deepest fall of the running total below an earlier high
    both->addWidget(tapeFigure(L10n("Maximum drawdown"), Display::usd(figures.drawdown, true),
                               figures.drawdown < 0 ? PaletteColor::loss : PaletteColor::ink, &drawdown_));
    top->addLayout(both);
  }
  stack->addLayout(top);

  // Returning here leaves the chart and both date labels null, and the code below relies on it:
  // front() and back() need at least one trade.
  if (closed.empty()) {
    empty_ = new ThemedLabel(qtext(L10n("No closed trades.")), 13, QFont::Normal, PaletteColor::muted, this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(static_cast<int>(std::ceil(zoomed(120))));
    stack->addWidget(empty_);
    return;
  }
  chart_ = new TapeChart(figures, this);
  chart_->setAccessibleName(qtext(L10n("Tape")));
  chart_->setAccessibleDescription(qtext(tapeCaption(closed.size()) + ", " + L10n("High") + " " +
                                         Display::usd(figures.high, true) + ", " + L10n("Maximum drawdown") + " " +
                                         Display::usd(figures.drawdown, true)));
  stack->addWidget(chart_);
  auto* dates = new QHBoxLayout;
  dates->setContentsMargins(0, 0, 0, 0);
  // A trade without a closing time gets a blank label, so both date labels exist whenever there
  // are trades. A single trade shows its day at both ends.
  const auto day = [this](const RoundTrip& trip) {
    return new ThemedLabel(qtext(trip.closedAt ? Fmt::day(*trip.closedAt) : std::string{}), 12, QFont::Normal,
                           PaletteColor::muted, this);
  };
  first_ = day(closed.front());
  last_ = day(closed.back());
  dates->addWidget(first_);
  dates->addStretch(1);
  dates->addWidget(last_);
  stack->addLayout(dates);
}

TapeChart::TapeChart(TapePanel::Tape tape, QWidget* parent) : QWidget(parent), tape_(std::move(tape)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(static_cast<int>(std::lround(zoomed(150))));
  // Colours are looked up while painting, so a repaint is enough to follow a theme change.
  connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize TapeChart::sizeHint() const { return {480, height()}; }
QSize TapeChart::minimumSizeHint() const { return {120, height()}; }

namespace {

constexpr double kAxisGap = 6;

/// The running total's own scale: its lowest to its highest total, never without width.
std::pair<double, double> totalRange(const std::vector<double>& totals) {
  if (totals.empty()) return {-1, 1};
  const auto [low, high] = std::minmax_element(totals.begin(), totals.end());
  double from = *low;
  double to = *high;
  // Equal ends would make the line's scale divide by zero. A single total of 50 gets the range 49
  // to 51, which puts it at mid-height.
  if (!(to > from)) {
    from -= 1;
    to += 1;
  }
  return {from, to};
}

double labelsWidth(const std::vector<std::string>& labels) {
  // The font size must match the one paintEvent() sets, or the room reserved here would not fit
  // the labels drawn there.
  const QFontMetricsF metrics(Theme::ui(10.5));
  double widest = 0;
  for (const auto& label : labels) widest = std::max(widest, metrics.horizontalAdvance(qtext(label)));
  return std::ceil(widest) + 1;
}

}  // namespace

TapeChart::Axes TapeChart::axes() const {
  Axes out;
  // The bars' scale on the leading side, the line's on the trailing side: each mark says
  // which scale it reads, where the tape drew both without a value.
  out.bars = Axis::ticks(-tape_.cap, tape_.cap, 4);
  out.barLabels = Axis::usdLabels(out.bars, true);
  // paintEvent() takes its range from the same function, which keeps these marks on the scale of
  // the line.
  const auto [from, to] = totalRange(tape_.totals);
  out.totals = Axis::ticks(from, to, 3);
  out.totalLabels = Axis::usdLabels(out.totals, true);
  out.leading = labelsWidth(out.barLabels) + kAxisGap;
  out.trailing = labelsWidth(out.totalLabels) + kAxisGap;
  return out;
}

QRectF TapeChart::plotArea() const {
  const Axes shown = axes();
  // The floor of 1 keeps the plot from getting a zero or negative width when the labels need more
  // room than the widget has.
  return QRectF(shown.leading, 0, std::max(1.0, width() - shown.leading - shown.trailing), height());
}

double TapeChart::xOf(double trade) const {
  const QRectF plot = plotArea();
  // The divisor equals the number of trades, so each gets an equal slot and sits in its middle:
  // with 4 trades, trade 0 lies at 0.125 of the width and trade 3 at 0.875.
  return plot.left() + (trade + 0.5) / (tape_.xEnd + 0.5) * plot.width();
}

QRectF TapeChart::barRect(std::size_t i) const {
  const double mid = height() / 2.0;
  const double value = TapePanel::clipped(tape_.results.at(i), tape_.cap);
  // Zero is at mid-height and ±cap at the edges. With a height of 150 and a cap of 100, a result
  // of 50 reaches up to 37.5, and −200 is clipped and reaches down to 150.
  const double y = mid - value / tape_.cap * mid;
  // Reaching 0.35 to either side fills 70% of the slot and leaves a gap between neighbours.
  const double left = xOf(static_cast<double>(i) - 0.35);
  const double right = xOf(static_cast<double>(i) + 0.35);
  return QRectF(QPointF(left, std::min(mid, y)), QPointF(right, std::max(mid, y)));
}

void TapeChart::paintEvent(QPaintEvent*) {
  // The line below starts from the first total; tape() adds a total with each result, so this
  // check covers both lists.
  if (tape_.results.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Axes shown = axes();
  const QRectF plot = plotArea();
  const double mid = height() / 2.0;
  // The bars' values on the leading side, each with its faint line across.
  painter.setFont(Theme::ui(10.5));
  const double line = QFontMetricsF(painter.font()).height();
  for (std::size_t i = 0; i < shown.bars.size(); ++i) {
    const double y = mid - shown.bars[i] / tape_.cap * mid;
    // Zero gets no dotted line because the solid centre line is drawn there afterwards.
    if (shown.bars[i] != 0) {
      painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1, Qt::DotLine));
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(Theme::color(PaletteColor::muted));
    // The clamp keeps labels at the extremes whole: with a height of 150 and a text height of 14,
    // a mark at 0 has its box moved from −7 to 0.
    TextFit::draw(painter, QRectF(0, std::clamp(y - line / 2, 0.0, height() - line), shown.leading - kAxisGap, line),
                  Qt::AlignRight | Qt::AlignVCenter, qtext(shown.barLabels[i]), "TapeChart bars axis");
  }
  painter.fillRect(QRectF(plot.left(), mid - 0.5, plot.width(), 1), Theme::color(PaletteColor::hairline));
  painter.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < tape_.results.size(); ++i) {
    // The colour comes from the unclipped result. A result of 0 counts as a gain here, though its
    // bar has no height.
    painter.setBrush(Theme::color(tape_.results[i] >= 0 ? PaletteColor::gain : PaletteColor::loss));
    painter.drawRect(barRect(i));
  }
  // The line on its own scale, a little inside the edges so its extremes stay whole.
  const auto range = totalRange(tape_.totals);
  const double from = range.first;
  const double to = range.second;
  const double pad = 2;
  // The highest total lies 2 below the top edge and the lowest 2 above the bottom, which leaves
  // room for half the 1.5 wide pen. At a height of 150 and a range of −50 to 150, a total of 50
  // lands at 75.
  const auto yOf = [&](double total) { return pad + (to - total) / (to - from) * (height() - 2 * pad); };
  QPainterPath path;
  path.moveTo(xOf(0), yOf(tape_.totals[0]));
  for (std::size_t i = 1; i < tape_.totals.size(); ++i) path.lineTo(xOf(static_cast<double>(i)), yOf(tape_.totals[i]));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Theme::color(PaletteColor::ink, 0.8), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
  // The running total's values on the trailing side, in the line's ink.
  for (std::size_t i = 0; i < shown.totals.size(); ++i) {
    // Going through yOf() puts each value level with the point where the line reaches it, padding
    // included.
    const double y = yOf(shown.totals[i]);
    painter.setPen(Theme::color(PaletteColor::ink, 0.8));
    TextFit::draw(painter,
                  QRectF(plot.right() + kAxisGap, std::clamp(y - line / 2, 0.0, height() - line), shown.trailing - kAxisGap, line),
                  Qt::AlignLeft | Qt::AlignVCenter, qtext(shown.totalLabels[i]), "TapeChart total axis");
  }
}

}  // namespace qx::app
