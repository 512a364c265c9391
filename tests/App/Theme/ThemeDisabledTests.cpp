// What a disabled control looks like in the one palette: a menu item that is off must read as
// off, once, in every appearance.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>

#include <map>

#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace theme_disabled_tests {

struct Ink {
  int strength = 0;  // the largest distance of a pixel from the row's ground
  int pixels = 0;    // pixels visibly apart from it
};

int distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

/// The ink of the text drawn inside `rect`, measured against the row's most common colour.
Ink inkOf(const QImage& image, const QRect& rect) {
  std::map<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb ground = 0;
  int most = 0;
  for (const auto& [colour, count] : counts)
    if (count > most) std::tie(ground, most) = std::pair(colour, count);
  Ink ink;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const int apart = distance(image.pixel(x, y), ground);
      ink.strength = std::max(ink.strength, apart);
      if (apart > 60) ++ink.pixels;
    }
  return ink;
}

TEST(ThemeDisabled, AnItemThatIsOffIsFadedAndDrawnOnceInEveryAppearance) {
  for (const AppearanceName appearance : {AppearanceName::light, AppearanceName::dark, AppearanceName::highContrastLight,
                                          AppearanceName::highContrastDark}) {
    Theme::shared().setAppearance(appearance);
    const QPalette palette = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      EXPECT_NE(palette.color(QPalette::Disabled, role), palette.color(QPalette::Active, role))
          << static_cast<int>(appearance) << " role " << role;

    QMenu menu;
    QAction* on = menu.addAction(QStringLiteral("Export Trades…"));
    QAction* off = menu.addAction(QStringLiteral("Export Trades…"));
    off->setEnabled(false);
    menu.adjustSize();
    const QImage image = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = image.devicePixelRatio();
    const auto rectOf = [&](QAction* action) {
      const QRect r = menu.actionGeometry(action);
      return QRect(r.topLeft() * scale, r.size() * scale).intersected(image.rect());
    };
    const Ink enabled = inkOf(image, rectOf(on));
    const Ink disabled = inkOf(image, rectOf(off));
    ASSERT_GT(enabled.pixels, 20) << static_cast<int>(appearance);
    EXPECT_LT(disabled.strength, enabled.strength * 8 / 10)
        << static_cast<int>(appearance) << ": the item that is off is drawn as strong as the one that is on";
    // An etched copy one pixel off roughly doubles the text's ink.
    EXPECT_LE(disabled.pixels, enabled.pixels * 12 / 10)
        << static_cast<int>(appearance) << ": the item that is off is drawn twice";
  }
  Theme::shared().setAppearance(AppearanceName::light);
}

}  // namespace theme_disabled_tests
}  // namespace
}  // namespace qx::app
