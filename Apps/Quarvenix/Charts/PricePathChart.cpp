#include "Charts/PricePathChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace PathChart {

std::vector<Point> points(const RoundTrip& trip, const PricePath& path) {
  const std::size_t n = std::min(path.samples.size(), path.returns.size());
  std::vector<Point> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({static_cast<int>(i), path.samples[i].time - trip.openedAt, path.returns[i]});
  }
  return out;
}

double hold(const std::vector<Point>& points) {
  const double last = points.empty() ? 60 : points.back().elapsed;
  return std::max(last, 1.0);
}

bool drawsStop(const PricePath& path, const std::optional<Stop>& stop) {
  return stop && path.trough <= -0.5 * stop->fall;
}

std::optional<std::pair<double, double>> drawnSpan(const std::vector<Point>& points) {
  std::optional<std::pair<double, double>> span;
  const auto take = [&span](double ret) {
    if (!std::isfinite(ret)) return;
    span = span ? std::pair(std::min(span->first, ret), std::max(span->second, ret)) : std::pair(ret, ret);
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& point = points[i];
    if (point.elapsed < 0) continue;
    // A line that starts before the buy enters the plot at its value at the buy.
    if (i > 0 && points[i - 1].elapsed < 0) {
      const Point& before = points[i - 1];
      const double share = -before.elapsed / (point.elapsed - before.elapsed);
      take(before.ret + share * (point.ret - before.ret));
    }
    take(point.ret);
  }
  return span;
}

Scale scale(const std::vector<Point>& points, const PricePath& path, std::optional<double> drawnStopFall) {
  double lo = std::min(0.0, path.trough);
  if (drawnStopFall) lo = std::min(lo, -*drawnStopFall);
  double hi = std::max(path.peak, 0.0);
  // The path's own high and low may leave out part of the line (a sale below the low it
  // records, a buy under the entry): the domain holds the whole line from buy to sale.
  if (const auto span = drawnSpan(points)) {
    lo = std::min(lo, span->first);
    hi = std::max(hi, span->second);
  }
  const double margin = std::max(0.01, 0.2 * (hi - lo));
  Scale scale;
  scale.lo = lo - margin;
  scale.hi = hi + margin;
  scale.step = kFallbackStep;
  for (const double step : kReturnSteps) {
    if ((scale.hi - scale.lo) / step <= 3) {
      scale.step = step;
      break;
    }
  }
  // Each tick is the start plus a whole number of steps, never a running sum, so the
  // rounding of one step does not carry into the next.
  const double start = scale.step * std::ceil(scale.lo / scale.step);
  for (int i = 0;; ++i) {
    const double value = start + i * scale.step;
    if (!(value <= scale.hi)) break;
    scale.ticks.push_back(value);
  }
  return scale;
}

std::string tickLabel(double value) {
  const double p = std::round(value * 100);  // halves away from zero
  if (p == 0 || !std::isfinite(p)) return "0%";
  const std::string digits = std::to_string(static_cast<long long>(std::abs(p)));
  return (p > 0 ? std::string("+") : std::string(Display::kMinus)) + digits + "%";
}

std::string endLabel(const RoundTrip& trip, double hold) {
  if (trip.isClosed()) return L10n("sold, %@", {Display::hold(hold)});
  return L10n("today, %@", {Display::hold(hold)});
}

std::string highLabel(const RoundTrip& trip, const PricePath& path) {
  return L10n("high %@ at %@", {Display::pct(path.peak, true), Display::hold(path.peakAt - trip.openedAt)});
}

std::string summary(const RoundTrip& trip, const PricePath& path) {
  // A peak or trough that is not a number reads as neither above nor below.
  const bool up = path.peak > 0;
  const bool down = path.trough < 0;
  const auto pct = [](double v) { return Display::pct(v, true); };
  const auto after = [&](Date at) { return Fmt::duration(at - trip.openedAt); };
  if (up && down) {
    return L10n("High %@ after %@, low %@ after %@",
                {pct(path.peak), after(path.peakAt), pct(path.trough), after(path.troughAt)});
  }
  if (up) return L10n("High %@ after %@, never went below entry", {pct(path.peak), after(path.peakAt)});
  if (down) return L10n("Not above your entry, low %@ after %@", {pct(path.trough), after(path.troughAt)});
  return L10n("Not above your entry, not below your entry");
}

std::string spokenLabel(const RoundTrip& trip, const PricePath& path) {
  const std::string told = Display::prose(summary(trip, path));
  if (trip.isClosed()) return L10n("Price from buy to sell: %@", {told});
  return L10n("Price from buy to today: %@", {told});
}

std::optional<HoldReport::Tick> picked(const std::optional<Strip>& strip, std::optional<int> index) {
  if (!strip || !index || *index < 0 || *index >= static_cast<int>(strip->ticks.size())) return std::nullopt;
  return strip->ticks[static_cast<std::size_t>(*index)];
}

}  // namespace PathChart

namespace {

/// The chart's own height, above the strip; an owner may frame it lower.
double idealHeight() { return zoomed(170); }
constexpr double kStripGap = 4;
/// How far the strip reaches past the plot on either side, so the glyphs at its ends are drawn
/// whole.
int stripOverhang() { return static_cast<int>(std::ceil(zoomed(7))); }

}  // namespace

PricePathChart::PricePathChart(RoundTrip trip, PricePath path, std::optional<PathChart::Stop> stop,
                               std::optional<PathChart::Strip> strip, std::optional<TickBinding> selected,
                               QWidget* parent)
    : QWidget(parent),
      trip_(std::move(trip)),
      path_(std::move(path)),
      stop_(std::move(stop)),
      strip_(std::move(strip)),
      selected_(std::move(selected)),
      points_(PathChart::points(trip_, path_)),
      scale_(PathChart::scale(points_, path_, stopDrawn() ? std::optional(stop_->fall) : std::nullopt)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(qtext(PathChart::spokenLabel(trip_, path_)));
  if (strip_ && selected_) {
    // The strip writes the shared selection, then the chart redraws its moment line.
    TickBinding binding{selected_->get, [this](std::optional<int> index) {
                          if (selected_->set) selected_->set(index);
                          update();
                        }};
    stripView_ = new EvalStrip(strip_->ticks, strip_->moments, trip_.openedAt, PathChart::hold(points_),
                               std::move(binding), this);
    stripView_->hide();  // shown once the plot area is measured
  }
  // A new text size changes the chart's height and its plot area: the strip is placed again.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    place();
    update();
  });
}

std::optional<HoldReport::Tick> PricePathChart::pickedTick() const {
  if (!selected_ || !selected_->get) return std::nullopt;
  return PathChart::picked(strip_, selected_->get());
}

QSize PricePathChart::sizeHint() const {
  double height = idealHeight();
  if (stripView_) height += kStripGap + zoomed(18);
  return {static_cast<int>(zoomed(360)), static_cast<int>(std::ceil(height))};
}

QSize PricePathChart::minimumSizeHint() const { return {static_cast<int>(zoomed(160)), sizeHint().height()}; }

double PricePathChart::chartHeight() const {
  // What the frame gives the chart, the strip's room kept below it: the rule inspector frames
  // its example lower than the chart's own height, and the axis labels must stay inside.
  const double strip = stripView_ ? kStripGap + zoomed(18) : 0;
  return std::max(1.0, height() - strip);
}

QRectF PricePathChart::plotRect() const {
  const QFontMetricsF metrics(Theme::ui(11, QFont::Medium));
  double labels = 0;
  for (const double tick : scale_.ticks) labels = std::max(labels, metrics.horizontalAdvance(qtext(PathChart::tickLabel(tick))));
  const double left = std::ceil(labels) + 6;
  // With the strip, room for its glyph at the trailing end (the strip reaches past the plot).
  const double right = stripView_ ? stripOverhang() : 2;
  const double top = metrics.height() + 6;  // room for the high's annotation
  const double bottom = chartHeight() - metrics.height() - 4;
  return QRectF(left, top, std::max(1.0, width() - left - right), std::max(1.0, bottom - top));
}

void PricePathChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PricePathChart::place() {
  const QRectF plot = plotRect();
  plot_ = std::pair(plot.left(), std::max(plot.right(), plot.left()));
  if (stripView_) {
    // The strip's time scale spans the plot area exactly; the widget reaches past it on both
    // sides so the glyphs at either end are drawn whole.
    const int overhang = stripOverhang();
    stripView_->setOverhang(overhang);
    stripView_->setGeometry(static_cast<int>(std::round(plot.left())) - overhang,
                            static_cast<int>(std::ceil(chartHeight() + kStripGap)),
                            static_cast<int>(std::round(plot.width())) + 2 * overhang,
                            static_cast<int>(std::ceil(zoomed(18))));
    stripView_->show();
  }
}

void PricePathChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& points = points_;
  const double hold = PathChart::hold(points);
  const bool stopShown = stopDrawn();
  const auto& scale = scale_;
  const QRectF plot = plotRect();
  const auto x = [&](double seconds) { return plot.left() + seconds / hold * plot.width(); };
  const auto y = [&](double ret) { return plot.bottom() - (ret - scale.lo) / (scale.hi - scale.lo) * plot.height(); };
  const QFont small = Theme::ui(11, QFont::Medium);
  const QFontMetricsF metrics(small);

  // The vertical axis: grid lines and labels.
  painter.setFont(small);
  for (const double tick : scale.ticks) {
    const double at = y(tick);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(0, at - metrics.height() / 2, plot.left() - 6, metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                  qtext(PathChart::tickLabel(tick)), "PricePathChart axis");
  }
  // The horizontal axis: "bought" at the left end, the hold at the right end.
  painter.setPen(Theme::color(PaletteColor::muted));
  const QRectF axis(plot.left(), plot.bottom() + 2, plot.width(), metrics.height() + 2);
  const QString bought = qtext(L10n("bought"));
  const QString end = qtext(PathChart::endLabel(trip_, hold));
  TextFit::draw(painter, axis, Qt::AlignLeft | Qt::AlignTop, bought, "PricePathChart axis");
  TextFit::draw(painter, axis, Qt::AlignRight | Qt::AlignTop, end, "PricePathChart axis");
  // What the low's label must keep clear of below its point: the axis labels, the stop's.
  std::vector<QRectF> below{QRectF(axis.left(), axis.top(), metrics.horizontalAdvance(bought), metrics.height()),
                            QRectF(axis.right() - metrics.horizontalAdvance(end), axis.top(), metrics.horizontalAdvance(end),
                                   metrics.height())};

  painter.save();
  painter.setClipRect(plot.adjusted(-1, -metrics.height() - 6, 1, metrics.height() + 6));
  // 1: the selected moment.
  if (const auto tick = pickedTick()) {
    QPen pen(Theme::color(PaletteColor::ink, 0.4), 1);
    pen.setDashPattern({2, 3});
    painter.setPen(pen);
    const double at = x(tick->at - trip_.openedAt);
    painter.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
  }
  // 2: the entry.
  {
    QPen pen(Theme::color(PaletteColor::muted, 0.5), 1);
    pen.setDashPattern({3, 4});
    painter.setPen(pen);
    painter.drawLine(QPointF(plot.left(), y(0)), QPointF(plot.right(), y(0)));
  }
  // The high's and the low's labels: beside their points, kept inside the chart horizontally.
  const QFont bold = Theme::ui(11, QFont::DemiBold);
  const QFontMetricsF boldMetrics(bold);
  const auto labelBox = [&](const QPointF& at, const QString& text, bool above) {
    const double w = boldMetrics.horizontalAdvance(text) + 2;
    // Kept right of the vertical axis, whose labels sit level with the path's top and foot.
    const double left = std::clamp(at.x() - w / 2, plot.left(), std::max(plot.left(), width() - w));
    const double top = above ? at.y() - 4 - 3.5 - boldMetrics.height() : at.y() + 4 + 3.5;
    return QRectF(left, top, w, boldMetrics.height());
  };
  const QPointF low(x(path_.troughAt - trip_.openedAt), y(path_.trough));
  const QString lowText = qtext(Display::pct(path_.trough, true));
  // 3: the stop, with its label under the line at its trailing end; where the low's label
  // lies there (a path that ended near its stop), the stop's label goes to the leading end.
  if (stopShown) {
    QPen pen(Theme::color(PaletteColor::loss, 0.8), 1.25);
    pen.setDashPattern({5 / 1.25, 4 / 1.25});
    painter.setPen(pen);
    const double at = y(-stop_->fall);
    painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
    const QString label = qtext(stop_->label);
    const double w = metrics.horizontalAdvance(label);
    const QRectF trailing(plot.right() - 2 - w, at + 2, w, metrics.height());
    const QRectF leading(plot.left() + 2, at + 2, w, metrics.height());
    const std::optional<QRectF> lowBox = path_.trough < 0 ? std::optional(labelBox(low, lowText, false)) : std::nullopt;
    const QRectF& box = lowBox && lowBox->intersects(trailing) ? leading : trailing;
    below.push_back(box);
    painter.setPen(Theme::color(PaletteColor::lossInk));
    TextFit::draw(painter, box, Qt::AlignLeft | Qt::AlignTop, label, "PricePathChart stop");
  }
  // 4: the area from the entry to the path, and the path.
  if (!points.empty()) {
    QPainterPath line;
    QPainterPath area;
    area.moveTo(x(points.front().elapsed), y(0));
    for (std::size_t i = 0; i < points.size(); ++i) {
      const QPointF p(x(points[i].elapsed), y(points[i].ret));
      if (i == 0) line.moveTo(p); else line.lineTo(p);
      area.lineTo(p);
    }
    area.lineTo(x(points.back().elapsed), y(0));
    area.closeSubpath();
    painter.save();
    painter.setClipRect(plot);
    painter.fillPath(area, Theme::color(PaletteColor::ink, 0.05));
    painter.setPen(QPen(Theme::color(PaletteColor::ink, 0.85), 1.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    painter.restore();
  }
  painter.restore();
  // 5 and 6: the high and the low.
  painter.setFont(bold);
  const auto annotate = [&](const QPointF& at, const QString& text, PaletteColor dot, PaletteColor color, bool above) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(dot));
    painter.drawEllipse(at, 3.5, 3.5);
    painter.setPen(Theme::color(color));
    TextFit::draw(painter, labelBox(at, text, above), Qt::AlignCenter, text, "PricePathChart high and low");
  };
  if (path_.peak > 0) {
    annotate(QPointF(x(path_.peakAt - trip_.openedAt), y(path_.peak)), qtext(PathChart::highLabel(trip_, path_)),
             PaletteColor::gain, PaletteColor::gain, true);
  }
  if (path_.trough < 0) {
    // Under its point, unless another label is there: then above it.
    const QRectF under = labelBox(low, lowText, false);
    const bool above = std::any_of(below.begin(), below.end(), [&](const QRectF& other) { return other.intersects(under); });
    annotate(low, lowText, PaletteColor::loss, PaletteColor::lossInk, above);
  }
}

}  // namespace qx::app
