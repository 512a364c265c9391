#pragma once

#include <QString>
#include <QWidget>

#include "Theme/Palette.h"

namespace qx::app {

class ThemedLabel;

/// The swatch of a legend key: a circle of zoomed 8, or a square of zoomed 7 turned by 45
/// degrees; `diamondWithoutColor` is a circle unless the trader asked for marks beyond colour.
enum class KeyShape { circle, diamond, diamondWithoutColor };

/// A legend key of the charts: its swatch, then its label at size 12 in the muted colour, 5
/// points apart. `label` gets the text widget when the caller changes the text later.
QWidget* legendKey(const QString& text, PaletteColor colour, KeyShape shape, QWidget* parent = nullptr,
                   ThemedLabel** label = nullptr);

}  // namespace qx::app
