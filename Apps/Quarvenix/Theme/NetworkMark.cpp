/*
 * Draws three small widgets: letters on a tile, a symbol with a word, and a number on a pill. Each
 * one measures its text in sizeHint and draws it in paintEvent with the same font, so a change to
 * one of the two has to be made in the other. Colours and fonts are asked of the theme at each
 * paint and not kept. When the theme changes, the widgets are measured and painted again.
 */
#include "Theme/NetworkMark.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Geometry.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Theme/TextFit.h"

namespace qx::app {
namespace {

// Rounds up so that fractional lengths are not cut off. The 1e-9 taken away first keeps
// floating-point noise from costing a pixel: if drawable returns 18.0000000001 the result is 18,
// and 18.2 gives 19.
int whole(double length) { return static_cast<int>(std::ceil(drawable(length) - 1e-9)); }

// The widget is also the context of the connection, so Qt drops the connection when the widget is
// destroyed and the captured pointer is not used after that.
void followTheme(QWidget* widget) {
  QObject::connect(&Theme::shared(), &Theme::changed, widget, [widget] {
    // Size hints depend on theme fonts, so the layout must ask for them again; a repaint alone
    // would keep the old size.
    widget->updateGeometry();
    widget->update();
  });
}

// Letters are counted as characters, not bytes.
qsizetype characters(std::string_view text) { return qtext(text).toUcs4().size(); }

}  // namespace

// NetworkMark

std::string NetworkMark::letters(const Network& network) {
  // Matched by id, so a shorthand does not depend on the name shown to the trader.
  static const std::pair<std::string_view, std::string_view> shorthands[] = {
      {"hyperliquid", "HL"}, {"arbitrum", "AR"}, {"avalanche", "AV"}, {"bsc", "BNB"}, {"optimism", "OP"},
  };
  for (const auto& [id, shorthand] : shorthands)
    if (network.id() == id) return std::string(shorthand);
  // Split into code points, so a first character that takes two UTF-16 units stays whole.
  const QList<uint> name = qtext(network.name()).toUcs4();
  if (name.isEmpty()) return {};
  const char32_t first = name.front();
  // Upper case can be longer than the character it came from: "ß" becomes "SS", which metrics then
  // counts as several letters.
  return QString::fromUcs4(&first, 1).toUpper().toStdString();
}

// Two or more characters get a smaller font and some padding. If drawable leaves a size of 15 as
// it is, "B" gets font 9 and no padding, "HL" gets font 7.2 and padding 2, and both get a radius
// of 4.05.
NetworkMark::Metrics NetworkMark::metrics(std::string_view letters, double size) {
  size = drawable(size);
  const bool several = characters(letters) >= 2;
  return {size * (several ? 0.48 : 0.6), several ? 2.0 : 0.0, size * 0.27};
}

NetworkMark::NetworkMark(const Network& network, double size, QWidget* parent)
    : QWidget(parent), network_(network), letters_(qtext(letters(network))), size_(drawable(size)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setToolTip(plainToolTip(network_.name()));
  setAccessibleName(qtext(network_.name()));
  followTheme(this);
}

// The tile's size is the floor in both directions. At size 15, letters 18 wide with padding 2 make
// a width of 22, while a letter 7 wide without padding leaves it at 15.
QSize NetworkMark::sizeHint() const {
  const Metrics m = metrics(letters_.toStdString(), size_);
  const QFontMetricsF font(Theme::ui(m.fontSize, QFont::DemiBold));
  // Never narrower than its letters: a long shorthand widens the tile.
  return {whole(std::max(size_, font.horizontalAdvance(letters_)) + 2 * m.padding), whole(std::max(size_, font.height()))};
}

// Changes the painter's pen, brush and font without saving them, so a caller that goes on drawing
// must set or restore its own. Antialiasing is also left to the caller.
void NetworkMark::paint(QPainter& painter, const QRectF& box, std::string_view letters, double size) {
  const Metrics m = metrics(letters, size);
  // Held to half the shorter side: a box 6 high turns a radius of 4.05 into 3.
  const double radius = std::min({m.radius, box.width() / 2, box.height() / 2});
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::well));
  painter.drawRoundedRect(box, radius, radius);
  painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
  painter.setBrush(Qt::NoBrush);
  // The outline runs half a unit inside the box so that its pen, 1 wide, stays within it. Its
  // radius shrinks by the same half to follow the fill's corners, and stops at zero.
  const double inner = std::max(0.0, radius - 0.5);
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
  painter.setFont(Theme::ui(m.fontSize, QFont::DemiBold));
  painter.setPen(Theme::color(PaletteColor::body));
  // The length is passed along because a string_view need not end in a zero byte.
  TextFit::draw(painter, box, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(letters.data(), static_cast<int>(letters.size())),
                "NetworkMark");
}

void NetworkMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter, QRectF(rect()), letters_.toStdString(), size_);
}

// OutcomeLabel

std::string OutcomeLabel::word(Replay::Change change) {
  switch (change) {
    // What the rules do to a trade: they would not open it
    case Replay::Change::notBought: return L10n("Not bought");
    // What the rules do to a trade: they sell it before you did
    case Replay::Change::soldSooner: return L10n("Sold sooner");
    // What the rules do to a trade: without some of its buys
    case Replay::Change::fewerBuys: return L10n("Fewer buys");
    // What the rules do to a trade: a smaller position
    case Replay::Change::smaller: return L10n("Smaller");
    // What the rules do to a trade: nothing
    case Replay::Change::none: return L10n("No change");
  }
  return {};
}

std::string_view OutcomeLabel::symbolName(Replay::Change change) {
  switch (change) {
    case Replay::Change::notBought: return "nosign";
    case Replay::Change::soldSooner: return "timer";
    case Replay::Change::fewerBuys: return "minus.circle";
    case Replay::Change::smaller: return "arrow.down.right.and.arrow.up.left";
    case Replay::Change::none: return "equal";
  }
  return {};
}

// A symbol without a glyph gives an empty string; the label then still shows its word, after the
// gap.
QString OutcomeLabel::glyph(Replay::Change change) { return symbolGlyph(symbolName(change)).value_or(QString()); }

PaletteColor OutcomeLabel::wordColor(Replay::Change change) {
  return change == Replay::Change::none ? PaletteColor::muted : PaletteColor::body;
}

// The word is looked up once and kept, so a theme change measures and paints the same word again.
OutcomeLabel::OutcomeLabel(Replay::Change change, QWidget* parent) : QWidget(parent), change_(change), word_(qtext(word(change))) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(word_);  // the symbol is decoration; the word says it
  followTheme(this);
}

namespace {

// This gap and the two fonts below serve both sizeHint and paintEvent; different values there
// would cut the word short or leave spare room after it.
constexpr double kOutcomeSpacing = 4;
QFont outcomeSymbolFont() { return Theme::ui(11, QFont::Medium); }
QFont outcomeWordFont() { return Theme::ui(12); }

}  // namespace

QSize OutcomeLabel::sizeHint() const {
  const QFontMetricsF symbol(outcomeSymbolFont());
  const QFontMetricsF text(outcomeWordFont());
  // The word's ink may end past its advance (a final letter's overhang at large sizes): the
  // label takes whichever is wider, so no letter runs off its edge.
  const double word = std::max(text.horizontalAdvance(word_), text.tightBoundingRect(word_).right() + 1);
  const double width = symbol.horizontalAdvance(glyph(change_)) + kOutcomeSpacing + word;
  return {whole(width), whole(std::max(symbol.height(), text.height()))};
}

void OutcomeLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  const QString symbol = glyph(change_);
  const double symbolWidth = QFontMetricsF(outcomeSymbolFont()).horizontalAdvance(symbol);
  painter.setFont(outcomeSymbolFont());
  painter.setPen(Theme::color(kSymbolColor));
  // The symbol's box is one unit wider than its advance, but the word's start is reckoned from the
  // advance alone, as in sizeHint.
  TextFit::draw(painter, QRectF(0, 0, symbolWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, symbol, "OutcomeLabel symbol",
                TextFit::Measure::ink);
  painter.setFont(outcomeWordFont());
  painter.setPen(Theme::color(wordColor(change_)));
  const double x = symbolWidth + kOutcomeSpacing;
  TextFit::draw(painter, QRectF(x, 0, box.width() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, word_,
                "OutcomeLabel");
}

// AttentionBadge

QString AttentionBadge::digits(long long count) { return QString::number(count); }

AttentionBadge::AttentionBadge(long long count, QWidget* parent) : QWidget(parent), count_(count) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(digits(count_));
  followTheme(this);
}

void AttentionBadge::setCount(long long count) {
  // An unchanged count costs no layout or repaint, so callers may set it repeatedly.
  if (count == count_) return;
  count_ = count;
  setAccessibleName(digits(count_));
  // Going from 9 to 10 adds a digit, which can widen the size hint.
  updateGeometry();
  update();
}

namespace {
QFont badgeFont() { return Theme::ui(11, QFont::Bold); }
}  // namespace

QSize AttentionBadge::sizeHint() const {
  const QFontMetricsF font(badgeFont());
  // Where zoomed(18) is 18, digits 6 wide fit the least width, while digits 14 wide make 26 with
  // the 12 around them.
  return {whole(std::max(zoomed(18), font.horizontalAdvance(digits(count_)) + 12)), whole(std::max(zoomed(18), font.height()))};
}

void AttentionBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::loss));
  // A radius of half the height gives round ends, and a circle when width and height are equal.
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  // DejaVu Sans draws every digit at one width, so the badge keeps its size as counts change.
  painter.setFont(badgeFont());
  painter.setPen(Theme::color(PaletteColor::surface));
  TextFit::draw(painter, box, Qt::AlignCenter | Qt::TextSingleLine, digits(count_), "AttentionBadge");
}

}  // namespace qx::app
