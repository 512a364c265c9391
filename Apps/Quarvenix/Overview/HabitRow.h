#pragma once

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Records/Insight.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Components.h"

namespace qx::app {

class RulesModel;
class ThemedLabel;

namespace HabitRowLook {

/// The rank of the habit at `index` (from 0): "01", "02", …, "10", "100".
std::string rank(std::size_t index);
/// A habit's cost against the page's top cost, held to 0…1; a top below 0.01 counts as 0.01,
/// and a cost that is not a finite number as none.
double fraction(double cost, double top);
/// The width of the cost's fill in a bar of `barWidth`: never less than a 4-point sliver.
double fillWidth(double barWidth, double cost, double top);

/// What the page's width leaves room for: the cost bar's width (none: no bar) and the
/// trades column.
struct Columns {
  std::optional<double> bar{};
  bool trades{};
  bool operator==(const Columns&) const = default;
};
Columns columns(double width);

/// What a habit row derives from its habit and the rule book.
struct Facts {
  /// The first rule made from the habit; none without one.
  std::optional<RuleBook::Rule> rule{};
  /// The rule is graded luck.
  bool luck{};
  /// The habit's cost as a positive figure; 0 without a (finite) figure.
  double cost{};
  /// The rule's trips; 0 without a rule.
  std::int64_t trades{};
  /// A click opens the rule's trades: a rule with at least one trip.
  bool clickable() const { return rule && trades > 0; }
};
Facts facts(const Insight& insight, const RuleBook& book);
/// The help of the trust meter: the grade's name, with a warning for luck.
std::string trustHelp(Trust::Grade grade);

}  // namespace HabitRowLook

/// One costly habit on the habits page: rank, title, the rule's chip, network, trust and what
/// it keeps, a bar of the cost against the costliest habit, the cost, and (while the pointer
/// is over it) a pill that offers the habit's trades. A click opens those trades.
class HabitRow : public HoverButton {
  Q_OBJECT
 public:
  /// `hover` is told the row's id when the pointer enters (true) and leaves (false).
  HabitRow(RulesModel& rulesModel, std::size_t index, const Insight& insight, const RuleBook& book, double top,
           double width, std::function<void(const std::string&, bool)> hover, QWidget* parent = nullptr);
  const std::string& id() const { return id_; }
  const HabitRowLook::Facts& facts() const { return facts_; }
  /// Drawn highlighted, with the trades pill, while the page's hovered id is this row's.
  void setHighlighted(bool highlighted);
  bool highlighted() const { return highlighted_; }
  /// None while the page is too narrow for the trades column.
  QWidget* tradesPill() const { return pill_; }
  /// None while the page is too narrow for the bar.
  QWidget* bar() const { return bar_; }
  ThemedLabel* rankLabel() const { return rank_; }
  ThemedLabel* amountLabel() const { return amount_; }
  void setHovered(bool hovered) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// Up and Down move the keyboard focus to the row above and below, as in a list; Return
  /// and Space open the row.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::string id_;
  /// The keyboard brought the focus here: the row draws the focus ring.
  bool keyFocus_ = false;
  HabitRowLook::Facts facts_;
  std::function<void(const std::string&, bool)> hover_;
  bool highlighted_ = false;
  QWidget* pill_ = nullptr;
  QWidget* bar_ = nullptr;
  ThemedLabel* rank_ = nullptr;
  ThemedLabel* amount_ = nullptr;
};

}  // namespace qx::app
