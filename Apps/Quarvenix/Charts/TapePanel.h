#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "Records/RoundTrip.h"

namespace qx::app {

class PanelHeader;
class TapeChart;
class ThemedLabel;

/// The trade tape: one bar per closed trade for its result, the running total drawn over the
/// bars, the highest total and the deepest fall below an earlier high beside the title, and
/// the first and last close under the tape.
class TapePanel : public QWidget {
  Q_OBJECT
 public:
  /// What the tape draws, computed from the closed trades in their order.
  struct Tape {
    std::vector<double> results;
    std::vector<double> totals;
    /// The highest running total, counting the start at 0.
    double high = 0;
    /// The most negative (total − high so far), counting the start at 0.
    double drawdown = 0;
    /// The bar scale's half-height: 1.1 × the 98th percentile of the sizes, at least a cent.
    double cap = 0.01;
    /// The upper end of the trade axis: the count (at least 1) − 0.5.
    double xEnd = 0.5;
  };
  static Tape tape(const std::vector<RoundTrip>& closed);
  /// A bar's top or bottom: the result held to −cap … +cap, so one outlier cannot flatten
  /// the rest.
  static double clipped(double result, double cap);

  explicit TapePanel(std::vector<RoundTrip> closed, QWidget* parent = nullptr);

  PanelHeader* header() const { return header_; }
  /// None without trades.
  ThemedLabel* highValue() const { return high_; }
  ThemedLabel* drawdownValue() const { return drawdown_; }
  TapeChart* chart() const { return chart_; }
  /// The first and last close; none without trades.
  ThemedLabel* firstDate() const { return first_; }
  ThemedLabel* lastDate() const { return last_; }
  /// "No closed trades."; none with trades.
  ThemedLabel* emptyText() const { return empty_; }

 private:
  PanelHeader* header_ = nullptr;
  ThemedLabel* high_ = nullptr;
  ThemedLabel* drawdown_ = nullptr;
  TapeChart* chart_ = nullptr;
  ThemedLabel* first_ = nullptr;
  ThemedLabel* last_ = nullptr;
  ThemedLabel* empty_ = nullptr;
};

/// The bars and the running-total line of the tape, each on its own vertical scale: the bars
/// over −cap … +cap with their values on the leading side, the line over its own lowest and
/// highest total with its values on the trailing side.
class TapeChart : public QWidget {
  Q_OBJECT
 public:
  explicit TapeChart(TapePanel::Tape tape, QWidget* parent = nullptr);
  const TapePanel::Tape& tape() const { return tape_; }
  /// The rectangle of bar `i` in the widget.
  QRectF barRect(std::size_t i) const;
  /// The marks of the two scales and the room their labels take on either side.
  struct Axes {
    std::vector<double> bars;
    std::vector<std::string> barLabels;
    std::vector<double> totals;
    std::vector<std::string> totalLabels;
    double leading = 0;
    double trailing = 0;
  };
  Axes axes() const;
  /// Where the bars and the line are drawn: the width the two scales' labels leave.
  QRectF plotArea() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double xOf(double trade) const;
  TapePanel::Tape tape_;
};

}  // namespace qx::app
