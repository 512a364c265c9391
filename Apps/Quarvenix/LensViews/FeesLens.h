#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Ledger/FeeReport.h"
#include "Ledger/TollReport.h"
#include "LensViews/LensColumns.h"
#include "LensViews/LensTexts.h"
#include "Records/Bill.h"

namespace qx::app {

/// The fees lens: one card of what trading cost, by kind with a bar each, the rent that comes
/// back, price impact and what sandwich bots took, the slippage allowed, the cost per trading
/// app, and the trades whose fees ate the whole profit.
class FeesLens : public QWidget {
  Q_OBJECT
 public:
  /// The cost kinds of a bill above half a cent, largest first (equal values in the order
  /// network, priority, tips, apps, rent). The trip inspector lists one trade's costs with it.
  static std::vector<CostPart> parts(const Bill& bill);

  static constexpr double kBarSlot = 220;
  static constexpr std::size_t kApps = 6;

  /// A cost bar's width in a slot `slot` wide: the share of `scale` it stands for, at least
  /// 4 points, and never past the slot, so a narrower text size cannot push it out.
  static double barWidth(double value, double scale, double slot);
  /// The denominator of every bar: the total, at least a cent.
  static double scale(const Bill& bill);
  /// Total ÷ invested; none without anything invested.
  static std::optional<double> share(const FeeReport& report);
  /// Whether the estimate from prices adds more than half a cent to the impact the pool
  /// swaps already show.
  static bool showsFillImpact(const FeeReport& report, const std::optional<TollReport>& toll);

  FeesLens(FeeReport report, std::optional<TollReport> toll, ShowFocus show, QWidget* parent = nullptr);

  /// The named sections, present only when drawn: "rent", "pools", "bots", "slippage",
  /// "apps", "impact", "eaten".
  QWidget* section(const QString& name) const;
};

/// One cost bar: a capsule in the loss colour, its width a share of the slot.
class FeeBar : public QWidget {
  Q_OBJECT
 public:
  FeeBar(double value, double scale, QWidget* parent = nullptr);
  double barWidth() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_;
  double scale_;
};

}  // namespace qx::app
