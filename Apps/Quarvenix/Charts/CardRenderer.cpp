#include "Charts/CardRenderer.h"

#include <QBuffer>
#include <QPainter>
#include <QWidget>

#include "Theme/Theme.h"

namespace qx::app {

namespace {
namespace card_renderer {

/// Holds the text zoom paused and the palette on the card's appearance for one render, and
/// lets both go however the render ends: a flag left set would shrink every view of the
/// application to the usual size.
class RenderScope {
 public:
  explicit RenderScope(AppearanceName scheme) : before_(Theme::shared().appearance()) {
    TextZoom::shared().setPaused(true);
    if (before_ != scheme) Theme::shared().setAppearance(scheme);
  }
  ~RenderScope() {
    if (Theme::shared().appearance() != before_) Theme::shared().setAppearance(before_);
    TextZoom::shared().setPaused(false);
  }
  RenderScope(const RenderScope&) = delete;
  RenderScope& operator=(const RenderScope&) = delete;

 private:
  std::optional<AppearanceName> before_;
};

}  // namespace card_renderer
}  // namespace

std::optional<RenderedCard> CardRenderer::render(QWidget& card, QSize size, AppearanceName scheme) {
  const card_renderer::RenderScope scope(scheme);
  card.ensurePolished();
  // The card decides its own frame; `size` only names the picture's size in points.
  const QSize frame = card.size().isEmpty() ? card.sizeHint() : card.size();
  if (frame.isEmpty()) return std::nullopt;
  card.resize(frame);
  constexpr qreal scale = 2.0;
  QImage bitmap(frame * scale, QImage::Format_ARGB32_Premultiplied);
  if (bitmap.isNull()) return std::nullopt;
  bitmap.setDevicePixelRatio(scale);
  bitmap.fill(Qt::transparent);
  {
    QPainter painter(&bitmap);
    card.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!bitmap.save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
  // The preview image reports the requested size in points, as the picture's stated size.
  if (!size.isEmpty()) bitmap.setDevicePixelRatio(static_cast<qreal>(bitmap.width()) / size.width());
  return RenderedCard{png, bitmap};
}

}  // namespace qx::app
