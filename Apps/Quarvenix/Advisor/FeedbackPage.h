#pragma once

#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Coaching/SavedCoaching.h"
#include "Records/Review.h"

namespace qx::app {

class ThemedLabel;

/// What the feedback page shows, worked out without drawing anything.
namespace FeedbackRules {

/// The answer covered another number of closed trades than the report now shown.
bool outOfDate(const SavedCoaching& saved, const Review& review);
/// A leak's cost as a loss whatever its stored sign ("−$120"); none without a cost.
std::optional<std::string> cost(const Coaching::Leak& leak);
/// The number of the rule at `index` (from 0): "01" … "99", "100".
std::string ruleNumber(std::size_t index);
/// "<by> · <date and time> · <n> closed trades".
std::string meta(const SavedCoaching& saved);

}  // namespace FeedbackRules

/// One saved advisor answer as a reading page: headline and meta line, summary, the habits
/// that cost money, the good habits, the numbered rules, the 30-day experiment and the
/// disclaimer. It only displays.
class FeedbackPage : public QWidget {
  Q_OBJECT
 public:
  FeedbackPage(const SavedCoaching& saved, const Review& review, QWidget* parent = nullptr);

  const SavedCoaching& saved() const { return saved_; }
  ThemedLabel* headline() const { return headline_; }
  ThemedLabel* meta() const { return meta_; }
  /// The "· out of date" mark; none when the answer is current.
  ThemedLabel* outOfDateMark() const { return outOfDate_; }
  /// The section titles shown, in order.
  std::vector<std::string> sections() const { return sections_; }
  /// The trailing amounts of the leak rows, in order ("" for a row without one).
  std::vector<std::string> costs() const { return costs_; }
  /// The rule numbers, in order.
  std::vector<std::string> numbers() const { return numbers_; }
  /// The labels whose text can be selected (summary, experiment, row bodies).
  std::vector<ThemedLabel*> selectable() const { return selectable_; }

 private:
  SavedCoaching saved_;
  ThemedLabel* headline_ = nullptr;
  ThemedLabel* meta_ = nullptr;
  ThemedLabel* outOfDate_ = nullptr;
  std::vector<std::string> sections_;
  std::vector<std::string> costs_;
  std::vector<std::string> numbers_;
  std::vector<ThemedLabel*> selectable_;
};

}  // namespace qx::app
