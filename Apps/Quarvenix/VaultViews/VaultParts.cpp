/*
 * Builds two small widget helpers: a label font that is set again after theme changes, and a box
 * layout with equal margins.
 */
#include "VaultViews/VaultParts.h"

#include <QVBoxLayout>

#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app::VaultParts {

void keepMonospaced(ThemedLabel* label) {
  const auto apply = [label] {
    QFont mono = label->font();
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    label->setFont(mono);
  };
  apply();
  // With the label as context, Qt drops this connection when the label is destroyed.
  QObject::connect(&Theme::shared(), &Theme::changed, label, apply);
}

QVBoxLayout* column(QWidget* widget, double spacing, double margin) {
  auto* layout = new QVBoxLayout(widget);
  const int inset = static_cast<int>(margin);
  layout->setContentsMargins(inset, inset, inset, inset);
  layout->setSpacing(static_cast<int>(spacing));
  return layout;
}

}  // namespace qx::app::VaultParts
