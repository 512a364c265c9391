#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "PreTrade/ThesisReport.h"
#include "Trades/TradeFocus.h"

namespace qx::app {

/// The stamps tab: how the stamped trades kept or broke their line against their wins and
/// losses, overall and per kind, with the mean result of each side, thesis creep and lucky
/// breaks. A pure view of the report; it has no controls.
class ThesisTab : public QWidget {
  Q_OBJECT
 public:
  /// "Line kept: +$12.00 per trade, from −$3.00 to +$25.00".
  static std::string meanLine(const std::string& title, const MeanRange& range);
  /// A cell's amount: signed, or one space for a cell without trades.
  static std::string cellAmount(const ThesisReport::Cell& cell);

  ThesisTab(ThesisReport report, std::function<void(const TradeFocus&)> show, QWidget* parent = nullptr);

  /// The grids in order: all kinds first, then one per kind.
  const std::vector<QWidget*>& grids() const { return grids_; }
  /// The mean and creep lines of the summary, top to bottom.
  const std::vector<QWidget*>& summaryLines() const { return lines_; }

 private:
  QWidget* grid(const ThesisReport::Row& row, const std::string& title, QWidget* parent);

  ThesisReport report_;
  std::function<void(const TradeFocus&)> show_;
  std::vector<QWidget*> grids_;
  std::vector<QWidget*> lines_;
};

}  // namespace qx::app
