#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Estimate.h"
#include "Theme/ButtonMetrics.h"
#include "Theme/Geometry.h"

class QFrame;

namespace qx::app {

class ThemedLabel;

/// The replays behind a range figure, as plain values the chart draws from.
namespace Draws {

/// One bar of the histogram, in the plot area's coordinates (y grows downwards, the area's
/// bottom edge at its height).
struct Bar {
  int bin = 0;
  Rect rect;
  Tint fill;
  bool operator==(const Bar&) const = default;
};

/// The rule at zero with its "$0.00" beside it.
struct ZeroMarker {
  Rect rule;           // overhangs the area by 3 points at the top and the bottom
  double labelX = 0;   // the label's leading edge
  double labelBottom = 0;  // the label's bottom edge, from the area's top
  bool operator==(const ZeroMarker&) const = default;
};

struct Histogram {
  std::vector<Bar> bars;
  std::optional<ZeroMarker> zero;
};

/// The fill of a bin whose middle lies at `middle` dollars: the accent above zero, the loss
/// colour at 70% otherwise (a middle of exactly zero, or one that is not a number, included).
Tint binFill(double middle);

/// The bars and the zero marker of `draws` in an area `width` × `height` points. No counts
/// give no bars; an area with no room gives nothing at all.
Histogram histogram(const Estimate::Draws& draws, double width, double height);

/// Whether a figure with this estimate opens its replays: it carries draws with a count.
bool opens(const Estimate& estimate);

/// "In 812 of 1000 resamples, this rule saves money." (`one`), else "..., your rules save money."
std::string summary(const Estimate::Draws& draws, bool one);
/// The estimate's range sentence, then its known sentence when it has one.
std::string explanation(const Estimate& estimate);
/// What assistive technologies read for the chart: "Replay chart from −$100 to +$300".
std::string spokenChart(const Estimate::Draws& draws);
/// The two ends of the axis, signed money.
std::string lowText(const Estimate::Draws& draws);
std::string highText(const Estimate::Draws& draws);

}  // namespace Draws

/// The histogram with its axis row below it, drawn as one element.
class DrawsPlot : public QWidget {
  Q_OBJECT
 public:
  /// Room above the plot area for the zero rule's overhang.
  static constexpr double kOverhang = 3;
  static constexpr double kAxisGap = 4;

  explicit DrawsPlot(Estimate::Draws draws, QWidget* parent = nullptr);
  /// The plot area inside the widget.
  QRectF area() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Estimate::Draws draws_;
};

/// The replays of a range figure: a heading, the histogram, how often the rules save money,
/// the estimate's sentences and a note on the method.
class DrawsChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kInset = 16;

  DrawsChart(const Estimate& estimate, const Estimate::Draws& draws, bool one, QWidget* parent = nullptr);

  ThemedLabel* heading() const { return heading_; }
  DrawsPlot* plot() const { return plot_; }
  ThemedLabel* summaryLabel() const { return summary_; }
  ThemedLabel* explanationLabel() const { return explanation_; }
  ThemedLabel* footnote() const { return footnote_; }

 private:
  void fitWidth();
  ThemedLabel* heading_;
  DrawsPlot* plot_;
  ThemedLabel* summary_;
  ThemedLabel* explanation_;
  ThemedLabel* footnote_;
};

/// Wraps a range figure's label: when the estimate carries its replays, a click anywhere on
/// the label opens them in a pop-over below it; otherwise the label alone.
class RangeDraws : public QWidget {
  Q_OBJECT
 public:
  /// Takes `label` (the figure as the caller draws it) as its child.
  RangeDraws(const Estimate& estimate, bool one, QWidget* label, QWidget* parent = nullptr);

  bool clickable() const { return clickable_; }
  bool isOpen() const;
  QWidget* label() const { return label_; }
  /// The open pop-over's chart; none while closed.
  DrawsChart* chart() const { return chart_; }
  /// Opens the pop-over (what a click does); nothing without replays or while open.
  void open();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Estimate estimate_;
  bool one_;
  bool clickable_;
  bool pressed_ = false;
  QWidget* label_;
  QPointer<QFrame> popover_;
  QPointer<DrawsChart> chart_;
};

}  // namespace qx::app
