/*
 * Restyles a QMessageBox in the theme's colours and fonts, and gives it a wider text column. The
 * work is split by how often it may run: dress adds the spacer row and the theme connection once,
 * while restyle sets only palettes, fonts, the icon and button sizes, so it can run again on each
 * Theme::changed. Call dress once per box, after its texts and buttons are set, since restyle
 * handles only the labels and buttons it finds at that moment.
 */
#include "Theme/AlertLook.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>

#include <cmath>

#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app::AlertLook {
namespace {

/// The tone's mark: its symbol on a soft rounded tile, drawn at the screen's pixel ratio.
QPixmap mark(Tone tone, double ratio) {
  // Rounded up so the tile has a whole number of points before the pixel ratio is applied. A side
  // of 36 at a ratio of 2 gives a pixmap of 72 by 72 pixels.
  const double side = std::ceil(zoomed(36));
  QPixmap pixmap(static_cast<int>(side * ratio), static_cast<int>(side * ratio));
  // Must come before the painter is opened: from here on the drawing uses points, so the same side
  // fills the tile at any ratio.
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const bool warning = tone == Tone::warning;
  painter.setBrush(Theme::color(warning ? PaletteColor::lossSoft : PaletteColor::accentSoft));
  painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.27, side * 0.27);
  painter.setFont(Theme::ui(17, QFont::DemiBold));
  painter.setPen(Theme::color(warning ? PaletteColor::lossInk : PaletteColor::accentInk));
  // A symbol without a glyph falls back to a plain exclamation mark, for either tone, so the tile
  // is not left empty.
  const auto glyph = symbolGlyph(warning ? "exclamationmark.triangle" : "info.circle");
  painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, glyph.value_or(QStringLiteral("!")));
  return pixmap;
}

// Reads each colour and font from Theme anew and overwrites what was set before, which is what
// makes repeated runs harmless. Nothing may be added to the layout here, or it would pile up with
// each theme change.
void restyle(QMessageBox* box, Tone tone) {
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
  palette.setColor(QPalette::WindowText, Theme::color(PaletteColor::ink));
  palette.setColor(QPalette::Button, Theme::color(PaletteColor::raised));
  palette.setColor(QPalette::ButtonText, Theme::color(PaletteColor::ink));
  palette.setColor(QPalette::Highlight, Theme::color(PaletteColor::accent));
  palette.setColor(QPalette::HighlightedText, Theme::color(PaletteColor::onAccent));
  box->setPalette(palette);
  box->setAutoFillBackground(true);
  box->setIconPixmap(mark(tone, box->devicePixelRatioF()));
  // Qt's own object names for the two labels inside a message box. A label that is not found is
  // skipped, as the detail is when the box has no informative text.
  if (auto* headline = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    headline->setFont(Theme::ui(14, QFont::DemiBold));
    QPalette ink = headline->palette();
    ink.setColor(QPalette::WindowText, Theme::color(PaletteColor::ink));
    headline->setPalette(ink);
  }
  if (auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    detail->setFont(Theme::ui(12.5));
    detail->setWordWrap(true);
    QPalette body = detail->palette();
    body.setColor(QPalette::WindowText, Theme::color(PaletteColor::body));
    detail->setPalette(body);
  }
  // The buttons at the window's text size, with the room the window's own buttons give a title.
  for (auto* button : box->buttons()) {
    button->setFont(Theme::ui(13));
    // Measured after setFont, so the width belongs to the new font. The 28 is shared by both
    // sides: where zoomed leaves it unchanged, a title 50 points wide gives a minimum width of 78.
    const double title = QFontMetricsF(button->font()).horizontalAdvance(button->text());
    button->setMinimumSize(static_cast<int>(std::ceil(title + zoomed(28))), static_cast<int>(std::ceil(zoomed(28))));
  }
}

}  // namespace

double textWidth() { return std::ceil(zoomed(380)); }

void dress(QMessageBox* box, Tone tone) {
  if (!box) return;
  restyle(box, tone);
  // The toolkit sizes a message box's text to a narrow column; a spacer across the grid's
  // bottom row gives it lines of a normal length.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->setContentsMargins(24, 20, 24, 18);
    // rowCount() is one past the last row, so the spacer opens a new row of no height and spans
    // all columns. The grid takes ownership of the spacer.
    grid->addItem(new QSpacerItem(static_cast<int>(textWidth() + zoomed(60)), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  // The box is also the connection's context, so the connection ends when the box is destroyed and
  // the captured pointer is not used after that.
  QObject::connect(&Theme::shared(), &Theme::changed, box, [box, tone] { restyle(box, tone); });
}

}  // namespace qx::app::AlertLook
