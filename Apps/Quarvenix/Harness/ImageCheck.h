#pragma once

#include <QHashFunctions>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <string>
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

// The digest of an image's pixels, as 16 hex digits: in one format for every image, so that it
// follows the pixels and not how the painter happened to store them; row by row, each row's
// padding left out; Qt's hash, started from a fixed value. Qt mixes in a seed of its own for each
// process (unless QT_HASH_SEED sets it) and picks its hash by the processor, so the same pixels
// give the same digest within one run only: compare the digests of one run.
inline std::string digest(const QImage& image) {
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  std::size_t value = 0;
  const auto rowBytes = static_cast<std::size_t>(pixels.width()) * 4;
  for (int y = 0; y < pixels.height(); ++y) value = qHashBits(pixels.constScanLine(y), rowBytes, value);
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace qx::app::imagecheck
