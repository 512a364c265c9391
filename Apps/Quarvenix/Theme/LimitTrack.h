#pragma once

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "Theme/Palette.h"

class QPainter;

namespace qx::app {

/// The lines a position's gauge carries.
namespace PositionGauge {

/// One line on a position's gauge: where it sits as a fraction of the entry price (0 the
/// entry, −0.2 a fifth below it), what the gauge writes there, and whether it comes from a
/// rule the trader follows (else the lead rule of their own trades suggests it).
struct Line {
  double value{};
  std::string label{};
  bool followed{};
  bool operator==(const Line&) const = default;
};

}  // namespace PositionGauge

/// A closed range of returns, lower ≤ upper: the axis of position gauges.
struct GaugeRange {
  double lower{};
  double upper{};
  bool operator==(const GaugeRange&) const = default;
};

/// The horizontal gauge of one position: its return as a dot on a thin track with a tinted
/// stretch from zero, a tick at zero and one per line, on the shared axis widened on its own
/// to show a value or a line beyond that axis. With labels it names the lines above the
/// track and writes "bought" under zero and today's return under the dot.
class LimitTrack : public QWidget {
  Q_OBJECT
 public:
  /// The drawn span: the range widened to the value and to the lowest and highest line; its
  /// high end never below 0.
  static GaugeRange span(double value, const std::vector<PositionGauge::Line>& lines, GaugeRange range);
  /// Where `at` lies across a figure `width` wide drawing `drawn`, unclamped; the middle when
  /// the span is a single point.
  static double place(double at, GaugeRange drawn, double width);
  /// The centre of a label over `x`, kept 34 points inside both edges (at width − 34 in a
  /// figure narrower than 68), or half the label's width when that is more.
  static double labelX(double x, double width, double half = 0);
  /// The marker is a loss below zero or once it reached a followed line (a stop at or above
  /// the value, a target at or below it); a gain otherwise.
  static PaletteColor markerTint(double value, const std::vector<PositionGauge::Line>& lines);
  /// Each line's label and a full stop, then "Today +3.0%.".
  static std::string spoken(double value, const std::vector<PositionGauge::Line>& lines);
  /// zoomed(48) with labels, zoomed(16) without.
  static double height(bool labels);
  /// The "bought" and "today" labels under the gauge, parted by at least `gap` when they would
  /// run together: each moves towards its own side, as far as `box` lets it.
  static std::pair<QRectF, QRectF> partedLabels(QRectF bought, QRectF today, const QRectF& box, double gap);
  /// Paints a track into `box` (a list's delegate draws it this way).
  static void paint(QPainter& painter, const QRectF& box, double value, const std::vector<PositionGauge::Line>& lines,
                    GaugeRange range, bool labels);

  LimitTrack(double value, std::vector<PositionGauge::Line> lines, GaugeRange range, bool labels,
             QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_;
  std::vector<PositionGauge::Line> lines_;
  GaugeRange range_;
  bool labels_;
};

}  // namespace qx::app
