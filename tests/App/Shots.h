#pragma once

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdlib>

namespace qx::app::shots {

// Draws a widget as the key window draws it, after its layouts have settled. With QX_UI_SHOTS
// set to a folder, the drawing is also written there as `name`.png, to look at.
inline QImage draw(QWidget& widget, const QString& name) {
  widget.show();
  QApplication::setActiveWindow(&widget);
  QApplication::processEvents();
  widget.adjustSize();
  if (widget.hasHeightForWidth()) widget.resize(widget.width(), widget.heightForWidth(widget.width()));
  QApplication::processEvents();
  const QImage image = widget.grab().toImage();
  if (const char* folder = std::getenv("QX_UI_SHOTS")) {
    QDir().mkpath(QString::fromUtf8(folder));
    image.save(QString::fromUtf8(folder) + "/" + name + ".png");
  }
  return image;
}

// How many pixels of `image` (inside `area` when given) have about this colour.
inline int count(const QImage& image, const QColor& colour, QRect area = {}) {
  if (area.isNull()) area = image.rect();
  // grab() draws at the device pixel ratio; the offscreen platform's is 1.
  int found = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) <= 6 && std::abs(pixel.green() - colour.green()) <= 6 &&
          std::abs(pixel.blue() - colour.blue()) <= 6)
        ++found;
    }
  return found;
}

}  // namespace qx::app::shots
