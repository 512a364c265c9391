/*
 * Builds a label with Qt's automatic detection of rich text switched off, so angle brackets in a
 * text show as typed.
 */
#include "Theme/PlainLabel.h"

#include "Theme/Theme.h"

namespace qx::app {

ThemedLabel* plainLabel(const std::string& text, double size, QFont::Weight weight, PaletteColor tint,
                        QWidget* parent, bool wrap) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

}  // namespace qx::app
