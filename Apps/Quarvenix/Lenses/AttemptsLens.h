#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "Lenses/LensColumns.h"
#include "Records/AttemptReport.h"

namespace qx::app {

class DivergingBars;
class LensHeader;
class ThemedLabel;

/// The tries lens: what failed on-chain buys cost, the trades set against the tries before
/// their first buy, and up to four sentences on the tries and the trader's answer to them.
class AttemptsLens : public QWidget {
  Q_OBJECT
 public:
  /// One column per row of the report; every row can be clicked.
  static std::vector<LensColumn> columns(const AttemptReport& report);
  /// The sentences whose figures the report holds, in their order.
  static std::vector<std::string> sentences(const AttemptReport& report);

  AttemptsLens(AttemptReport report, ShowFocus show, QWidget* parent = nullptr);
  LensHeader* header() const { return header_; }
  /// None when the report has no rows.
  DivergingBars* chart() const { return chart_; }
  const std::vector<ThemedLabel*>& sentenceLabels() const { return sentences_; }

 private:
  LensHeader* header_;
  DivergingBars* chart_ = nullptr;
  std::vector<ThemedLabel*> sentences_;
};

}  // namespace qx::app
