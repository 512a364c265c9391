#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Model/Slices.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class ThemedLabel;

/// The token-age lens: the scored trades by how old the token was at the buy, one column per
/// age range with its wins and losses under it, and the token-age habits with their costs.
class TokenAgeLens : public LensView {
  Q_OBJECT
 public:
  static std::vector<LensColumn> columns(const Slices& slices);
  /// The ranges below the one minimum age the habits agree on; none otherwise.
  static std::optional<Marks::DivergingBand> band(const Slices& slices);
  /// "7–3" (wins–losses) under each range, or "no trades".
  static std::vector<std::string> records(const Slices& slices);

  TokenAgeLens(const Slices& slices, const RuleBook& book, ShowFocus show, QWidget* parent = nullptr);
  const std::vector<ThemedLabel*>& recordLabels() const { return records_; }

 private:
  std::vector<ThemedLabel*> records_;
};

/// One row of labels under a chart's columns, each centred in an equal share of the width.
QWidget* columnCells(const std::vector<std::string>& texts, std::vector<ThemedLabel*>* labels, QWidget* parent = nullptr);

}  // namespace qx::app
