#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Records/SealReport.h"

namespace qx::app {

class ThemedLabel;

/// The sealed lens: the trades that had a plan sealed before them against all the others,
/// how much of the plans they kept, and how many seals Bitcoin holds.
class SealedLens : public LensView {
  Q_OBJECT
 public:
  /// Sealed plan, then no sealed plan.
  static std::vector<LensColumn> columns(const SealReport& report);
  /// The per-trade difference with its range; none without a gap.
  static std::optional<std::string> gapLine(const SealReport& report);

  SealedLens(SealReport report, ShowFocus show, QWidget* parent = nullptr);
  ThemedLabel* gapLabel() const { return gap_; }

 private:
  ThemedLabel* gap_ = nullptr;
};

}  // namespace qx::app
