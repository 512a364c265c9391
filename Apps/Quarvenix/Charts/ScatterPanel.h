#pragma once

#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class PanelHeader;
class ScatterChart;
class SegmentedTabs;
class ThemedLabel;

/// Hold time × return: every scored closed trade as a dot, how long it was held (on a
/// logarithmic axis) against its return, with the review's time stops and price stops as
/// dashed lines over the dots and a picker that narrows the panel to one network.
class ScatterPanel : public QWidget {
  Q_OBJECT
 public:
  struct Line {
    std::string id;
    double value = 0;
    std::string label;
    std::optional<Network> network;
    bool operator==(const Line&) const = default;
  };
  struct Dot {
    std::string id;
    double hold = 0;
    double ret = 0;
    bool win = false;
    bool broke = false;
    bool operator==(const Dot&) const = default;
  };
  enum class Side { leading, centre, trailing };

  /// The only candidate marks of the hold axis, in seconds: 10 s up to 365 days.
  static const std::array<double, 12>& ticks();

  /// Everything the chart draws for one selection.
  struct Plot {
    std::vector<Dot> dots;
    std::vector<Line> timeStops;
    std::vector<Line> priceStops;
    double xMin = 1, xMax = 10, yLow = 0, yHigh = 0.05;
    std::int64_t wins = 0, losses = 0;
    /// Where the shade of trades held past the one time stop at a loss starts; none without.
    std::optional<double> shade;
  };
  static Plot plot(const RuleBook& book, const std::vector<Network>& networks, const std::optional<Network>& network);

  /// The return axis's step for a span: the first of 0.01 … 0.5 that gives at most six
  /// steps, else 1.
  static double returnStep(double span);
  /// The marks from the first multiple of the step at or above `low` up to `high`; each is an
  /// integer multiple of the step, so no rounding error builds up along the axis.
  static std::vector<double> returnMarks(double low, double high);
  /// "0%", "+25%", "−10%".
  static std::string returnLabel(double value);
  /// The hold-axis marks within xMin…xMax.
  static std::vector<double> holdMarks(double xMin, double xMax);
  /// Where a time stop's label sits beside its line.
  static Side labelSide(const Line& line, const std::vector<Line>& lines);

  ScatterPanel(RuleBook book, std::vector<Network> networks, QWidget* parent = nullptr);

  const std::optional<Network>& network() const { return network_; }
  void setNetwork(const std::optional<Network>& network);
  const Plot& current() const { return plot_; }
  /// None with fewer than two networks.
  SegmentedTabs* picker() const { return picker_; }
  ScatterChart* chart() const { return chart_; }
  ThemedLabel* emptyText() const { return empty_; }
  ThemedLabel* shadeCaption() const { return caption_; }
  ThemedLabel* winsKey() const { return wins_; }
  ThemedLabel* lossesKey() const { return losses_; }

 private:
  void rebuild();
  RuleBook book_;
  std::vector<Network> networks_;
  std::optional<Network> network_;
  Plot plot_;
  SegmentedTabs* picker_ = nullptr;
  ScatterChart* chart_ = nullptr;
  ThemedLabel* empty_ = nullptr;
  ThemedLabel* caption_ = nullptr;
  ThemedLabel* wins_ = nullptr;
  ThemedLabel* losses_ = nullptr;
};

/// The plot of the scatter panel, drawn from its `Plot`.
class ScatterChart : public QWidget {
  Q_OBJECT
 public:
  explicit ScatterChart(QWidget* parent = nullptr);
  void setPlot(ScatterPanel::Plot plot);
  QRectF plotArea() const;
  /// Where a dot is drawn.
  QPointF place(double hold, double ret) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ScatterPanel::Plot plot_;
};

}  // namespace qx::app
