#pragma once

#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Charts/EvalStrip.h"
#include "Records/HoldReport.h"
#include "Records/PricePath.h"
#include "Records/RoundTrip.h"

namespace qx::app {

/// The arithmetic of a price path chart, apart from any window.
namespace PathChart {

/// One drawn sample: its index, seconds since the buy (negative before it) and its return.
struct Point {
  int id{};
  double elapsed{};
  double ret{};
  bool operator==(const Point&) const = default;
};

/// A stop level `fall` under the entry (0.3 is 30 % under) and the text under its line.
struct Stop {
  double fall{};
  std::string label{};
  bool operator==(const Stop&) const = default;
};

/// The hold ticks of a trip and the indices of those that are counted moments.
struct Strip {
  std::vector<HoldReport::Tick> ticks{};
  std::set<int> moments{};
};

/// The vertical scale: its domain and the tick values, at most four.
struct Scale {
  double lo{};
  double hi{};
  double step{};
  std::vector<double> ticks{};
};

/// The candidate distances between the percentage ticks, in the order they are tried.
inline constexpr double kReturnSteps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10};
inline constexpr double kFallbackStep = 20;

/// Samples paired with returns position by position, as many as the shorter list holds.
std::vector<Point> points(const RoundTrip& trip, const PricePath& path);
/// The seconds the full width stands for: the last point's, 60 without points, at least 1.
double hold(const std::vector<Point>& points);
/// Whether a stop is drawn: only when the path came at least half-way down to it.
bool drawsStop(const PricePath& path, const std::optional<Stop>& stop);
/// The lowest and highest return the line draws from the buy on (the points at or after it,
/// and the line's value at the buy when it starts before); none without such a point.
std::optional<std::pair<double, double>> drawnSpan(const std::vector<Point>& points);
/// The domain around the path's high and low, the whole drawn line (`drawnSpan`) and a drawn
/// stop, with a margin of a fifth of the span (at least 0.01), and its ticks: a stride from the
/// first multiple of the step at or above the bottom through the top, each tick the start plus
/// a whole number of steps.
Scale scale(const std::vector<Point>& points, const PricePath& path, std::optional<double> drawnStopFall);
/// "0%" when the value rounds to zero percent (also −0 and a stride's remainder), else a sign
/// and the whole percentage: "+25%", "−10%".
std::string tickLabel(double value);
/// The right end's label: "sold, 2h" for a closed trip, "today, 2h" for an open one.
std::string endLabel(const RoundTrip& trip, double hold);
/// "high +12% at 2h".
std::string highLabel(const RoundTrip& trip, const PricePath& path);
/// The spoken sentence by the signs of the peak and the trough.
std::string summary(const RoundTrip& trip, const PricePath& path);
/// "Price from buy to sell: …" or "Price from buy to today: …".
std::string spokenLabel(const RoundTrip& trip, const PricePath& path);
/// The selected tick when the index lies inside the strip's ticks.
std::optional<HoldReport::Tick> picked(const std::optional<Strip>& strip, std::optional<int> index);

}  // namespace PathChart

/// The price path of one round trip as the return against the entry over the time held, with
/// the entry and an optional stop level, the high and low points and, given a strip and a
/// selection, the evaluation strip under the plot and a line at the selected moment.
class PricePathChart : public QWidget {
  Q_OBJECT
 public:
  PricePathChart(RoundTrip trip, PricePath path, std::optional<PathChart::Stop> stop,
                 std::optional<PathChart::Strip> strip, std::optional<TickBinding> selected,
                 QWidget* parent = nullptr);

  /// The plot area's horizontal extent, once laid out.
  std::optional<std::pair<double, double>> plot() const { return plot_; }
  EvalStrip* strip() const { return stripView_; }
  /// The height of the chart's own part, above the strip's room.
  double chartHeight() const;
  /// Whether the stop line is drawn.
  bool stopDrawn() const { return PathChart::drawsStop(path_, stop_); }
  /// The selected moment's tick, read afresh.
  std::optional<HoldReport::Tick> pickedTick() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF plotRect() const;
  void place();

  RoundTrip trip_;
  PricePath path_;
  std::optional<PathChart::Stop> stop_;
  std::optional<PathChart::Strip> strip_;
  std::optional<TickBinding> selected_;
  /// The drawn samples and the vertical scale: the trip, path and stop never change, so they
  /// are worked out once rather than on every paint and layout.
  std::vector<PathChart::Point> points_;
  PathChart::Scale scale_;
  std::optional<std::pair<double, double>> plot_;
  EvalStrip* stripView_{};
};

}  // namespace qx::app
