#pragma once

#include <QPointF>
#include <QWidget>

#include <array>
#include <functional>
#include <utility>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Charts/HoverChart.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Axis.h"

class QPainter;
class QRectF;
class QString;

namespace qx::app {

/// The value at the 98th percentile of `values`, which caps a chart axis so that one far
/// outlier does not flatten the rest: index ⌊(n − 1) × 0.98⌋ of the sorted values. An empty
/// list gives 0.1; one value gives itself; 2 to 51 values the second largest.
double percentile98(std::vector<double> values);

/// What the gap chart draws, apart from any painting.
namespace GapPlot {

/// The point nearest `at` in time: scanning from the first, a later point replaces the best
/// only when it lies strictly closer, so ties go to the earlier trade. None without points.
std::optional<std::size_t> nearest(const std::vector<RuleBook::Point>& points, Date at);

/// The hovered point, when the stored index still names one of `count` points.
std::optional<std::size_t> shown(std::optional<std::size_t> hover, std::size_t count);

/// The readout of one point: "Trade 3 · Mar 4, 2026", "With the rules +$12.00",
/// "Your trades −$4.00". Trades are numbered from 1.
std::array<std::string, 3> readout(const RuleBook::Point& point);

/// What assistive technologies read for the whole chart; empty without points.
std::string spoken(const std::vector<RuleBook::Point>& points);

/// `low` … `high` widened to whole steps of their about four ticks, never without width.
std::pair<double, double> roundedRange(double low, double high);

/// The vertices of a stepped line through `corners` (each y holds until the next corner's x).
/// A run of three or more corners inside one device pixel column (`pixelRatio` device pixels
/// to a unit) is drawn as one vertical stroke over the run's whole range, ending at its last
/// corner: the same pixels lit, for a few vertices per column where thousands of trades would
/// otherwise stroke and fill tens of thousands.
std::vector<QPointF> steppedLine(const std::vector<QPointF>& corners, double pixelRatio);

/// The value axis of a time chart: a hairline and a signed dollar label (all in one style) on
/// the leading side for each of about four ticks over `low` … `high`; `yOf` places a value.
void paintValueAxis(QPainter& painter, const QRectF& area, double low, double high,
                    const std::function<double(double)>& yOf, const char* who);
/// The room the value axis's labels over `low` … `high` take on the leading side, with the gap
/// to the plot.
double valueAxisWidth(double low, double high);
/// The time axis under the plot: each mark's label centred under it (kept inside the chart's
/// `width`), left out where it would crowd the one before; `xOf` places a date.
void paintDayAxis(QPainter& painter, const QRectF& area, double width, const std::vector<Axis::DayMark>& marks,
                  const std::function<double(Date)>& xOf, const char* who);

}  // namespace GapPlot

/// The trader's running result trade by trade (the `chart` line) against the same trades
/// replayed with the rules (the accent line), stepped at each close, the band between them
/// shaded. Hovering picks the nearest trade and shows its two totals; otherwise the two end
/// values stand beside the last point.
class GapChart : public HoverChart {
  Q_OBJECT
 public:
  /// Room on the trailing side for the end labels; not scaled by the text zoom, but widened
  /// when the labels themselves need more.
  static constexpr double kTrailingInset = 76;

  explicit GapChart(std::vector<RuleBook::Point> points, QWidget* parent = nullptr);

  void setPoints(std::vector<RuleBook::Point> points);
  const std::vector<RuleBook::Point>& points() const { return points_; }
  /// The plot area; empty while the chart has no points.
  QRectF plotArea() const;
  /// The date under `x`; none outside a plot area.
  std::optional<Date> dateAt(double x) const override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  std::optional<std::size_t> pick(Date at) const override;

 private:
  TimeDomain domain() const;

  std::vector<RuleBook::Point> points_;
};

}  // namespace qx::app
