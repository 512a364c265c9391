#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "RuleBooks/Adoption.h"
#include "Theme/Geometry.h"

namespace qx::app {

/// The strip of small day cells under a followed rule: how many cells go in a row, how many
/// rows there are and how wide each cell is, so that a growing number of days shrinks the
/// cells between `narrowest` and `widest` and fills rows of equal length. Lengths are points,
/// not scaled by the text zoom.
struct DayCells {
  double gap = 2;
  double height = 18;
  double narrowest = 6;
  double widest = 14;

  struct Fit {
    std::int64_t perRow = 1;
    std::int64_t rows = 1;
    double cell = 0;
    bool operator==(const Fit&) const = default;
  };

  /// The record's strip: gap 2, cells 18 high, 6 to 14 wide.
  static DayCells record() { return {}; }

  /// The fewest rows for `count` cells in `width`, balanced. A width that is not finite or
  /// below 0 counts as 0, so no figure ever reaches an integer unchecked.
  Fit fit(double width, std::int64_t count) const;
  /// The size the strip takes: the whole width offered (without one, room for every cell at
  /// its widest), by its rows.
  Size size(std::optional<double> width, std::int64_t count) const;
  /// Where each cell goes in `bounds`, left to right, top to bottom, from the leading edge.
  std::vector<Rect> place(const Rect& bounds, std::int64_t count) const;
};

/// The content as it is inside another pane, else in the card chrome: the surface in a
/// rounded rectangle of radius 16 with a hairline border, no padding of its own.
QWidget* cardUnlessInLens(QWidget* content, bool inLens, QWidget* parent = nullptr);

/// One cell per calendar day since a rule was adopted: a loss-coloured cell for a day that
/// broke the rule (split in two for a trader who asked for marks beyond colour), the accent
/// for a day that kept it, the well for a day without trades. Each cell tells its day.
class DayCellStrip : public QWidget {
  Q_OBJECT
 public:
  DayCellStrip(std::vector<CheckIn::Day> days, Date adoptedAt, Calendar calendar, QWidget* parent = nullptr);

  /// "Tue, Mar 4: 2 of 3 trades not followed", in the trader's language.
  static std::string tip(const CheckIn::Day& day, const Calendar& calendar);
  /// "Days since Mar 4: 5 followed, 1 not followed".
  static std::string label(const std::vector<CheckIn::Day>& days, Date adoptedAt, const Calendar& calendar);

  const std::vector<CheckIn::Day>& days() const { return days_; }
  /// The cells' rectangles in the strip as it is now.
  std::vector<QRectF> cells() const;
  /// The index of the day whose cell holds `point`; none between cells.
  std::optional<std::size_t> dayAt(const QPointF& point) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<CheckIn::Day> days_;
  Calendar calendar_;
};

}  // namespace qx::app
