#pragma once

#include <QImage>

namespace qx::app::imagecheck {

// Whether an image shows nothing: missing, empty, or every pixel one colour (a view that drew
// only its ground, or not at all).
inline bool blank(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return true;
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb first = pixels.pixel(0, 0);
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x)
      if (line[x] != first) return false;
  }
  return true;
}

}  // namespace qx::app::imagecheck
