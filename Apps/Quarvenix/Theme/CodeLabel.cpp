#include "Theme/CodeLabel.h"

#include "Theme/Theme.h"

namespace qx::app {

CodeLabel::CodeLabel(const std::string& text, double size, bool wrap, QWidget* parent)
    : ThemedLabel(qtext(text), size, QFont::Normal, PaletteColor::body, parent) {
  if (wrap) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  }
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setCursor(Qt::IBeamCursor);
  monospace();
  // The theme sets its own face again on every change; this runs after it.
  connect(&Theme::shared(), &Theme::changed, this, [this] { monospace(); });
}

void CodeLabel::monospace() {
  QFont mono = font();
  mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  mono.setStyleHint(QFont::Monospace);
  setFont(mono);
}

}  // namespace qx::app
