/*
 * Builds one row of a card from a plain content struct: a fixed square tile on the left, a column
 * of wrapping texts beside it and an optional widget below them. All widgets are laid out once in
 * the constructor; a later theme change repaints the row and refits the tile to the zoom. The
 * accessible name is put together from the same labels that are drawn, so the spoken row follows
 * the visible one.
 */
#include "Positions/CardRow.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

#include "Positions/VerdictBanner.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr double kCardTileSide = 30;
constexpr double kCardTileRadius = 8;
constexpr double kCardSymbolSize = 13;
constexpr int kCardRowPadding = 11;

/// A wrapped text whose height follows the width it is given, so the row grows line by line.
WrappedText* cardRowText(const QString& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new WrappedText(text, size, weight, tint, parent);
  QSizePolicy policy = label->sizePolicy();
  // sizePolicy() hands back a copy, so the changed policy has to be set again. Without the flag
  // the layout would not ask for a height at the real width, and wrapped lines could be cut.
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
  return label;
}

/// The square symbol tile, which keeps its side whatever the text beside it does.
class CardRowTile : public QWidget {
 public:
  // A symbol name with no glyph gives an empty string, and the tile is then painted as a bare
  // rounded square.
  CardRowTile(const std::string& symbol, PaletteColor tint, PaletteColor fill, QWidget* parent)
      : QWidget(parent), glyph_(symbolGlyph(symbol).value_or(QString())), tint_(tint), fill_(fill) {
    fitZoom();
    setAccessibleName(QString());
    TextFit::paintsOwnText(this);
    // setFixedSize holds plain pixels, so the side is worked out again here; a repaint alone would
    // leave the tile at its old zoom.
    connect(&Theme::shared(), &Theme::changed, this, [this] {
      fitZoom();
      update();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(fill_));
    painter.drawRoundedRect(QRectF(rect()), kCardTileRadius, kCardTileRadius);
    painter.setFont(Theme::ui(kCardSymbolSize, QFont::Medium));
    painter.setPen(Theme::color(tint_));
    TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, glyph_, "CardRow tile", TextFit::Measure::ink);
  }

 private:
  void fitZoom() {
    // Rounds to the nearest whole pixel: a zoomed side of 37.5 gives a tile of 38 by 38.
    const int side = static_cast<int>(std::lround(zoomed(kCardTileSide)));
    setFixedSize(side, side);
  }

  QString glyph_;
  PaletteColor tint_;
  PaletteColor fill_;
};

}  // namespace

CardRow::CardRow(Content content, QWidget* extra, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("cardRow"));
  // Maximum makes the size hint the upper limit in height, so spare room in the card does not
  // stretch the rows.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, kCardRowPadding, 0, kCardRowPadding);
  row->setSpacing(10);
  tile_ = new CardRowTile(content.symbol, content.tint, content.fill, this);
  row->addWidget(tile_, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(1);
  label_ = cardRowText(content.label, 11, QFont::Normal, PaletteColor::muted, this);
  label_->setObjectName(QStringLiteral("cardRowLabel"));
  texts->addWidget(label_);
  main_ = cardRowText(content.main, 13, QFont::DemiBold, PaletteColor::ink, this);
  main_->setObjectName(QStringLiteral("cardRowMain"));
  texts->addWidget(main_);
  QString spoken = label_->text() + QStringLiteral(", ") + main_->text();
  if (content.sub) {
    sub_ = cardRowText(*content.sub, 11.5, QFont::Normal, PaletteColor::muted, this);
    sub_->setObjectName(QStringLiteral("cardRowSub"));
    texts->addWidget(sub_);
    spoken += QStringLiteral(", ") + sub_->text();
  }
  if (extra) {
    // Reparenting hands ownership to the row, so a caller can build the extra widget without a
    // parent.
    extra->setParent(this);
    texts->addWidget(extra);
  }
  // Height the layout gives beyond the texts' own goes below them, never between them.
  texts->addStretch(1);
  row->addLayout(texts, 1);

  setAccessibleName(spoken);
  setToolTip(content.help ? plainToolTip(content.help->toStdString()) : QString());
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

void CardRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRectF(0, 0, width(), 1), Theme::color(PaletteColor::hairline));
}

}  // namespace qx::app
