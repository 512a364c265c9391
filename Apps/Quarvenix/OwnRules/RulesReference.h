#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLabel;

namespace qx::app {

/// The rule language's short syntax card beside the rules editor's text, so that a rule can
/// be written without leaving the editor. Only its list of facts is not fixed text: it comes
/// from the core's fact vocabulary, so the card names exactly the facts rules can read.
class RulesReference : public QWidget {
  Q_OBJECT
 public:
  /// Every fact key in the vocabulary's order, joined by " · ".
  static std::string factsLine();

  explicit RulesReference(QWidget* parent = nullptr);
  /// The example lines, in the card's order; the trader can select and copy them.
  const std::vector<QLabel*>& examples() const { return examples_; }

 private:
  QLabel* code(const std::string& text);
  std::vector<QLabel*> examples_;
};

}  // namespace qx::app
