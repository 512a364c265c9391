#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "RuleBooks/NextRule.h"

class QAbstractButton;

namespace qx::app {

class ThemedLabel;

/// The tinted banner over the rules list that names the one rule to take on next. While the
/// rule followed last still needs time it names the next rule "after your last rule" and
/// offers no Follow button. Clicking its text opens the rule.
class NextRuleBanner : public QWidget {
  Q_OBJECT
 public:
  /// "Next to follow: {name}" when ready, else "Next, after your last rule: {name}".
  static std::string title(const NextRule& next);
  /// The reason line tidied, then "One rule at a time is easier to stick to."
  static std::string help(const NextRule& next);

  NextRuleBanner(const NextRule& next, std::function<void()> open, std::function<void()> follow,
                 QWidget* parent = nullptr);
  ThemedLabel* titleLabel() const { return title_; }
  /// The amount after the title; none for a rule without a dollar figure.
  ThemedLabel* amountLabel() const { return amount_; }
  ThemedLabel* reasonLabel() const { return reason_; }
  QAbstractButton* openButton() const { return open_; }
  /// None while the next rule is not ready.
  QAbstractButton* followButton() const { return follow_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemedLabel* title_{};
  ThemedLabel* amount_{};
  ThemedLabel* reason_{};
  QAbstractButton* open_{};
  QAbstractButton* follow_{};
};

}  // namespace qx::app
