#pragma once

#include <QRectF>
#include <QWidget>

#include <cstddef>
#include <optional>

#include "Foundation/Date.h"

class QPainter;

namespace qx::app {

/// The dates and values a time chart spans.
struct TimeDomain {
  Date from = 0;
  Date to = 1;
  double low = 0;
  double high = 1;
  /// Where a date and a value fall in `area`; a value that is not a number stands at 0.
  double x(Date date, const QRectF& area) const;
  double y(double value, const QRectF& area) const;
};

/// The dashed break-even rule across `area` at height `y`.
void paintBreakEven(QPainter& painter, const QRectF& area, double y);

/// A chart over time whose pointer picks one point: a move turns the pointer's position into
/// a date and keeps the point the chart picks for it; leaving the chart lets it go.
class HoverChart : public QWidget {
 public:
  using QWidget::QWidget;
  /// The stored hover; it may name a point the chart no longer has.
  std::optional<std::size_t> hover() const { return hover_; }
  /// Moves the pointer to `x` in the widget (what a pointer move does); the tests' hook. A
  /// position that maps to no date changes nothing.
  void hoverAt(double x);
  /// The pointer left the chart.
  void clearHover();
  /// The date under `x`; none without a plot area.
  virtual std::optional<Date> dateAt(double x) const = 0;

 protected:
  /// The point for a date; none without points.
  virtual std::optional<std::size_t> pick(Date at) const = 0;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<std::size_t> hover_;
};

}  // namespace qx::app
