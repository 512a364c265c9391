#pragma once

#include <QImage>

#include <cstring>
#include <vector>

namespace qx::app::imagecheck {

// Whether an image shows nothing: missing, empty, or every pixel one colour (a view that drew
// only its ground, or not at all).
inline bool blank(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return true;
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  // Every row against a row of the first pixel's colour, a row at a time.
  const std::vector<QRgb> plain(static_cast<std::size_t>(pixels.width()), pixels.pixel(0, 0));
  const std::size_t rowBytes = plain.size() * sizeof(QRgb);
  for (int y = 0; y < pixels.height(); ++y)
    if (std::memcmp(pixels.constScanLine(y), plain.data(), rowBytes) != 0) return false;
  return true;
}

}  // namespace qx::app::imagecheck
