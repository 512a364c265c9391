#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Standings/StateReport.h"

namespace qx::app {


/// The drift lens: the trader's trades split by how far their signs of haste and strain
/// were from usual before each buy, one bar per drift band and a line per band on its result
/// per trade.
class SeismographLens : public LensView {
  Q_OBJECT
 public:
  /// One column per band, in the report's order; a band without trades cannot be clicked.
  static std::vector<LensColumn> columns(const StateReport& report);
  /// "Low drift: +$12.00 per trade, from −$3.00 to +$25.00" for each band with a range.
  static std::vector<std::string> perTradeLines(const StateReport& report);

  SeismographLens(StateReport report, ShowFocus show, QWidget* parent = nullptr);
};

}  // namespace qx::app
