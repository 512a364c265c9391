#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Records/HoldReport.h"
#include "Records/RoundTrip.h"
#include "Theme/Components.h"

namespace qx::app {

/// The costly holds lens: the 5 × 5 map of what holding on returned against selling (rows by
/// the fall below the high, columns by the hold against the usual one), the squares with
/// costly holds outlined and opening their trades, and the five costliest moments, each
/// opening its trade at that point.
class HoldsLens : public LensView {
  Q_OBJECT
 public:
  using OpenMoment = std::function<void(const HoldReport::Moment&)>;
  static constexpr std::size_t kListed = 5;

  /// "0 to −5%" … "below −50%"; none for a row the map does not have.
  static std::optional<std::string> rowTitle(std::int64_t row);
  /// "< ¼" … "> 2"; none for a column the map does not have.
  static std::optional<std::string> columnTitle(std::int64_t column);
  /// The counted moments, costliest first (ties in the report's order), at most five.
  static std::vector<HoldReport::Moment> listed(const HoldReport& report);
  /// The largest |edgePer100| of the cells, never below 1.
  static double scale(const HoldReport& report);
  /// 0 without a value, else |edgePer100| ÷ scale held to 1.
  static double strength(const HoldReport::Cell& cell, double scale);
  /// The cells by row × 10 + column; a cell outside the map is left out.
  static std::map<std::int64_t, HoldReport::Cell> lookup(const HoldReport& report);
  /// "−5 to −15% · ½ to 1"; the cell lies on the map.
  static std::string name(const HoldReport::Cell& cell);
  /// The square's hover help and accessible label.
  static std::string description(const HoldReport::Cell& cell);
  /// The tick a moment points at; none when the report holds no ticks for its trip or the
  /// index lies outside them.
  static std::optional<HoldReport::Tick> tick(const HoldReport& report, const HoldReport::Moment::ID& id);
  /// "sold after 3h" or "after 2h, 12% below the high"; empty without its tick.
  static std::string momentText(const HoldReport& report, const HoldReport::Moment& moment,
                                const std::map<std::string, RoundTrip>& trips);

  HoldsLens(HoldReport report, std::map<std::string, RoundTrip> trips, ShowFocus show, OpenMoment open,
            QWidget* parent = nullptr);

  /// The squares by row × 10 + column.
  const std::map<std::int64_t, QAbstractButton*>& squares() const { return squares_; }
  /// One per listed moment; empty when no moment is listed.
  const std::vector<QAbstractButton*>& moments() const { return moments_; }

 private:
  std::map<std::int64_t, QAbstractButton*> squares_;
  std::vector<QAbstractButton*> moments_;
};

/// One square of the map: the well, its tint by strength, an outline over costly holds and
/// the value per $100 held. It reacts to clicks only when it has trades.
class HoldSquare : public HoverButton {
  Q_OBJECT
 public:
  HoldSquare(HoldReport::Cell cell, double scale, QWidget* parent = nullptr);
  const HoldReport::Cell& cell() const { return cell_; }
  double strength() const { return strength_; }
  /// The fill's colour and opacity; none when the cell has no value.
  std::optional<QColor> fill() const;
  PaletteColor textColor() const;
  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  HoldReport::Cell cell_;
  double strength_ = 0;
};

}  // namespace qx::app
