#include "Theme/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace qx::app {

Theme& Theme::shared() {
  static Theme* theme = new Theme;  // lives with the process, like the application object
  return *theme;
}

Theme::Theme() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QPalette platform = QGuiApplication::palette();
    platformDark_ = platform.color(QPalette::Window).lightness() < platform.color(QPalette::WindowText).lightness();
    platformFocus_ = platform.color(QPalette::Highlight);
  }
  TextZoom::shared().observe([this](double) { restyle(); });
}

QColor Theme::color(PaletteColor color, double opacity) {
  if (color == PaletteColor::focusRing) {
    // The platform's own focus colour, as it was before the theme set the palette.
    QColor ring = shared().platformFocus_.isValid() ? shared().platformFocus_ : QColor(0x3B, 0x82, 0xF6);
    ring.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return ring;
  }
  const Rgba value = resolve(color, shared().appearance_).value_or(Rgba{});
  QColor result(value.red, value.green, value.blue);
  result.setAlphaF(static_cast<float>(std::clamp(value.alpha * opacity, 0.0, 1.0)));
  return result;
}

QFont Theme::ui(double size, QFont::Weight weight) {
  QFont font = QApplication::font();
  // 72 points to the inch at Qt's 96 dots: one design point is one device-independent pixel.
  font.setPointSizeF(std::max(1.0, zoomed(size)) * 72.0 / 96.0);
  font.setWeight(weight);
  return font;
}

void Theme::setAppearance(std::optional<AppearanceName> appearance) {
  if (appearance == appearance_) return;
  appearance_ = appearance;
  restyle();
}

void Theme::apply(Appearance setting) {
  switch (setting) {
    case Appearance::light: appearance_ = AppearanceName::light; break;
    case Appearance::dark: appearance_ = AppearanceName::dark; break;
    case Appearance::system: {
      // The platform's palette as it was before the theme replaced it.
      if (!platformDark_) {
        const QPalette platform = QGuiApplication::palette();
        platformDark_ = platform.color(QPalette::Window).lightness() < platform.color(QPalette::WindowText).lightness();
      }
      appearance_ = *platformDark_ ? AppearanceName::dark : AppearanceName::light;
      break;
    }
  }
  restyle();  // also the first time, when the application's palette is still the platform's
}

void Theme::restyle() {
  // Platform controls (text fields, scroll bars, menus) take the same palette.
  QPalette palette;
  palette.setColor(QPalette::Window, color(PaletteColor::ground));
  palette.setColor(QPalette::WindowText, color(PaletteColor::ink));
  palette.setColor(QPalette::Base, color(PaletteColor::surface));
  palette.setColor(QPalette::AlternateBase, color(PaletteColor::well));
  palette.setColor(QPalette::Text, color(PaletteColor::ink));
  palette.setColor(QPalette::PlaceholderText, color(PaletteColor::muted));
  palette.setColor(QPalette::Button, color(PaletteColor::surface));
  palette.setColor(QPalette::ButtonText, color(PaletteColor::ink));
  palette.setColor(QPalette::ToolTipBase, color(PaletteColor::surface));
  palette.setColor(QPalette::ToolTipText, color(PaletteColor::ink));
  palette.setColor(QPalette::Highlight, color(PaletteColor::accent));
  palette.setColor(QPalette::HighlightedText, color(PaletteColor::onAccent));
  palette.setColor(QPalette::Link, color(PaletteColor::accentInk));
  // A colour set for a role holds in every group, so a disabled item drew as an enabled one.
  // Its text fades instead (high contrast keeps it legible in the muted ink), and its etched
  // copy, drawn in the light role one pixel off, is left out: over a dark menu it drew the
  // text doubled and blurred.
  const bool contrast =
      appearance_ == AppearanceName::highContrastLight || appearance_ == AppearanceName::highContrastDark;
  const QColor faded = contrast ? color(PaletteColor::muted, 0.75) : color(PaletteColor::ink, 0.38);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, faded);
  palette.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setPalette(palette);
  emit changed();
}

void fillGround(QWidget* widget, PaletteColor color) {
  widget->setAutoFillBackground(true);
  const auto paint = [widget, color] {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Theme::color(color));
    widget->setPalette(palette);
  };
  paint();
  QObject::connect(&Theme::shared(), &Theme::changed, widget, paint);
}

QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString plainToolTip(std::string_view text) {
  // A tooltip that looks like markup is drawn as rich text; escaped, it reads as written.
  return qtext(text).toHtmlEscaped();
}

bool environmentFlag(const QWidget* widget, const char* name) {
  for (const QWidget* at = widget; at; at = at->parentWidget())
    if (at->property(name).toBool()) return true;
  return false;
}

}  // namespace qx::app
