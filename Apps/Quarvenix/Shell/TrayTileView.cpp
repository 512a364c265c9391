// The tray tile's picture: the mark, the read's bar and the badge.
#include "Shell/TrayTileView.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Theme/Palette.h"
#include "Theme/Theme.h"

namespace qx::app {

std::optional<double> TrayProgress::rounded(std::optional<double> share) {
  if (!share) return std::nullopt;
  // A share that is no number counts as nothing read yet.
  if (!(*share > 0)) return 0.0;
  // Steps of 0.01 let callers compare shares with ==: 0.256 becomes 0.26, and 1.7 is first capped
  // to 1.
  return std::round(std::min(*share, 1.0) * 100) / 100;
}

// Rounded here as in setShare, so share_ is either none or a whole percent from 0 to 1.
TrayTileView::TrayTileView(std::optional<double> share, std::optional<std::string> badge, QWidget* parent)
    : QWidget(parent), share_(TrayProgress::rounded(share)), badge_(std::move(badge)) {}

void TrayTileView::setShare(std::optional<double> share) {
  share_ = TrayProgress::rounded(share);
  update();
}

// Works from the size alone, with the tile's corner at the origin. A 64 by 64 tile gets a track at
// (11.52, 47.36), 40.96 wide and 5.76 high. The share is not capped here; above 1 the fill would
// run past the track.
TrayTileView::Bar TrayTileView::bar(const QSizeF& size, double share) {
  const double w = size.width();
  const double h = size.height();
  // Measured from the foot of the tile: the track sits 17 % above the bottom edge.
  Bar bar;
  bar.track = QRectF(0.18 * w, h - 0.17 * h - 0.09 * h, 0.64 * w, 0.09 * h);
  // The frame's margin is at least 1 pixel and grows on tiles wider than 128: a tile of 256 gets
  // 2.
  const double grow = std::max(1.0, w / 128);
  bar.frame = bar.track.adjusted(-grow, -grow, grow, grow);
  const double inset = 0.18 * bar.track.height();
  const QRectF inner = bar.track.adjusted(inset, inset, -inset, -inset);
  // The fill is never narrower than it is high, which keeps its rounded ends whole. On a square
  // tile, shares below about 0.095 therefore all look like the same dot.
  bar.fill = QRectF(inner.left(), inner.top(), std::max(inner.width() * share, inner.height()), inner.height());
  return bar;
}

void TrayTileView::paint(QPainter& painter, const QRectF& rect, std::optional<double> share,
                         const std::optional<std::string>& badge) {
  // Paired with the restore at the end, so the caller's painter gets its pen, font and hints back.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The application's mark: its window icon when it has one, else its letter on the accent.
  if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
    icon.paint(&painter, rect.toRect());
  } else {
    QPainterPath tile;
    const QRectF inset =
        rect.adjusted(rect.width() * 0.06, rect.height() * 0.06, -rect.width() * 0.06, -rect.height() * 0.06);
    tile.addRoundedRect(inset, inset.width() * 0.22, inset.height() * 0.22);
    painter.fillPath(tile, Theme::color(PaletteColor::accent));
    QFont font = Theme::ui(10, QFont::Bold);
    // The pixel size replaces the size passed to Theme::ui, so the letter scales with the tile.
    font.setPixelSize(static_cast<int>(rect.height() * 0.5));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(inset.adjusted(0, -rect.height() * 0.08, 0, -rect.height() * 0.08), Qt::AlignCenter,
                     QStringLiteral("V"));
  }
  if (share) {
    const Bar b = bar(rect.size(), *share);
    const auto rounded = [&painter](const QRectF& box, const QColor& colour) {
      QPainterPath path;
      path.addRoundedRect(box, box.height() / 2, box.height() / 2);
      painter.fillPath(path, colour);
    };
    // Painted from back to front, each shape covering part of the one before. The translation
    // moves the bar from the origin to where rect lies.
    rounded(b.frame.translated(rect.topLeft()), QColor(0, 0, 0, static_cast<int>(0.45 * 255)));
    rounded(b.track.translated(rect.topLeft()), Qt::white);
    rounded(b.fill.translated(rect.topLeft()), Theme::color(PaletteColor::accent));
  }
  if (badge) {
    // The count in the top right corner, as a red disc.
    const double side = rect.width() * 0.42;
    // QRectF::right() is the true edge, left plus width, so the disc touches the corner exactly:
    // on a 64 tile it is 26.88 wide and starts at 37.12.
    const QRectF disc(rect.right() - side, rect.top(), side, side);
    QPainterPath path;
    path.addEllipse(disc);
    painter.fillPath(path, Theme::color(PaletteColor::loss));
    QFont font = Theme::ui(10, QFont::Bold);
    font.setPixelSize(static_cast<int>(side * 0.55));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, QString::fromStdString(*badge));
  }
  painter.restore();
}

void TrayTileView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()), share_, badge_);
}

}  // namespace qx::app
