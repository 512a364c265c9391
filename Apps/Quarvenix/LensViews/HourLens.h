#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Model/Slices.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class ShowTrades;
class ThemedLabel;

/// The hour-of-day lens: the scored trades by the local hour they were opened, one column
/// per hour, with the block of hours a trading-hours habit names shaded.
class HourLens : public LensView {
  Q_OBJECT
 public:
  /// "08:00–09:00"; hour 23 reads "23:00–00:00".
  static std::string rangeText(int hour);
  static std::vector<LensColumn> columns(const Slices& slices);
  /// The block of four hours the habit's trading-hours rule names; none for any other habit.
  static std::optional<Marks::DivergingBand> band(const Slices& slices);

  /// The line under the chart: the habit's cost and its rule's trust with the rule's trades,
  /// or the best and the worst hour when no rule of the book answers the habit. The rule's
  /// name heads the line, so that "this rule" names one.
  struct Caption {
    std::string text;
    std::optional<TradeFocus> trades;
    std::optional<std::string> rule = std::nullopt;
    bool operator==(const Caption&) const = default;
  };
  static Caption caption(const Slices& slices, const RuleBook& book);

  HourLens(const Slices& slices, const RuleBook& book, ShowFocus show, QWidget* parent = nullptr);
  ThemedLabel* captionLabel() const { return caption_; }
  /// None when no rule of the book answers the habit.
  ThemedLabel* ruleLabel() const { return rule_; }
  /// None when the caption has no trades to open.
  ShowTrades* showTrades() const { return showTrades_; }

 private:
  ThemedLabel* caption_;
  ThemedLabel* rule_ = nullptr;
  ShowTrades* showTrades_ = nullptr;
};

}  // namespace qx::app
