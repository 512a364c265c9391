#pragma once

#include <string>

#include "Theme/Components.h"

namespace qx::app {

/// A themed label that shows `text` as written (never as markup), on one line or wrapped.
ThemedLabel* plainLabel(const std::string& text, double size, QFont::Weight weight, PaletteColor tint,
                        QWidget* parent, bool wrap = false);

}  // namespace qx::app
