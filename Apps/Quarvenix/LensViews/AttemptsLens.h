#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Records/AttemptReport.h"

namespace qx::app {

class ThemedLabel;

/// The tries lens: what failed on-chain buys cost, the trades set against the tries before
/// their first buy, and up to four sentences on the tries and the trader's answer to them.
class AttemptsLens : public LensView {
  Q_OBJECT
 public:
  /// One column per row of the report; every row can be clicked.
  static std::vector<LensColumn> columns(const AttemptReport& report);
  /// The sentences whose figures the report holds, in their order.
  static std::vector<std::string> sentences(const AttemptReport& report);

  AttemptsLens(AttemptReport report, ShowFocus show, QWidget* parent = nullptr);
  const std::vector<ThemedLabel*>& sentenceLabels() const { return sentences_; }

 private:
  std::vector<ThemedLabel*> sentences_;
};

}  // namespace qx::app
