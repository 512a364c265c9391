#pragma once

#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Charts/HoverChart.h"
#include "LensViews/LensColumns.h"
#include "Records/RoundTrip.h"
#include "Reports/EVReport.h"

class QAbstractButton;
class QBoxLayout;

namespace qx::app {

class EVChart;

/// The result-against-EV lens: the running result against the running EV of comparable
/// tokens over the bands where 68% and 95% of random buyers stood, with a hover readout, and
/// the trades most above and most below their EV, each opening its trade.
class EVLens : public LensView {
  Q_OBJECT
 public:
  static constexpr std::size_t kRows = 5;

  /// The point whose close lies nearest `at`; ties go to the earliest. None without points.
  static std::optional<std::size_t> nearest(const std::vector<EVReport::Point>& series, Date at);
  /// The four lines of the hover readout: day, result, EV, the 68% band.
  static std::array<std::string, 4> readout(const EVReport::Point& point);
  /// What assistive technologies read for the chart; empty without points.
  static std::string spoken(const std::vector<EVReport::Point>& series);
  /// The focus a row of a list opens: every id of the list, the clicked one selected.
  static TradeFocus rowFocus(const std::string& title, const std::vector<std::string>& ids, const std::string& id);
  /// The colour of a row's difference: the loss ink below zero, ink otherwise.
  static PaletteColor differenceTone(double difference);

  EVLens(EVReport report, std::map<std::string, RoundTrip> trips, ShowFocus show, QWidget* parent = nullptr);

  /// None when the series is empty.
  EVChart* evChart() const { return chart_; }
  /// The empty-series text; none when the chart is drawn.
  QWidget* emptyText() const { return empty_; }
  /// The block of the two lists; none when both are empty.
  QWidget* lists() const { return lists_; }
  /// The rows of "Most above EV" and "Most below EV".
  const std::vector<QAbstractButton*>& aboveRows() const { return above_; }
  const std::vector<QAbstractButton*>& belowRows() const { return below_; }
  /// Whether the lists stand side by side (else stacked).
  bool sideBySide() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrangeLists();
  EVChart* chart_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* lists_ = nullptr;
  QBoxLayout* listsLayout_ = nullptr;
  std::vector<QAbstractButton*> above_;
  std::vector<QAbstractButton*> below_;
};

/// The cumulative chart: break-even, the 95% and 68% bands, the EV line dashed, the result
/// line solid; the end values beside the last point, or the readout of the hovered point.
class EVChart : public HoverChart {
  Q_OBJECT
 public:
  /// Room on the trailing side for the end labels, not scaled by the text zoom.
  static constexpr double kTrailingInset = 76;

  explicit EVChart(std::vector<EVReport::Point> series, QWidget* parent = nullptr);
  const std::vector<EVReport::Point>& series() const { return series_; }
  /// The stored hover when it still names a point.
  std::optional<std::size_t> shown() const;
  QRectF plotArea() const;
  std::optional<Date> dateAt(double x) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  std::optional<std::size_t> pick(Date at) const override;

 private:
  TimeDomain domain() const;
  std::vector<EVReport::Point> series_;
};

}  // namespace qx::app
