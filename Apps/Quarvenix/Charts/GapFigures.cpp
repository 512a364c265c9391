/*
 * Draws two results of the same trades, as traded and as replayed with the rules, as a gap bar, a
 * one-line strip and a two-part split bar. The functions in Gap turn amounts and a width into
 * shapes without a painter, and the widgets call them anew for the current size, so no shape is
 * stored. GapBar and GapStrip share paintMarks for the bar itself. In the strip, recompute fills
 * the figures, pieces turns them into a list, variant picks the wording that fits and laidOut
 * places it. Painting and tool tips both go through laidOut, so they agree on positions.
 */
#include "Charts/GapFigures.h"
#include "Foundation/HalfCent.h"
#include "Theme/Marks.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/TradeQuery.h"

namespace qx::app {
namespace {

// Infinities and NaN become 0, so that one bad amount cannot spread through the minima, maxima and
// divisions of the geometry.
double finite(double value) { return std::isfinite(value) ? value : 0; }

// Rounds up so that a fractional height is not cut. The small allowance absorbs floating-point
// noise: 42.0000000001 stays 42 instead of becoming 43.
int whole(double length) { return static_cast<int>(std::ceil(length - 1e-9)); }

QRectF qrect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// A capsule with round ends filling `r`.
void capsule(QPainter& painter, const Rect& r, const QColor& colour) { paintCapsule(painter, qrect(r), colour); }

// A font with monospaced figures: the theme's font already draws its digits at one width.
QFont figureFont(double size, QFont::Weight weight = QFont::Normal) { return Theme::ui(size, weight); }

/// The two ends' amounts: on a big bar (the overview's hero) the trader's own result is a
/// figure to find at a glance beside the rules' headline, not a caption under it.
double amountSize(bool big) { return big ? 20 : 12.5; }

// The marks of a gap bar, back to front, in the bar area's coordinates.
void paintMarks(QPainter& painter, const Gap::BarShape& s) {
  // Paint order matters here: the track lies under the zero mark, the band covers both, and the
  // dots come last.
  capsule(painter, s.track, Theme::color(PaletteColor::well));
  // The zero label is dereferenced on the strength of `zero` alone, so whoever builds the shape
  // must set the two together, as Gap::bar does.
  if (s.zero) {
    painter.fillRect(qrect(*s.zero), Theme::color(PaletteColor::muted, 0.6));
    painter.setFont(Theme::ui(10));
    painter.setPen(Theme::color(PaletteColor::muted));
    const QFontMetricsF metrics(painter.font());
    const QString zero = QStringLiteral("0");
    const QSizeF size(metrics.horizontalAdvance(zero), metrics.height());
    // Centred on its point, but never above the bar's top: the text grows with the zoom while
    // the bar's height does not.
    const double top = std::max(0.0, s.zeroLabel->y - size.height() / 2);
    TextFit::draw(painter, QRectF(s.zeroLabel->x - size.width() / 2, top, size.width() + 1, size.height()),
                  Qt::AlignCenter, zero, "GapBar zero");
  }
  capsule(painter, s.band, Theme::color(PaletteColor::accent, 0.22));

  // The traded dot: the surface with a chart-coloured ring inside its outline.
  const double rt = s.tradedDiameter / 2;
  // The zero label may have left a muted pen on the painter, which would outline the dot.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::surface));
  painter.drawEllipse(QPointF(s.traded.x, s.traded.y), rt, rt);
  painter.setPen(QPen(Theme::color(PaletteColor::chart), s.tradedBorder));
  painter.setBrush(Qt::NoBrush);
  // A pen strokes evenly to both sides of its path, so the radius gives up half the border. With a
  // diameter of 10 and a border of 2 the path runs at 4 and the ink covers 3 to 5, ending at the
  // dot's edge.
  const double ring = rt - s.tradedBorder / 2;
  painter.drawEllipse(QPointF(s.traded.x, s.traded.y), ring, ring);

  // Painted last and one unit wider than the traded dot, so when both amounts are equal only this
  // dot is seen.
  const double rr = s.ruledDiameter / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::accent));
  painter.drawEllipse(QPointF(s.ruled.x, s.ruled.y), rr, rr);
}

}  // namespace

// The shapes

namespace Gap {

// The order of the tests matters: a non-finite amount, or one that HalfCent::away does not report,
// is muted first, so the comparison with zero only has to choose between gain and loss.
PaletteColor signColor(double amount) {
  if (!std::isfinite(amount) || !HalfCent::away(amount)) return PaletteColor::muted;
  return amount > 0 ? PaletteColor::gain : PaletteColor::loss;
}

// Unlike signColor this has no muted outcome: whatever is not reported as below minus takes the
// accent.
PaletteColor keptColor(double kept) { return HalfCent::belowMinus(kept) ? PaletteColor::loss : PaletteColor::accent; }

// Linear from `from` at 0 to `to` at `width`. On a scale of −46 to 66 drawn 224 wide, each unit
// takes 2, so −40 lands at 12, 0 at 92 and 60 at 212. The amount is not clamped, so one outside
// the scale lands outside the bar. The negated test also turns away a NaN span.
double Scale::x(double amount, double width) const {
  const double span = to - from;
  if (!(span > 0) || !std::isfinite(width)) return 0;
  return std::max(0.0, width) * (finite(amount) - from) / span;
}

// Zero is part of the range whatever the amounts, and each end gets 6% padding to keep the dots
// off the edges: −40 and 60 give a pad of 6 and a scale of −46 to 66. The least pad of 0.01 keeps
// the span positive when both amounts are 0, which puts them in the middle.
Scale scale(double traded, double ruled) {
  traded = finite(traded);
  ruled = finite(ruled);
  const double hi = std::max({0.0, traded, ruled});
  const double lo = std::min({0.0, traded, ruled});
  const double pad = std::max(0.01, (hi - lo) * 0.06);
  return {lo - pad, hi + pad};
}

// Everything is placed around the centre line y0 and along one scale. For −40 and 60 on a small
// bar 224 wide, y0 is 17, the zero mark stands at 92 and the band runs from 12 to 212.
BarShape bar(double traded, double ruled, double width, bool big) {
  traded = finite(traded);
  ruled = finite(ruled);
  const double w = drawable(width);
  const Scale s = scale(traded, ruled);
  BarShape out;
  out.height = big ? 30 : 24;
  // The line sits low to leave room for the zero label above it. The space below must hold the
  // larger dot's radius: 7 of 8 on a big bar, 5.5 of 7 on a small one.
  out.y0 = out.height - (big ? 8 : 7);
  const double y0 = out.y0;

  const double track = big ? 3 : 2;
  out.track = {0, y0 - track / 2, w, track};

  // Taken again without the padding, because the padded scale reaches past zero on both sides even
  // when the amounts do not. The mark appears only for amounts of opposite signs; if one is
  // exactly 0, its dot already stands there.
  const double lo = std::min({0.0, traded, ruled});
  const double hi = std::max({0.0, traded, ruled});
  if (lo < 0 && hi > 0) {
    const double zx = s.x(0, w);
    const double tall = big ? 14 : 11;
    out.zero = Rect{zx - 0.6, y0 - tall / 2, 1.2, tall};
    out.zeroLabel = Point{zx, y0 - (big ? 14 : 12)};
  }

  const double xt = s.x(traded, w);
  const double xr = s.x(ruled, w);
  const double bandHeight = big ? 8 : 6;
  // Equal amounts still give a band 2 wide, centred on their shared point.
  const double bandWidth = std::max(2.0, std::abs(xt - xr));
  out.band = {(xt + xr) / 2 - bandWidth / 2, y0 - bandHeight / 2, bandWidth, bandHeight};

  out.traded = {xt, y0};
  out.tradedDiameter = big ? 13 : 10;
  out.tradedBorder = big ? 2.4 : 2;
  out.ruled = {xr, y0};
  out.ruledDiameter = big ? 14 : 11;
  // A tie counts as traded on the left, so the captions keep a settled order when the amounts are
  // equal.
  out.tradedLeft = traded <= ruled;
  return out;
}

// Shares the width in proportion: 30 and 70 over a width of 102 leave 100 after the gap, so the
// first part is 30 wide and the second runs from 32 to 102. With neither amount above zero, both
// parts stay unset.
SplitShape split(double first, double second, double width, double height) {
  first = finite(first);
  second = finite(second);
  const double w = drawable(width);
  const double h = drawable(height);
  // The gap exists only between two parts; a single positive amount fills the whole bar.
  const double spacing = first > 0 && second > 0 ? 2 : 0;
  // The floor keeps the division below defined when the amounts add up to zero or less.
  const double total = std::max(first + second, 0.000001);
  const double room = std::max(0.0, w - spacing);
  // A first part larger than the whole (a negative second amount) is held to the bar.
  const double w1 = std::min(room, std::max(first, 0.0) / total * room);
  // A tiny positive share stays visible: 1 against 999 over a width of 102 would be 0.1 wide and
  // is drawn 2 wide, with the second part starting at 4.
  const double least = first > 0 ? 2 : 0;
  const double firstWidth = std::min(w, std::max(w1, least));

  SplitShape out;
  if (firstWidth > 0) out.first = Rect{0, 0, firstWidth, h};
  // The second part takes what remains instead of its own computed share, so the bar ends flush
  // with its right edge even after the first was widened to its minimum.
  if (second > 0) {
    const double x = firstWidth + spacing;
    const double rest = std::max(0.0, w - x);
    if (rest > 0) out.second = Rect{x, 0, rest, h};
  }
  return out;
}

// Both results come from the same rows, so their difference is due to the rules alone: −40 as
// traded and 60 with the rules give 100 kept.
StripFigures stripFigures(const RuleBook& book, const std::vector<RoundTrip>& rows, const RuleBook::RuleIDs& on) {
  StripFigures out;
  out.traded = listedResult(rows);
  out.ruled = resultWithRules(book, rows, on);
  out.kept = out.ruled - out.traded;
  // A rule counts only if it is both switched on and has `keeps` set. Without one, the strip says
  // that no rules are in the replay instead of showing a gap.
  out.replaying = std::any_of(book.rules.begin(), book.rules.end(),
                              [&](const RuleBook::Rule& rule) { return on.contains(rule.id()) && rule.keeps; });
  return out;
}

// In the second form only the total sits inside the inflected span, so the noun follows the total
// and not the number of rows shown.
std::string countText(std::int64_t rows, std::int64_t all) {
  if (rows == all) return Display::inflected("All ^[%lld trade](inflect: true)", {static_cast<long long>(all)});
  return Display::inflected("%lld of ^[%lld trade](inflect: true)",
                            {static_cast<long long>(rows), static_cast<long long>(all)});
}

// Expects the preferred variant first. With widths 500, 400 and 300, a room of 420 gives index 1;
// a room of 200 fits none and falls back to the last, which the caller then has to clip.
std::size_t fittingVariant(const std::array<double, 3>& widths, double available) {
  for (std::size_t i = 0; i < widths.size(); ++i)
    if (widths[i] <= available) return i;
  return widths.size() - 1;
}

}  // namespace Gap

// GapBar

GapBar::GapBar(double traded, double ruled, std::optional<Labels> labels, bool big, QWidget* parent)
    : QWidget(parent), traded_(traded), ruled_(ruled), labels_(std::move(labels)), big_(big) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QString::fromStdString(spoken(traded_, ruled_)));
  // The caption fonts come from the theme, so a change can alter the height as well as the
  // colours.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

// The accessible name has to be renewed along with the amounts. The size hints depend on labels,
// bar size and fonts but not on the amounts, so a repaint is enough.
void GapBar::setAmounts(double traded, double ruled) {
  traded_ = traded;
  ruled_ = ruled;
  setAccessibleName(QString::fromStdString(spoken(traded_, ruled_)));
  update();
}

Gap::BarShape GapBar::shape() const { return Gap::bar(traded_, ruled_, width(), big_); }

std::string GapBar::spoken(double traded, double ruled) {
  return L10n("As you traded %@. With your rules %@.", {Display::usd(traded, true), Display::usd(ruled, true)});
}

double GapBar::captionsHeight() const {
  if (!labels_) return 0;
  const double caption = QFontMetricsF(Theme::ui(11)).height();
  const double amount = QFontMetricsF(figureFont(amountSize(big_), QFont::DemiBold)).height();
  // These terms mirror the offsets in paintEvent: gap, caption row, 1 between the rows, amount
  // row. Change both together, or the amounts are cut at the bottom.
  return (big_ ? 8 : 6) + std::max(caption, zoomed(7)) + 1 + amount;
}

// The 30 and 24 repeat the heights set in Gap::bar and must follow any change there.
QSize GapBar::sizeHint() const { return {220, whole((big_ ? 30 : 24) + captionsHeight())}; }

QSize GapBar::minimumSizeHint() const { return {24, whole((big_ ? 30 : 24) + captionsHeight())}; }

void GapBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Gap::BarShape s = shape();

  paintMarks(painter, s);

  if (!labels_) return;
  // The captions: the lower amount's end on the left, the higher one's on the right.
  const double top = s.height + (big_ ? 8 : 6);
  const QFont captionFont = Theme::ui(11);
  const QFont amountFont = figureFont(amountSize(big_), QFont::DemiBold);
  const QFontMetricsF captionMetrics(captionFont);
  const QFontMetricsF amountMetrics(amountFont);
  const double marker = zoomed(7);
  const double line = std::max(captionMetrics.height(), marker);
  // The share each end can count on, with 8 left between the two.
  const double half = std::max(0.0, (width() - 8) / 2.0);
  // Each end may take more than half the width while the other end leaves it the room: a
  // short caption or amount on one side lets a longer one on the other show whole.
  const auto room = [&](double mine, double other) {
    // At a width of 210, `free` is 200 and `half` is 101. An end wanting 180 beside one of 40 gets
    // 160; beside one of 190 it gets 101.
    const double free = std::max(0.0, width() - 10.0);
    if (mine + other <= free) return mine;
    return std::max(half, free - std::min(other, half));
  };
  const auto captionOf = [&](bool isTraded) { return qtext(isTraded ? labels_->first : labels_->second); };
  const auto amountOf = [&](bool isTraded) { return qtext(Display::usd(isTraded ? traded_ : ruled_, true)); };

  auto end = [&](bool isTraded, bool leading) {
    const QString caption = captionOf(isTraded);
    const double amount = isTraded ? traded_ : ruled_;
    const QString text = amountOf(isTraded);
    const double captionRoom =
        room(marker + 5 + captionMetrics.horizontalAdvance(caption), marker + 5 + captionMetrics.horizontalAdvance(captionOf(!isTraded)));
    // `room` can grant more than was asked, so the width is held to the text's own. Otherwise the
    // trailing row, which is placed from its width, would start too far left.
    const double captionWidth = std::min(captionMetrics.horizontalAdvance(caption), std::max(0.0, captionRoom - marker - 5));
    const double amountRoom =
        room(amountMetrics.horizontalAdvance(text) + 1, amountMetrics.horizontalAdvance(amountOf(!isTraded)) + 1);
    const double rowWidth = marker + 5 + captionWidth;
    // The trailing end keeps off the edge by the ink a small font's last glyph may leave past
    // its advance, which the widget's edge would cut.
    const double inset = leading ? 0.0 : 2.0;
    const double x = leading ? 0 : width() - rowWidth - inset;
    // The marker: a ring for the traded end, a filled accent dot for the ruled one.
    const QRectF box(x, top + (line - marker) / 2, marker, marker);
    if (isTraded) {
      painter.setPen(QPen(Theme::color(PaletteColor::chart), 1.6));
      painter.setBrush(Qt::NoBrush);
      // Shrunk by half the pen's width, so the ring's outer edge matches that of the filled dot.
      painter.drawEllipse(box.adjusted(0.8, 0.8, -0.8, -0.8));
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(Theme::color(PaletteColor::accent));
      painter.drawEllipse(box);
    }
    painter.setFont(captionFont);
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::drawElided(painter, QRectF(x + marker + 5, top, captionWidth + 1, line), Qt::AlignLeft | Qt::AlignVCenter, caption,
                        "GapBar caption");
    painter.setFont(amountFont);
    painter.setPen(Theme::color(Gap::signColor(amount)));
    const QRectF amountBox(leading ? 0 : width() - amountRoom - inset, top + line + 1, amountRoom, amountMetrics.height());
    TextFit::drawElided(painter, amountBox, (leading ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, text, "GapBar amount");
  };
  // The two calls pass opposite values, so each result is captioned once whichever side it falls
  // on.
  end(s.tradedLeft, true);
  end(!s.tradedLeft, false);
}

// GapStrip

struct GapStrip::Piece {
  // Text keeps its natural width; laidOut stretches the other two to fill the strip.
  enum class Kind { text, bar, spacer };
  Kind kind = Kind::text;
  std::string text;
  QFont font;
  PaletteColor colour = PaletteColor::body;
  // Only pieces with a tip answer a hover in event().
  std::optional<std::string> tip;
  double width = 0;  // natural width; the least for the bar and the spacer
  double x = 0;      // once laid out
};

GapStrip::GapStrip(const Published& published, RulesModel& rulesModel, std::shared_ptr<const RuleBook> book,
                   std::vector<RoundTrip> rows, std::int64_t all, QWidget* parent)
    : QWidget(parent),
      published_(published),
      rulesModel_(rulesModel),
      book_(std::move(book)),
      rows_(std::move(rows)),
      all_(all) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The rules that are on follow the book, the trader's choices and the adopted rules.
  watches_.push_back(published_.book.subscribe([this] { recompute(); }));
  watches_.push_back(rulesModel_.ruleChoices.subscribe([this] { recompute(); }));
  watches_.push_back(rulesModel_.adopted.subscribe([this] { recompute(); }));
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
  recompute();
}

// All three are replaced before the one recompute, so the figures never mix old and new data. The
// book may be null.
void GapStrip::setRows(std::shared_ptr<const RuleBook> book, std::vector<RoundTrip> rows, std::int64_t all) {
  book_ = std::move(book);
  rows_ = std::move(rows);
  all_ = all;
  recompute();
}

// The figures, the accessible name and the size hint all depend on the rows and the rules, so
// every change comes through here. It works on the stored `book_`, which setRows alone replaces
// after construction.
void GapStrip::recompute() {
  figures_ = book_ ? Gap::stripFigures(*book_, rows_, rulesModel_.rulesOn()) : Gap::StripFigures{};
  // Without a book the rows still have a traded result; setting the ruled one equal to it leaves
  // no gap between them.
  if (!book_) {
    figures_.traded = listedResult(rows_);
    figures_.ruled = figures_.traded;
  }
  // Read whole, whatever the strip has room to show: the count, the results, what the rules keep.
  std::string spoken;
  for (const auto& piece : pieces(Gap::kStripVariants[0]))
    if (piece.kind == Piece::Kind::text) spoken += (spoken.empty() ? "" : ", ") + piece.text;
  setAccessibleName(qtext(spoken));
  updateGeometry();
  update();
}

// The order of the calls is the order on the strip. Widths are natural or least ones here, and `x`
// has no meaning until laidOut sets it.
std::vector<GapStrip::Piece> GapStrip::pieces(const Gap::StripVariant& variant) const {
  std::vector<Piece> out;
  auto text = [&](std::string value, QFont font, PaletteColor colour, std::optional<std::string> tip = std::nullopt) {
    Piece piece;
    piece.text = std::move(value);
    piece.font = std::move(font);
    piece.colour = colour;
    piece.tip = std::move(tip);
    // Measured with the font that paintEvent later sets, so layout and drawing agree.
    piece.width = QFontMetricsF(piece.font).horizontalAdvance(qtext(piece.text));
    out.push_back(std::move(piece));
  };
  auto flexible = [&](Piece::Kind kind, double least) {
    Piece piece;
    piece.kind = kind;
    piece.width = least;
    out.push_back(std::move(piece));
  };
  const QFont plain = figureFont(12.5);
  const QFont semibold = figureFont(12.5, QFont::DemiBold);
  if (variant.counted)
    text(Gap::countText(static_cast<std::int64_t>(rows_.size()), all_), plain, PaletteColor::muted);
  text(Display::usd(figures_.traded, true), semibold, Gap::signColor(figures_.traded), L10n("As you traded"));
  if (figures_.replaying) {
    flexible(Piece::Kind::bar, zoomed(50));
    text(Display::usd(figures_.ruled, true), semibold, Gap::signColor(figures_.ruled), L10n("With your rules"));
    flexible(Piece::Kind::spacer, 8);
    // Short for: your rules keep
    text(variant.named ? L10n("Your rules keep") : L10n("Keeps"), semibold, PaletteColor::accentInk);
    text(Display::usd(figures_.kept, true), figureFont(15, QFont::Bold), Gap::keptColor(figures_.kept));
  } else {
    // Both branches add exactly one spacer, which takes up the spare width and pushes what follows
    // to the right edge.
    flexible(Piece::Kind::spacer, 8);
    text(L10n("No rules in the replay"), plain, PaletteColor::muted);
  }
  return out;
}

double GapStrip::naturalWidth(const std::vector<Piece>& list) const {
  double width = 0;
  for (const auto& piece : list) width += piece.width;
  // There is one gap of 14 fewer than there are pieces: seven pieces take 84. The maximum keeps
  // the unsigned subtraction from wrapping round on an empty list.
  return width + 14.0 * static_cast<double>(std::max<std::size_t>(1, list.size()) - 1);
}

Gap::StripVariant GapStrip::variant() const {
  std::array<double, 3> widths{};
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = naturalWidth(pieces(Gap::kStripVariants[i]));
  // The 28 is the margin of 14 on each side, which naturalWidth leaves out.
  return Gap::kStripVariants[Gap::fittingVariant(widths, width() - 28.0)];
}

std::vector<GapStrip::Piece> GapStrip::laidOut() const {
  std::vector<Piece> list = pieces(variant());
  // What is left goes half to the bar (up to its largest width) and the rest to the spacer.
  double extra = std::max(0.0, width() - 28.0 - naturalWidth(list));
  for (auto& piece : list) {
    if (piece.kind != Piece::Kind::bar) continue;
    // If the bar starts at 50 and may reach 220, a spare 300 gives it 150 and leaves 150 for the
    // spacer; a spare 400 gives it only 170 and the spacer 230.
    const double grow = std::min(extra / 2, std::max(0.0, zoomed(220) - piece.width));
    piece.width += grow;
    extra -= grow;
  }
  for (auto& piece : list)
    if (piece.kind == Piece::Kind::spacer) piece.width += extra;
  // The same margin and gap as in the width sums, so with room to spare the last piece ends 14
  // short of the right edge.
  double x = 14;
  for (auto& piece : list) {
    piece.x = x;
    x += piece.width + 14;
  }
  return list;
}

std::vector<std::string> GapStrip::texts() const {
  std::vector<std::string> out;
  for (const auto& piece : pieces(variant()))
    if (piece.kind == Piece::Kind::text) out.push_back(piece.text);
  return out;
}

// Asks for room for the first variant, whatever is shown now. The minimum width of 0 lets a layout
// squeeze the strip, and variant() then shortens the wording.
QSize GapStrip::sizeHint() const {
  return {whole(naturalWidth(pieces(Gap::kStripVariants[0])) + 28), whole(zoomed(42))};
}

QSize GapStrip::minimumSizeHint() const { return {0, whole(zoomed(42))}; }

bool GapStrip::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    for (const auto& piece : laidOut()) {
      // Hit areas are half-open and exclude the gaps between pieces, so a position belongs to one
      // piece at most.
      if (piece.tip && help->pos().x() >= piece.x && help->pos().x() < piece.x + piece.width) {
        QToolTip::showText(help->globalPos(), qtext(*piece.tip), this);
        return true;
      }
    }
    // Takes down a tip left from another piece. Ignoring the event lets Qt offer it to the parent
    // widget, which may have a tip of its own.
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

void GapStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::well));
  painter.drawRoundedRect(QRectF(rect()), 12, 12);

  painter.save();
  // When even the last variant is too wide, the pieces run on past the edge; the clip cuts them at
  // the right margin.
  painter.setClipRect(QRectF(14, 0, std::max(0, width() - 28), height()));
  for (const auto& piece : laidOut()) {
    if (piece.kind == Piece::Kind::spacer) continue;
    if (piece.kind == Piece::Kind::bar) {
      // The small gap bar, without captions, centred on the strip.
      const Gap::BarShape s = Gap::bar(figures_.traded, figures_.ruled, piece.width, false);
      painter.save();
      // The marks use the bar's own coordinates from 0, so the painter is moved to the piece, and
      // restored before the next one.
      painter.translate(piece.x, (height() - s.height) / 2.0);
      paintMarks(painter, s);
      painter.restore();
      continue;
    }
    painter.setFont(piece.font);
    painter.setPen(Theme::color(piece.colour));
    TextFit::draw(painter, QRectF(piece.x, 0, piece.width + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, qtext(piece.text),
                  "GapStrip");
  }
  painter.restore();
}

// SplitBar

SplitBar::SplitBar(double first, double second, PaletteColor firstTint, PaletteColor secondTint, double height,
                   QWidget* parent)
    : QWidget(parent), first_(first), second_(second), firstTint_(firstTint), secondTint_(secondTint), height_(height) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Hidden from assistive technologies: the figures beside it say the same.
  setAccessibleName(QString());
  // The height does not depend on fonts, so a theme change needs only a repaint. The overload
  // picks the update() without arguments.
  connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

Gap::SplitShape SplitBar::shape() const { return Gap::split(first_, second_, width(), height_); }

QSize SplitBar::sizeHint() const { return {120, whole(drawable(height_))}; }

void SplitBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Gap::SplitShape s = shape();
  // The widget's height is rounded up to a whole number, so a bar of 6.5 in a widget of 7 starts
  // at 0.25 to stay centred.
  const double top = (height() - drawable(height_)) / 2.0;
  painter.translate(0, top);
  if (s.first) capsule(painter, *s.first, Theme::color(firstTint_));
  if (s.second) capsule(painter, *s.second, Theme::color(secondTint_));
}

}  // namespace qx::app
