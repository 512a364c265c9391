#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "Ledger/SplitReport.h"
#include "LensViews/LensColumns.h"
#include "Records/Split.h"
#include "Theme/Palette.h"

namespace qx::app {

class ThemedLabel;

/// The result breakdown lens: the summed result split into its five parts against a baseline
/// trade, one bar per part, each opening the trades whose worst part it was.
class SplitLens : public LensView {
  Q_OBJECT
 public:
  /// One column per part in part order; a part missing from the report is a zero bar.
  static std::vector<LensColumn> columns(const SplitReport& report);

  SplitLens(SplitReport report, ShowFocus show, QWidget* parent = nullptr);
};

/// One trade's result by part, as the trip inspector shows it.
class SplitRows : public QWidget {
  Q_OBJECT
 public:
  /// Loss ink from −$0.005 on, ink otherwise.
  static PaletteColor tint(double amount);

  explicit SplitRows(const qx::Split& split, QWidget* parent = nullptr);
  /// The amount of each part, in part order.
  const std::vector<ThemedLabel*>& amounts() const { return amounts_; }

 private:
  std::vector<ThemedLabel*> amounts_;
};

}  // namespace qx::app
