#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

#include "Theme/Palette.h"

class QWidget;

namespace qx::app {

/// One card turned into a picture: the PNG file and the same bitmap for previews, whose
/// device pixel ratio of 2 gives it the card's size in points.
struct RenderedCard {
  QByteArray png;
  QImage image;
};

/// The one place a card leaves the screen. A render draws the card at twice its own size in
/// pixels, in the given appearance and at the usual text size whatever the trader set, so a
/// saved picture is the same on every machine.
class CardRenderer {
 public:
  CardRenderer() = delete;

  /// The card drawn at its own size at scale 2, with `size` as the picture's size in points;
  /// none when no bitmap or no PNG results. Main thread only: the text-zoom pause flag is
  /// process-wide and is cleared again on every path (also when it was set before).
  static std::optional<RenderedCard> render(QWidget& card, QSize size, AppearanceName scheme);
};

}  // namespace qx::app
