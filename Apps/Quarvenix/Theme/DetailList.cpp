/*
 * Builds a two-column grid once, in the constructor, from the rows it keeps; nothing updates the
 * labels afterwards, so changed facts need a new list.
 */
#include "Theme/DetailList.h"

#include <QGridLayout>

#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {

DetailList::DetailList(std::vector<Row> rows, QWidget* parent) : QWidget(parent), rows_(std::move(rows)) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(7);
  // Spare width goes to the value column alone, where long values wrap.
  grid->setColumnStretch(1, 1);
  int line = 0;
  // Reads the member, since the parameter was moved from above and may now be empty.
  for (const auto& row : rows_) {
    auto* label = new ThemedLabel(qtext(row.label), 12.5, QFont::Normal, PaletteColor::muted, this);
    auto* value = new ThemedLabel(qtext(row.value), 12.5, QFont::Normal, row.tint, this);
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A screen reader reads the row as one item: the label carries the value too.
    label->setAccessibleName(qtext(spoken(row)));
    value->setAccessibleName({});
    if (row.help) {
      label->setToolTip(plainToolTip(*row.help));
      value->setToolTip(plainToolTip(*row.help));
    }
    grid->addWidget(label, line, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(value, line, 1);
    ++line;
  }
}

std::string DetailList::spoken(const Row& row) { return row.label + ", " + row.value; }

}  // namespace qx::app
