/*
 * Draws two running totals over time, the actual and the replayed one, as stepped lines with the
 * band between them filled. The GapPlot functions do the geometry, the texts and the axes without
 * touching the widget; the chart derives its domain from the points, then the plot area from the
 * domain's label widths, then maps both to pixels. Domain and area are worked out anew from the
 * points on each call, so there is no cache to refresh. The last point in the list supplies the
 * end labels and the spoken totals.
 */
#include "Charts/GapChart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Axis.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

// Takes its own copy, since it sorts. The index is cut down, not rounded or interpolated: 100
// values give 97.02, so index 97, and 10 values give 8.82, so index 8, the second largest. Callers
// must remove NaN first, because it breaks the ordering std::sort relies on.
double percentile98(std::vector<double> values) {
  if (values.empty()) return 0.1;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(static_cast<double>(values.size() - 1) * 0.98);
  index = std::min(index, values.size() - 1);
  return values[index];
}

namespace {

constexpr double kTopPad = 10;
// Both valueAxisWidth and paintValueAxis use this gap; the room reserved and the room drawn into
// agree only while they share it.
constexpr double kAxisGap = 6;


}  // namespace

namespace GapPlot {

// Scans every point, so the list need not be sorted. The strict comparison lets the lower index
// win a tie: with dates 100 and 200, a target of 150 gives the first.
std::optional<std::size_t> nearest(const std::vector<RuleBook::Point>& points, Date at) {
  if (points.empty()) return std::nullopt;
  std::size_t best = 0;
  double bestGap = std::abs(points[0].date - at);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const double gap = std::abs(points[i].date - at);
    if (gap < bestGap) {
      best = i;
      bestGap = gap;
    }
  }
  return best;
}

// Turns corners into a staircase: (0,5) and (10,8) become (0,5), (10,5), (10,8). Where three or
// more consecutive corners share one device pixel column, they are replaced by four vertices
// covering the same vertical range, so long series cost far fewer line segments and still look the
// same.
std::vector<QPointF> steppedLine(const std::vector<QPointF>& corners, double pixelRatio) {
  std::vector<QPointF> out;
  if (corners.empty()) return out;
  const double ratio = pixelRatio > 0 ? pixelRatio : 1;
  // Columns are physical pixels: at ratio 2, x of 10.2 and 10.4 both fall in column 20, while 10.6
  // falls in 21.
  const auto column = [ratio](double x) { return std::floor(x * ratio); };
  out.push_back(corners.front());
  std::size_t i = 1;
  while (i < corners.size()) {
    // `end` stops one past the last consecutive corner in the column of `i`. The first corner of
    // all is already written and belongs to no run.
    std::size_t end = i + 1;
    while (end < corners.size() && column(corners[end].x()) == column(corners[i].x())) ++end;
    // One or two corners need at most four vertices as plain steps, no more than the collapsed
    // form writes, so collapsing starts to pay at three.
    if (end - i < 3) {
      for (std::size_t k = i; k < end; ++k) {
        out.emplace_back(corners[k].x(), corners[k - 1].y());
        out.push_back(corners[k]);
      }
    } else {
      // The line enters the column at the previous corner's height, so that height belongs to the
      // range even when no corner of the run reaches it.
      const double before = corners[i - 1].y();
      double low = before;
      double high = before;
      for (std::size_t k = i; k < end; ++k) {
        low = std::min(low, corners[k].y());
        high = std::max(high, corners[k].y());
      }
      const double x = corners[i].x();
      out.emplace_back(x, before);
      // The nearer extreme first, so the stroke runs over the range once and back no further
      // than it must.
      const bool lowFirst = before - low < high - before;
      // Entering at 50 with a range of 40 to 90, the path goes 50, 40, 90 and covers 60; the other
      // order would cover 90.
      out.emplace_back(x, lowFirst ? low : high);
      out.emplace_back(x, lowFirst ? high : low);
      // Ends on the run's last real corner, because the next step starts at that height.
      out.push_back(corners[end - 1]);
    }
    i = end;
  }
  return out;
}

// An index that is no longer in range counts as no hover: 5 with five points gives none.
std::optional<std::size_t> shown(std::optional<std::size_t> hover, std::size_t count) {
  if (hover && *hover < count) return hover;
  return std::nullopt;
}

// paintEvent relies on this order, title, replayed, actual, for its fonts and tints. Ids count
// from zero and are shown from one.
std::array<std::string, 3> readout(const RuleBook::Point& point) {
  return {L10n("Trade %lld · %@", {point.id + 1, Fmt::day(point.date)}),
          L10n("With the rules %@", {Display::usd(point.replayed, true)}),
          L10n("Your trades %@", {Display::usd(point.actual, true)})};
}

std::string spoken(const std::vector<RuleBook::Point>& points) {
  if (points.empty()) return {};
  // The values are running totals, so the last point already holds the whole result.
  const auto& last = points.back();
  return Display::inflected(
      "Cumulative total after ^[%lld closed trade](inflect: true). Your result: %@. Replay with rules: %@. The area between the "
      "lines shows the difference.",
      {static_cast<long long>(points.size()), Display::usd(last.actual, true), Display::usd(last.replayed, true)});
}

// Widens the range outwards to whole tick steps: with marks 200 apart, -130 to 420 becomes -200 to
// 600.
std::pair<double, double> roundedRange(double low, double high) {
  // Written as a negation so that NaN is caught as well as an empty or reversed range.
  if (!(high > low)) high = low + 1;
  const auto marks = Axis::ticks(low, high, 4);
  const double step = marks.size() > 1 ? marks[1] - marks[0] : 1;
  low = std::floor(low / step) * step;
  high = std::ceil(high / step) * step;
  // Values are later divided by this span, so it must not end up as zero.
  if (!(high > low)) high = low + step;
  return {low, high};
}

// Computes the same ticks as valueAxisWidth from the same bounds; pass both the same range or the
// labels may not fit. It leaves its own font and pen set on the painter.
void paintValueAxis(QPainter& painter, const QRectF& area, double low, double high,
                    const std::function<double(double)>& yOf, const char* who) {
  const QFont axisFont = Theme::ui(11, QFont::Medium);
  const QFontMetricsF axisMetrics(axisFont);
  painter.setFont(axisFont);
  const auto values = Axis::ticks(low, high, 4);
  const auto labels = Axis::usdLabels(values, true);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double y = yOf(values[i]);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    painter.setPen(Theme::color(PaletteColor::muted));
    const QRectF box(0, y - axisMetrics.height() / 2, area.left() - kAxisGap, axisMetrics.height());
    TextFit::draw(painter, box, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(labels[i]), who);
  }
}

// Depends only on the value range, so plotArea can call it before any rectangle exists.
double valueAxisWidth(double low, double high) {
  const QFontMetricsF metrics(Theme::ui(11, QFont::Medium));
  double width = 0;
  for (const auto& label : Axis::usdLabels(Axis::ticks(low, high, 4), true))
    width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(label)));
  return width + kAxisGap;
}

void paintDayAxis(QPainter& painter, const QRectF& area, double width, const std::vector<Axis::DayMark>& marks,
                  const std::function<double(Date)>& xOf, const char* who) {
  const QFont axisFont = Theme::ui(11, QFont::Medium);
  const QFontMetricsF axisMetrics(axisFont);
  painter.setFont(axisFont);
  painter.setPen(Theme::color(PaletteColor::muted));
  // Far enough left that the first label is never skipped.
  double lastRight = -1e9;
  for (const auto& mark : marks) {
    const double x = xOf(mark.at);
    const QString text = QString::fromStdString(mark.label);
    const double w = axisMetrics.horizontalAdvance(text);
    // The right limit is the widget's edge, not the plot's, so the last label may reach into the
    // trailing margin. The inner maximum keeps the bounds in order for a label that is too wide.
    const double left = std::clamp(x - w / 2, area.left(), std::max(area.left(), width - w));
    // Labels keep 8 apart: after one ending at 100, one starting at 105 is left out and the next
    // is still measured against 100. This needs the marks in ascending order.
    if (left < lastRight + 8) continue;
    TextFit::draw(painter, QRectF(left, area.bottom() + kAxisGap / 2, w + 1, axisMetrics.height()), Qt::AlignLeft, text, who);
    lastRight = left + w;
  }
}

}  // namespace GapPlot


GapChart::GapChart(std::vector<RuleBook::Point> points, QWidget* parent) : HoverChart(parent) {
  // Without tracking, Qt sends move events only while a button is held.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setPoints(std::move(points));
  connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void GapChart::setPoints(std::vector<RuleBook::Point> points) {
  points_ = std::move(points);
  // A stored hover that no longer names a point falls back to the end labels when drawn.
  setAccessibleName(QString::fromStdString(points_.empty() ? L10n("No closed trades.") : GapPlot::spoken(points_)));
  update();
}

// Looks at every date instead of trusting the list's order, so the span covers all points.
TimeDomain GapChart::domain() const {
  TimeDomain d;
  if (points_.empty()) return d;
  d.from = points_.front().date;
  d.to = points_.back().date;
  for (const auto& p : points_) {
    d.from = std::min(d.from, p.date);
    d.to = std::max(d.to, p.date);
  }
  // A single date would give a span of zero and a division by it; widening both sides equally puts
  // the point in the middle.
  if (!(d.to > d.from)) {
    d.from -= 43'200;
    d.to += 43'200;
  }
  // Starting both at zero keeps the break-even line inside the range even when all totals are
  // gains or all are losses.
  d.low = 0;
  d.high = 0;
  for (const auto& p : points_) {
    for (const double v : {p.actual, p.replayed}) {
      // Non-finite totals are ignored for the scale, as one infinity would make it useless.
      if (!std::isfinite(v)) continue;
      d.low = std::min(d.low, v);
      d.high = std::max(d.high, v);
    }
  }
  std::tie(d.low, d.high) = GapPlot::roundedRange(d.low, d.high);
  return d;
}

QRectF GapChart::plotArea() const {
  if (points_.empty()) return {};
  const QFontMetricsF metrics(Theme::ui(11, QFont::Medium));
  const auto d = domain();
  const double left = GapPlot::valueAxisWidth(d.low, d.high);
  const double bottom = metrics.height() + kAxisGap;
  // The end labels need their room beside the last point; at a large text size they are
  // wider than the fixed inset, which then grows so that they are not cut off.
  const QFontMetricsF endMetrics(Theme::ui(13, QFont::DemiBold));
  double endWidth = 0;
  for (const double value : {points_.back().actual, points_.back().replayed})
    endWidth = std::max(endWidth, endMetrics.horizontalAdvance(QString::fromStdString(Display::usd(value, true))));
  // Mirrors where the end labels are drawn: 6 plus the dot's radius beyond the point, and 2 to
  // spare. A label 60 wide needs about 71.3, which applies when it exceeds the fixed inset.
  const double inset = std::max(kTrailingInset, endWidth + 6 + std::sqrt(44.0) / 2 + 2);
  const double right = width() - inset;
  // Kept at least 1 wide and 1 high, so the mappings never divide by zero in a tiny widget.
  return QRectF(QPointF(left, kTopPad), QPointF(std::max(left + 1, right), std::max(kTopPad + 1, height() - bottom)));
}

// The reverse of the date mapping. An x outside the plot gives a date outside the domain, which
// pick still resolves to the closest point.
std::optional<Date> GapChart::dateAt(double x) const {
  const QRectF area = plotArea();
  if (area.isEmpty()) return std::nullopt;
  const auto d = domain();
  const double share = (x - area.left()) / area.width();
  return d.from + share * (d.to - d.from);
}

std::optional<std::size_t> GapChart::pick(Date at) const { return GapPlot::nearest(points_, at); }

QSize GapChart::sizeHint() const { return {480, 230}; }
QSize GapChart::minimumSizeHint() const { return {200, 120}; }

void GapChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Everything below reads the last point and the first vertex, so an empty list has to leave
  // here.
  if (points_.empty()) {
    painter.setFont(Theme::ui(13));
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, QString::fromStdString(L10n("No closed trades.")), "GapChart");
    return;
  }
  const QRectF area = plotArea();
  const auto d = domain();
  const auto xOf = [&](Date date) { return d.x(date, area); };
  const auto yOf = [&](double value) { return d.y(value, area); };

  // Axes: value grid lines and labels on the leading edge, day labels under the plot.
  GapPlot::paintValueAxis(painter, area, d.low, d.high, yOf, "GapChart axis");
  GapPlot::paintDayAxis(painter, area, width(), Axis::dayMarks(d.from, d.to, Calendar::current(), 4), xOf, "GapChart axis");

  // The domain contains zero, so this line falls within the plot.
  paintBreakEven(painter, area, yOf(0));

  // Stepped paths: each value holds until the next point's date.
  const auto stepped = [&](auto value) {
    std::vector<QPointF> corners;
    corners.reserve(points_.size());
    for (const auto& point : points_) corners.emplace_back(xOf(point.date), yOf(value(point)));
    const auto vertices = GapPlot::steppedLine(corners, devicePixelRatioF());
    QPainterPath path;
    path.reserve(static_cast<int>(vertices.size()));
    path.moveTo(vertices.front());
    for (std::size_t i = 1; i < vertices.size(); ++i) path.lineTo(vertices[i]);
    return path;
  };
  const auto actual = [](const RuleBook::Point& p) { return p.actual; };
  const auto replayed = [](const RuleBook::Point& p) { return p.replayed; };
  {
    // The outline runs forwards along the actual line and back along the replayed one. Qt's
    // default odd-even rule fills the pieces on both sides of a crossing, so either line may be
    // the higher.
    QPainterPath band = stepped(actual);
    const QPainterPath upper = stepped(replayed);
    QPainterPath reversed = upper.toReversed();
    band.connectPath(reversed);
    band.closeSubpath();
    painter.fillPath(band, Theme::color(PaletteColor::accentSoft));
  }
  // drawPath fills with the current brush as well as stroking, and the open staircases must not be
  // filled.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Theme::color(PaletteColor::chart), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(stepped(actual));
  // Drawn second and thicker, so the replayed line stays visible on top where both coincide.
  painter.setPen(QPen(Theme::color(PaletteColor::accent), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(stepped(replayed));

  const auto dot = [&](QPointF centre, PaletteColor tint, double symbolSize) {
    // The size is the square of the diameter: 40 gives a radius of about 3.2, 44 about 3.3.
    const double r = std::sqrt(symbolSize) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(tint));
    painter.drawEllipse(centre, r, r);
  };

  if (const auto index = GapPlot::shown(hover(), points_.size())) {
    const auto& p = points_[*index];
    const double x = xOf(p.date);
    painter.setPen(QPen(Theme::color(PaletteColor::ink, 0.25), 1));
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    dot({x, yOf(p.replayed)}, PaletteColor::accent, 40);
    dot({x, yOf(p.actual)}, PaletteColor::chart, 40);

    const auto lines = GapPlot::readout(p);
    const QFont titleFont = Theme::ui(12);
    const QFont figureFont = Theme::ui(12, QFont::DemiBold);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF figureMetrics(figureFont);
    double w = titleMetrics.horizontalAdvance(QString::fromStdString(lines[0]));
    for (int i = 1; i < 3; ++i) w = std::max(w, figureMetrics.horizontalAdvance(QString::fromStdString(lines[i])));
    // The 4 stands for the two gaps of 2 that the loop adds between lines; the box then adds 10 at
    // each side and 7 above and below.
    const double h = titleMetrics.height() + 2 * figureMetrics.height() + 4;
    QRectF box(0, 0, w + 20, h + 14);
    box.moveCenter(QPointF(x, 0));
    box.moveTop(area.top());
    // Near the edges the box shifts to stay in the widget, so it is no longer centred on the
    // picked line.
    if (box.left() < 0) box.moveLeft(0);
    if (box.right() > width()) box.moveRight(width());
    painter.setPen(Qt::NoPen);
    // A faint copy 2 lower, painted before the box, serves as its shadow.
    painter.setBrush(QColor(0, 0, 0, 31));
    painter.drawRoundedRect(box.translated(0, 2), 9, 9);
    painter.setBrush(Theme::color(PaletteColor::surface));
    painter.drawRoundedRect(box, 9, 9);
    double y = box.top() + 7;
    const PaletteColor tints[3] = {PaletteColor::muted, PaletteColor::accent, PaletteColor::body};
    for (int i = 0; i < 3; ++i) {
      const auto& font = i == 0 ? titleFont : figureFont;
      const QFontMetricsF metrics(font);
      painter.setFont(font);
      painter.setPen(Theme::color(tints[i]));
      TextFit::draw(painter, QRectF(box.left() + 10, y, w + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::fromStdString(lines[static_cast<std::size_t>(i)]), "GapChart picked day");
      y += metrics.height() + 2;
    }
  } else {
    const auto& last = points_.back();
    const double x = xOf(last.date);
    const QFont endFont = Theme::ui(13, QFont::DemiBold);
    const QFontMetricsF endMetrics(endFont);
    painter.setFont(endFont);
    const double yR = yOf(last.replayed);
    const double yA = yOf(last.actual);
    dot({x, yR}, PaletteColor::accent, 44);
    dot({x, yA}, PaletteColor::chart, 44);
    const auto end = [&](double value, double y, PaletteColor tint) {
      painter.setPen(Theme::color(tint));
      const QString text = QString::fromStdString(Display::usd(value, true));
      TextFit::draw(painter,
                    QRectF(x + 6 + std::sqrt(44.0) / 2, y - endMetrics.height() / 2, endMetrics.horizontalAdvance(text) + 1,
                           endMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, text, "GapChart end");
    };
    // Two labels closer than a line apart are spread around their middle, so equal or near
    // ends stay readable; the replayed one keeps its side (above when it is the higher).
    double labelR = yR;
    double labelA = yA;
    const double line = endMetrics.height();
    // Only the labels move, the dots keep their true heights. With a line height of 16 and ends at
    // 100 and 104, the middle is 102 and the labels land at 94 and 110.
    if (std::abs(yR - yA) < line) {
      const double middle = (yR + yA) / 2;
      // A smaller y is higher on screen; equal ends put the replayed label above.
      const bool replayedAbove = yR <= yA;
      labelR = middle + (replayedAbove ? -line / 2 : line / 2);
      labelA = middle + (replayedAbove ? line / 2 : -line / 2);
    }
    end(last.replayed, labelR, PaletteColor::accent);
    end(last.actual, labelA, PaletteColor::body);
  }
}

}  // namespace qx::app
