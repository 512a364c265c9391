#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include <optional>
#include <string_view>

#include "Theme/ButtonMetrics.h"
#include "Theme/Palette.h"
#include "Theme/TextZoom.h"

class QWidget;

namespace qx::app {

/// The palette and text size as the widgets draw them. One instance on the GUI thread; it
/// tells every themed widget to restyle through `changed` when the appearance or the text
/// zoom changes, so open windows follow at once.
class Theme : public QObject {
  Q_OBJECT

 public:
  static Theme& shared();

  /// The palette colour in the current appearance, at `opacity` times its own.
  static QColor color(PaletteColor color, double opacity = 1);
  static QColor color(const Tint& tint) { return color(tint.color, tint.opacity); }
  /// The system font at `zoomed(size)` points of the design (a point here is a device-
  /// independent pixel, as on the screens the sizes were drawn for).
  static QFont ui(double size, QFont::Weight weight = QFont::Normal);

  /// The appearance the palette resolves against; none (an unknown appearance) draws light.
  std::optional<AppearanceName> appearance() const { return appearance_; }
  void setAppearance(std::optional<AppearanceName> appearance);
  /// Applies the setting: light and dark as named; system from the platform's own palette.
  void apply(Appearance setting);

 signals:
  void changed();

 private:
  Theme();
  void restyle();

  std::optional<AppearanceName> appearance_ = AppearanceName::light;
  std::optional<bool> platformDark_;
  QColor platformFocus_;
};

/// Fills `widget`'s background with one palette colour and keeps it filled with that colour's
/// value in whatever appearance follows: a palette set once stays light after a change to dark.
void fillGround(QWidget* widget, PaletteColor color);

/// Outside text (symbols, tags, labels) as a tooltip that shows it as written.
QString plainToolTip(std::string_view text);
QString qtext(std::string_view text);

/// Whether `widget` or a widget above it set the flag (a Qt property, inherited like an
/// environment value): "qxInPanel", "qxFlatPanels".
bool environmentFlag(const QWidget* widget, const char* name);

}  // namespace qx::app
