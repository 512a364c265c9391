/*
 * Lays out the rule language's syntax card as one column of headings, each followed by an example
 * block. Headings and prose go through `L10n`, while the examples are passed as plain literals
 * because they are rule syntax. Every block comes from `code()`, which also records it for
 * `examples()`.
 */
#include "OwnRules/RulesReference.h"

#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Records/Fact.h"
#include "Theme/CodeLabel.h"
#include "Theme/Components.h"
#include "Theme/PlainLabel.h"
#include "Theme/Theme.h"

namespace qx::app {

// The separator goes in only when something already stands in the line, so there is none at either
// end and an empty vocabulary gives an empty string.
std::string RulesReference::factsLine() {
  std::string line;
  for (const std::string& key : Fact::known()) {
    if (!line.empty()) line += " \u00B7 ";
    line += key;
  }
  return line;
}

// The label starts without a parent, so the caller must add it to the column, which then owns it.
// The order of the calls becomes the order of `examples_`.
QLabel* RulesReference::code(const std::string& text) {
  auto* label = new CodeLabel(text, 11.5, true);
  examples_.push_back(label);
  return label;
}

RulesReference::RulesReference(QWidget* parent) : QWidget(parent) {
  setObjectName("rulesReference");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  outer->addWidget(new Card(content, 12, 16));
  // The extra space above a heading sets it closer to its own example than to the block before it.
  const auto label = [column](const std::string& text) {
    column->addSpacing(2);
    column->addWidget(plainLabel(text, 11.5, QFont::DemiBold, PaletteColor::muted, nullptr, true));
  };

  column->addWidget(plainLabel(L10n("How to write a rule"), 13, QFont::DemiBold, PaletteColor::ink, nullptr, true));
  column->addWidget(code("rule NAME on NETWORK\n  when buy and CONDITIONS\n  then ACTION"));
  column->addWidget(plainLabel(L10n("You can omit \"on NETWORK\" and \"and CONDITIONS\". Combine conditions with and, "
                                       "or, not, and parentheses. Lines starting with # are comments."), 12, QFont::Normal, PaletteColor::muted, nullptr, true));
  label(L10n("Actions"));
  column->addWidget(code("skip \u00B7 stop \u00B7 size max $200 \u00B7 size max x0.5\n"
                         "sell after 45m \u00B7 sell at -15% \u00B7 sell at +40%\n"
                         "trail 20% after +40%"));
  label(L10n("Values"));
  column->addWidget(code("30m 6h 3d \u00B7 30% \u00B7 $200 $50k \u00B7 3 \u00B7 monday \u00B7 expansion risk_off pvp_chop"));
  label(L10n("Facts"));
  // Taken from the vocabulary at construction, so a fact added there appears here without an edit.
  column->addWidget(code(factsLine()));
  label(L10n("Money you add"));
  column->addWidget(code("when deposit and since.stop < 72h\n  then block"));
}

}  // namespace qx::app
