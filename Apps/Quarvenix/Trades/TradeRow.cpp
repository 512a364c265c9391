/*
 * Lays out, paints and describes one row of the trades list and the heading above a day's rows.
 * The caller's TradeColumns says which columns show; spread() shares the width among them and
 * layout() turns that into boxes. paint() and toolTip() both ask layout() for those boxes, so
 * pointer hits match the drawing when both get the same trade, columns and context. A box left
 * empty marks a part that isn't shown. The day heading takes its gap from the rows' spread(),
 * which ties its figures to their columns.
 */
#include "Trades/TradeRow.h"

#include <QFontMetricsF>
#include <QPainter>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/NetworkMark.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

namespace W = TradeWidths;

// ---- Dates --------------------------------------------------------------------------------

std::string lowered(const std::string& text, std::string_view locale) {
  const std::string localeID = locale.empty() ? Fmt::currentLocale() : std::string(locale);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  unicode.toLower(icu::Locale(localeID.c_str()));
  std::string utf8;
  unicode.toUTF8String(utf8);
  return utf8;
}

// ---- Fonts and drawing --------------------------------------------------------------------

QFont rowFont() { return Theme::ui(13); }
// A text has to be measured and painted with the same one of these functions; with a font changed
// at only one of the two places, the text is cut or leaves a hole in its column.
QFont strongFont() { return Theme::ui(13, QFont::DemiBold); }
QFont returnFont() { return Theme::ui(11.5); }
QFont smallFont() { return Theme::ui(12); }
QFont pinFont() { return Theme::ui(10.5, QFont::DemiBold); }
QFont chipFont() { return Theme::ui(11, QFont::DemiBold); }
// The change's symbol and word, as the outcome label draws them.
QFont outcomeSymbolFont() { return Theme::ui(11, QFont::Medium); }
QFont outcomeWordFont() { return Theme::ui(12); }
QFont headingFont() { return Theme::ui(12); }
QFont headingStrongFont() { return Theme::ui(12, QFont::DemiBold); }

// The gap between columns isn't zoomed. TradeColumns::fitting() reckons with the same gap as
// literal 16s, and as 48 for three of them, so a new value here has to go there too.
constexpr double kColumnGap = 16;
constexpr double kTokenGap = 7;
constexpr double kResultGap = 6;
constexpr double kReplayGap = 6;
constexpr double kTagGap = 4;
constexpr double kOutcomeGap = 4;
constexpr double kTitleGap = 5;
constexpr double kNetworkSize = 15;

double advance(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }
double advance(const QFont& font, const std::string& text) { return advance(font, qtext(text)); }

QString pinGlyph() { return symbolGlyph("pin.fill").value_or(QString()); }
QString transferGlyph() { return symbolGlyph("arrow.left.arrow.right").value_or(QString()); }
QString tagGlyph() { return symbolGlyph("tag").value_or(QString()); }

// One line of text in `box`, cut with an ellipsis when it is wider, vertically centred.
void drawLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, PaletteColor color,
              Qt::Alignment align, double opacity = 1) {
  if (box.width() <= 0 || text.isEmpty()) return;
  painter.setFont(font);
  painter.setPen(Theme::color(color, opacity));
  // Shortened through the one helper, so that the render harness hears of every cut: a row's
  // texts are names and figures, none of whose letters may go unseen.
  const QString shown = TextFit::elided(font, text, Qt::ElideRight, box.width(), "TradeRow text");
  painter.drawText(box, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// A short text that may take two lines when one is too narrow (the not-counted text in the
// narrow replay column), trailing and vertically centred; cut with an ellipsis beyond that.
void drawWrapped(QPainter& painter, const QRectF& box, const QString& text, const QFont& font, PaletteColor color) {
  if (box.width() <= 0 || text.isEmpty()) return;
  const QFontMetricsF metrics(font);
  // Three tries in order: one line as it is, then word-wrapped if that stays inside the box, then
  // one line with an ellipsis. The half point of slack keeps a rounding difference from forcing a
  // wrap. The wrapped width is tested too, because word wrap doesn't split a single word that is
  // longer than the box.
  if (metrics.horizontalAdvance(text) <= box.width() + 0.5) {
    drawLine(painter, box, text, font, color, Qt::AlignRight);
    return;
  }
  painter.setFont(font);
  painter.setPen(Theme::color(color));
  const QRectF needed = metrics.boundingRect(box, Qt::AlignRight | Qt::TextWordWrap, text);
  if (needed.height() <= box.height() + 0.5 && needed.width() <= box.width() + 0.5) {
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, text);
    return;
  }
  drawLine(painter, box, text, font, color, Qt::AlignRight);
}

// One line of text ending at `right` (or starting at `left`) on a shared baseline.
void drawOnBaseline(QPainter& painter, const QRectF& box, double baseline, const QString& text, const QFont& font,
                    PaletteColor color, bool trailing, double opacity = 1) {
  if (box.width() <= 0 || text.isEmpty()) return;
  painter.setFont(font);
  painter.setPen(Theme::color(color, opacity));
  const QFontMetricsF metrics(font);
  const QString shown = TextFit::elided(font, text, Qt::ElideRight, box.width(), "TradeRow text");
  const double width = metrics.horizontalAdvance(shown);
  painter.drawText(QPointF(trailing ? box.right() - width : box.left(), baseline), shown);
}

// The baseline that centres a line of `font` on `box`.
double centredBaseline(const QRectF& box, const QFont& font) {
  // A line reaches from its ascent above the baseline to its descent below it, so the baseline
  // lies half their difference under the middle. With centre 17, ascent 12 and descent 4 it is 21,
  // and the line spans 9 to 25.
  const QFontMetricsF metrics(font);
  return box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
}

QRectF columnAt(double x, double width, const QRectF& content) { return {x, content.top(), width, content.height()}; }

QRectF centred(double x, double width, double height, const QRectF& band) {
  return {x, band.center().y() - height / 2, width, height};
}

QSizeF networkSize(const Network& network) {
  const std::string letters = NetworkMark::letters(network);
  const NetworkMark::Metrics m = NetworkMark::metrics(letters, kNetworkSize);
  const QFontMetricsF font(Theme::ui(m.fontSize, QFont::DemiBold));
  return {std::max(kNetworkSize, font.horizontalAdvance(qtext(letters))) + 2 * m.padding,
          std::max(kNetworkSize, font.height())};
}

// The same sum that paintOutcome() walks through: symbol, gap, word. A change to one needs the
// same change to the other, or the word is cut.
double outcomeWidth(Replay::Change change) {
  return advance(outcomeSymbolFont(), OutcomeLabel::glyph(change)) + kOutcomeGap +
         advance(outcomeWordFont(), OutcomeLabel::word(change));
}

// The change's symbol and word, as the outcome label draws them.
void paintOutcome(QPainter& painter, const QRectF& box, Replay::Change change) {
  const QString symbol = OutcomeLabel::glyph(change);
  const double symbolWidth = std::min(box.width(), advance(outcomeSymbolFont(), symbol));
  drawLine(painter, QRectF(box.left(), box.top(), symbolWidth + 1, box.height()), symbol, outcomeSymbolFont(),
           OutcomeLabel::kSymbolColor, Qt::AlignLeft);
  const double x = box.left() + symbolWidth + kOutcomeGap;
  drawLine(painter, QRectF(x, box.top(), box.right() - x, box.height()), qtext(OutcomeLabel::word(change)),
           outcomeWordFont(), OutcomeLabel::wordColor(change), Qt::AlignLeft);
}

}  // namespace

// ---- Amounts ------------------------------------------------------------------------------

bool isZeroUSD(double amount) { return !std::isfinite(amount) || !HalfCent::away(amount); }

// The zero test comes first and also catches NaN and infinity, so those are muted and the sign is
// read only from a finite amount that doesn't count as zero.
PaletteColor resultColor(double amount) {
  if (isZeroUSD(amount)) return PaletteColor::muted;
  return amount > 0 ? PaletteColor::gain : PaletteColor::loss;
}

// Has no zero case of its own: replayCell() and dayHead() call it after isZeroUSD() has turned
// zero amounts away.
PaletteColor keepColor(double amount) { return amount < 0 ? PaletteColor::loss : PaletteColor::accent; }

RowContext RowContext::of(const RoundTrip& trip, const RuleBook& book, const std::set<std::string>& followed,
                          const TripNote& note) {
  // Collects the name of every broken rule for spoken(), but only the first followed one for the
  // pin, in the order the book gives them. Rules are matched by id and kept by name. Calendar and
  // locale aren't set here and keep their defaults, so a caller that wants others sets them
  // afterwards.
  RowContext context;
  context.tags = note.tags;
  for (const auto& rule : book.broken(trip)) {
    if (!context.followedRule && followed.contains(rule.id())) context.followedRule = rule.name;
    context.broken.push_back(rule.name);
  }
  return context;
}

// ---- Tag chips ----------------------------------------------------------------------------

namespace RowTags {

// The 16 across is the 8 on either side that paint() takes off again before drawing the text.
// Rounding the text width up keeps the box that remains at least as wide as the text.
QSizeF chipSize(const std::string& tag) {
  const QFontMetricsF metrics(chipFont());
  return {std::ceil(metrics.horizontalAdvance(qtext(tag))) + 16, std::ceil(metrics.height()) + 6};
}

std::string moreText(long long more) {
  return L10n("+%lld", {more});  // The number of a trade's tags that are not shown as chips
}

std::string help(const std::vector<std::string>& tags) {
  std::string text;
  for (std::size_t i = 0; i < tags.size(); ++i) text += (i ? ", " : "") + tags[i];
  return text;
}

// The width of the smallest form, the glyph alone. TradeRow::layout() holds this much back from
// the symbol so that the tags can show in some form.
double leastWidth(const std::vector<std::string>& tags) {
  return tags.empty() ? 0 : advance(smallFont(), tagGlyph());
}

// The forms come richest first, because fit() takes the first that fits: three tags give two chips
// and +1, then one chip and +2, then the glyph alone. A single tag skips the two-chip form, which
// would read past the end of the vector. The glyph form carries no count.
std::vector<Fit> layouts(const std::vector<std::string>& tags) {
  if (tags.empty()) return {};
  const auto count = static_cast<long long>(tags.size());
  const auto withChips = [&](int chips) {
    Fit fit{chips, count - chips, 0};
    for (int i = 0; i < chips; ++i) fit.width += (i ? kTagGap : 0) + chipSize(tags[static_cast<std::size_t>(i)]).width();
    if (fit.more > 0) fit.width += kTagGap + advance(smallFont(), moreText(fit.more));
    return fit;
  };
  std::vector<Fit> out;
  if (count >= 2) out.push_back(withChips(2));
  out.push_back(withChips(1));
  out.push_back(Fit{0, 0, leastWidth(tags)});
  return out;
}

// Empty when there are no tags or when even the glyph is too wide. TradeRow::paint() passes back
// the width that layout() took from a Fit, and the search then comes to the same form again.
std::optional<Fit> fit(const std::vector<std::string>& tags, double width) {
  for (const Fit& candidate : layouts(tags))
    if (candidate.width <= width + 0.01) return candidate;
  return std::nullopt;
}

void paint(QPainter& painter, const QRectF& rect, const std::vector<std::string>& tags) {
  const auto chosen = fit(tags, rect.width());
  if (!chosen) return;
  if (chosen->chips == 0) {
    drawLine(painter, rect, tagGlyph(), smallFont(), PaletteColor::muted, Qt::AlignLeft);
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  double x = rect.left();
  for (int i = 0; i < chosen->chips; ++i) {
    const std::string& tag = tags[static_cast<std::size_t>(i)];
    const QSizeF size = chipSize(tag);
    const QRectF chip = centred(x, size.width(), size.height(), rect);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::well));
    painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    drawLine(painter, chip.adjusted(8, 0, -8, 0), qtext(tag), chipFont(), PaletteColor::body, Qt::AlignHCenter);
    x += size.width() + kTagGap;
  }
  if (chosen->more > 0) {
    const QString more = qtext(moreText(chosen->more));
    // The count is never cut: its width is part of the layout's.
    drawLine(painter, QRectF(x, rect.top(), advance(smallFont(), more) + 1, rect.height()), more, smallFont(),
             PaletteColor::muted, Qt::AlignLeft);
  }
  painter.restore();
}

}  // namespace RowTags

// ---- The row ------------------------------------------------------------------------------

namespace TradeRow {

double height() { return zoomed(34); }

// A trade without a closing time falls back on its opening time. The column's width picks the
// format. The exact comparison works because fitting() copies W::closed() unchanged, but it holds
// only at the zoom the columns were fitted for: after a zoom change they must be fitted anew, or
// date and time shrink to the date alone.
std::string closingText(const RoundTrip& trip, const TradeColumns& columns, const Calendar& calendar,
                        std::string_view locale) {
  const Date closed = trip.closedAt.value_or(trip.openedAt);
  if (columns.days) return Fmt::time(closed, calendar, locale);
  if (columns.closed == W::closed()) return Fmt::dayTime(closed, calendar, locale);
  return Fmt::day(closed, calendar, locale);
}

PaletteColor closingColor(const TradeColumns& columns) { return columns.days ? PaletteColor::muted : PaletteColor::body; }

std::string heldText(const RoundTrip& trip, std::string_view locale) {
  if (!trip.closedAt) return Display::hold(std::nullopt, locale);
  return Display::hold(*trip.closedAt - trip.openedAt, locale);
}

std::string sizeText(const RoundTrip& trip, std::string_view locale) { return Display::usd(trip.invested, false, locale); }

std::string resultText(const RoundTrip& trip, std::string_view locale) {
  return Display::usd(trip.realizedPnL(), true, locale);
}

// Present only in the wide result column, told by the same exact comparison of widths as in
// closingText(). layout() and paint() both go by the empty value to leave the return out and give
// the amount the whole column.
std::optional<std::string> returnText(const RoundTrip& trip, const TradeColumns& columns, std::string_view locale) {
  if (columns.result != W::result()) return std::nullopt;
  return Display::pct(trip.returnPct(), true, locale);
}

ReplayCell replayCell(const RoundTrip& trip, const TradeColumns& columns, std::optional<double> keep,
                      Replay::Change change, std::string_view locale) {
  ReplayCell cell;
  // A trade that isn't counted ends here, with keep and change ignored. layout() branches on
  // isScored() as well and gives this text the whole replay column, so the two tests must stay
  // alike.
  if (!trip.isScored()) {
    cell.notCounted = true;
    cell.text = trip.endedByTransfer ? L10n("Sent, not counted")  // A trade that ended by a transfer out
                                     : L10n("Not counted");       // A trade that does not count toward the results
    return cell;
  }
  if (columns.word) cell.change = change;
  // A missing keep and one that counts as zero look the same: both show the absent mark instead of
  // an amount.
  if (keep && !isZeroUSD(*keep)) {
    cell.text = Display::usd(*keep, true, locale);
    cell.color = keepColor(*keep);
    cell.opacity = kKeepOpacity;
  } else {
    cell.text = std::string(Display::kAbsent);
  }
  return cell;
}

std::string followedHelp(const std::string& rule) {
  return L10n("Broke %@ (a rule you follow)", {rule});  // A trade that did not follow an adopted rule
}

std::string transferHelp() { return L10n("Part of this position was transferred in or out rather than traded."); }

const RuleBook::Rule* followedRule(const RuleBook& book, const RoundTrip& trip, const std::set<std::string>& followed) {
  for (const auto& rule : book.broken(trip))
    if (followed.contains(rule.id())) return &rule;
  return nullptr;
}

std::string keepHelp(const RoundTrip& trip, std::optional<double> keep, std::string_view locale) {
  if (!trip.isScored()) return L10n("This trade isn't counted.");
  if (keep && !isZeroUSD(*keep)) {
    // The keep is the difference the rules make, so adding it gives the replayed result: −120 with
    // a keep of +70 becomes −50. With a keep of +120 nothing remains, which is read as the trade
    // not being allowed at all.
    const double replayed = trip.realizedPnL() + *keep;
    if (!isZeroUSD(replayed))
      // The trade's result in the replay
      return L10n("With the rules: %@. This is an estimate.", {Display::usd(replayed, true, locale)});
    return L10n("The rules wouldn't allow this trade. This is an estimate.");
  }
  return L10n("The rules in the replay don't change this trade.");
}

std::string spoken(const RoundTrip& trip, std::optional<double> keep, Replay::Change change, const RowContext& context) {
  std::vector<std::string> phrases;
  phrases.push_back(trip.symbol);
  phrases.push_back(trip.asset.network.name());
  phrases.push_back(Fmt::dayTime(trip.closedAt.value_or(trip.openedAt), context.calendar, context.locale));
  phrases.push_back(Display::usd(trip.realizedPnL(), true, context.locale));
  // The cost is the divisor, so without a cost above 0 the percentage is left out.
  if (trip.costOfSold > 0) phrases.push_back(Display::pct(trip.realizedPnL() / trip.costOfSold, true, context.locale));
  if (trip.isScored() && change != Replay::Change::none)
    // Spoken: what the rules do to a trade
    phrases.push_back(L10n("in the replay: %@", {lowered(OutcomeLabel::word(change), context.locale)}));
  // A missing keep counts as 0 and fails this test, so the dereference below is reached only with
  // a value.
  if (!isZeroUSD(keep.value_or(0)))
    // Spoken: what the rules keep on a trade
    phrases.push_back(L10n("rules keep %@", {Display::usd(*keep, true, context.locale)}));
  if (trip.isScored()) {
    if (!context.broken.empty())
      // Spoken: the rules a trade did not follow
      phrases.push_back(L10n("not followed: %@", {Fmt::conjunction(context.broken, context.locale)}));
  } else {
    phrases.push_back(L10n("not counted"));  // Spoken: the trade does not count toward the results
  }
  std::string text;
  for (std::size_t i = 0; i < phrases.size(); ++i) text += (i ? ", " : "") + phrases[i];
  return text;
}

// Splits the width left by the fixed columns: the token column grows from W::token() to
// W::tokenMost(), and only what remains beyond that widens the gaps after it. Unzoomed, with all
// columns in their wide forms and 1000 points: fixed 548, four gaps 64, room 388, token 260, spare
// 128, so each gap is 16 + 32 = 48.
Spread spread(double contentWidth, const TradeColumns& columns) {
  const double replayWidth = columns.word ? W::replay() : W::amount();
  double fixed = columns.result + replayWidth;
  // Counts the columns after the token, which is also the number of gaps that share the spare
  // width; result and replay are there in every case. The closing time stands before the token, so
  // its gap is part of the fixed sum and stays at kColumnGap.
  int after = 2;
  if (columns.closed > 0) fixed += columns.closed + kColumnGap;
  if (columns.held) {
    fixed += W::held();
    ++after;
  }
  if (columns.size) {
    fixed += W::day();
    ++after;
  }
  // An infinite or NaN width counts as no room. With too little room the token still gets
  // W::token(), and the last columns then reach past the content.
  const double room = std::isfinite(contentWidth) ? contentWidth - fixed - after * kColumnGap : 0;
  const double token = std::max(W::token(), std::min(room, W::tokenMost()));
  const double spare = std::max(0.0, room - token);
  return {token, kColumnGap + spare / after};
}

Layout layout(const QRectF& content, const RoundTrip& trip, const TradeColumns& columns, Replay::Change change,
              const RowContext& context) {
  Layout out;
  // The columns: fixed widths around the token column, which takes what is left up to its
  // widest; the rest spreads the columns after it.
  const double replayWidth = columns.word ? W::replay() : W::amount();
  const Spread shared = spread(content.width(), columns);
  double x = content.left();
  double gap = kColumnGap;
  // Hands out columns from left to right. It reads gap by reference, so the switch to the shared
  // gap has to come after the closing column: that first gap stays at kColumnGap, as spread()
  // counted it.
  const auto next = [&](double width) {
    const QRectF column = columnAt(x, width, content);
    x += width + gap;
    return column;
  };
  if (columns.closed > 0) out.closed = next(columns.closed);
  gap = shared.gap;
  out.token = next(shared.token);
  if (columns.held) out.held = next(W::held());
  if (columns.size) out.size = next(W::day());
  out.result = next(columns.result);
  out.replay = next(replayWidth);

  // The token: the symbol is laid out first, the marks at their sizes, the tags in what is left.
  const QSizeF network = networkSize(trip.asset.network);
  const bool pin = context.followedRule.has_value();
  const bool transfer = trip.basisFromTransfer || trip.endedByTransfer;
  const double pinWidth = pin ? advance(pinFont(), pinGlyph()) : 0;
  const double transferWidth = transfer ? advance(smallFont(), transferGlyph()) : 0;
  // These sums mirror the placing further down, gap for gap, so a new mark must be added in both
  // places.
  double marks = kTokenGap + network.width();
  if (pin) marks += kTokenGap + pinWidth;
  if (transfer) marks += kTokenGap + transferWidth;
  const double tagsLeast = context.tags.empty() ? 0 : kTokenGap + RowTags::leastWidth(context.tags);
  // The symbol gives way first: the marks and the smallest form of the tags are taken off the
  // column before it gets its width. With a token column of 120, marks of 52 and 19 for the tags,
  // a symbol of 70 is cut to 49. When the marks alone fill the column it gets 0.
  const double symbolWidth =
      std::clamp(advance(strongFont(), trip.symbol), 0.0, std::max(0.0, out.token.width() - marks - tagsLeast));
  double at = out.token.left();
  out.symbol = columnAt(at, symbolWidth, out.token);
  at += symbolWidth + kTokenGap;
  out.network = centred(at, network.width(), network.height(), out.token);
  at += network.width();
  if (pin) {
    out.pin = columnAt(at + kTokenGap, pinWidth, out.token);
    at += kTokenGap + pinWidth;
  }
  if (transfer) {
    out.transfer = columnAt(at + kTokenGap, transferWidth, out.token);
    at += kTokenGap + transferWidth;
  }
  if (!context.tags.empty()) {
    // The tags take whatever the symbol and marks leave, so a short symbol makes room for more
    // chips. Without a fit the box stays empty and paint() skips them.
    out.tagFit = RowTags::fit(context.tags, out.token.right() - at - kTokenGap);
    if (out.tagFit) out.tags = columnAt(at + kTokenGap, out.tagFit->width, out.token);
  }

  // The result: the amount, then the return in the wide column, both trailing.
  double amountRight = out.result.right();
  if (const auto ret = returnText(trip, columns, context.locale)) {
    // The least width for the return lets amounts end at the same place from row to row; a longer
    // return pushes only its own row's amount to the left.
    const double width = std::max(zoomed(38), advance(returnFont(), *ret));
    out.ret = columnAt(out.result.right() - width, width, out.result);
    amountRight = out.ret.left() - kResultGap;
  }
  const double amountWidth = std::min(advance(strongFont(), resultText(trip, context.locale)),
                                      std::max(0.0, amountRight - out.result.left()));
  out.amount = columnAt(amountRight - amountWidth, amountWidth, out.result);

  // The replay: the change's label before the kept amount, or the not-counted text alone.
  if (!trip.isScored()) {
    out.kept = out.replay;
  } else {
    // The amount has a set width at the right, and the label sits against it, cut to the room on
    // its left: unzoomed, with W::amount() at 62, that is 164 − 62 − 6 = 96. In the narrow column
    // the amount fills the whole width and the label box stays empty.
    out.kept = columnAt(out.replay.right() - W::amount(), W::amount(), out.replay);
    if (columns.word) {
      const double room = std::max(0.0, out.kept.left() - kReplayGap - out.replay.left());
      const double width = std::min(room, outcomeWidth(change));
      out.label = columnAt(out.kept.left() - kReplayGap - width, width, out.replay);
    }
  }
  return out;
}

void paint(QPainter& painter, const QRect& content, const RoundTrip& trip, const TradeColumns& columns,
           std::optional<double> keep, Replay::Change change, const RowContext& context) {
  const QRectF box(content);
  const Layout at = layout(box, trip, columns, change, context);
  const std::string_view locale = context.locale;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  if (!at.closed.isEmpty())
    drawLine(painter, at.closed, qtext(closingText(trip, columns, context.calendar, locale)), rowFont(),
             closingColor(columns), Qt::AlignLeft);

  drawLine(painter, at.symbol, qtext(trip.symbol), strongFont(), PaletteColor::ink, Qt::AlignLeft);
  NetworkMark::paint(painter, at.network, NetworkMark::letters(trip.asset.network), kNetworkSize);
  if (!at.pin.isEmpty()) drawLine(painter, at.pin, pinGlyph(), pinFont(), PaletteColor::accent, Qt::AlignLeft);
  if (!at.transfer.isEmpty())
    drawLine(painter, at.transfer, transferGlyph(), smallFont(), PaletteColor::muted, Qt::AlignLeft);
  if (!at.tags.isEmpty()) RowTags::paint(painter, at.tags, context.tags);

  if (!at.held.isEmpty()) drawLine(painter, at.held, qtext(heldText(trip, locale)), rowFont(), PaletteColor::body, Qt::AlignRight);
  if (!at.size.isEmpty()) drawLine(painter, at.size, qtext(sizeText(trip, locale)), rowFont(), PaletteColor::body, Qt::AlignRight);

  // The amount and the return share the amount's baseline.
  const double baseline = centredBaseline(at.result, strongFont());
  // Centring each text by itself would leave the return, in its smaller font, sitting higher than
  // the amount.
  drawOnBaseline(painter, at.amount, baseline, qtext(resultText(trip, locale)), strongFont(),
                 resultColor(trip.realizedPnL()), true);
  if (const auto ret = returnText(trip, columns, locale))
    drawOnBaseline(painter, at.ret, baseline, qtext(*ret), returnFont(), PaletteColor::muted, true);

  const ReplayCell cell = replayCell(trip, columns, keep, change, locale);
  if (cell.notCounted) {
    drawWrapped(painter, at.kept, qtext(cell.text), smallFont(), cell.color);
  } else {
    // The change is set only when columns.word is, the same condition under which layout() makes
    // the label's box.
    if (cell.change) paintOutcome(painter, at.label, *cell.change);
    drawLine(painter, at.kept, qtext(cell.text), cell.semibold ? strongFont() : rowFont(), cell.color, Qt::AlignRight,
             cell.opacity);
  }
  painter.restore();
}

std::optional<std::string> toolTip(const QPointF& point, const QRect& content, const RoundTrip& trip,
                                   const TradeColumns& columns, std::optional<double> keep, const RowContext& context) {
  // The change only sizes the label's box, which isn't tested below, so Change::none serves for
  // every trade. The replay column is one target, label and amount together.
  const Layout at = layout(QRectF(content), trip, columns, Replay::Change::none, context);
  const auto hits = [&](const QRectF& box) { return !box.isEmpty() && box.contains(point); };
  if (hits(at.pin) && context.followedRule) return followedHelp(*context.followedRule);
  if (hits(at.transfer)) return transferHelp();
  if (hits(at.network)) return trip.asset.network.name();
  if (hits(at.tags)) return RowTags::help(context.tags);
  if (hits(at.replay)) return keepHelp(trip, keep, context.locale);
  return std::nullopt;
}

}  // namespace TradeRow

// ---- The day heading ----------------------------------------------------------------------

namespace DayHeading {

Texts dayHead(Date day, const DayTotals& totals, const TradeColumns& columns, const Calendar& calendar,
              std::string_view locale) {
  Texts texts;
  texts.day = Fmt::weekdayDay(day, calendar, locale);
  // The number of trades that closed on a day, said as such: the film room counts a day's
  // trades by the day they were bought.
  texts.count = Display::inflected("^[%lld trade](inflect: true) closed", {static_cast<long long>(totals.count)});
  // The shorter count is for paint(), when the full one has no room beside the day; spoken() uses
  // the full one.
  texts.bareCount = Display::inflected("^[%lld trade](inflect: true)", {static_cast<long long>(totals.count)});
  texts.result = Display::usd(totals.pnl, true, locale);
  texts.resultColor = resultColor(totals.pnl);
  // For a zero amount keeps stays unset, and then neither paint() nor spoken() mentions it. The
  // narrow column gets the amount without the word.
  if (!isZeroUSD(totals.keeps)) {
    const std::string amount = Display::usd(totals.keeps, true, locale);
    // Under a day's heading: what the rules keep on its trades
    texts.keeps = columns.word ? L10n("keeps %@", {amount}) : amount;
    texts.keepsColor = keepColor(totals.keeps);
  }
  return texts;
}

std::string spoken(const Texts& texts) {
  std::string text = texts.day + ", " + texts.count + ", " + texts.result;
  if (texts.keeps) text += ", " + *texts.keeps;
  return text;
}

double height() { return kTop + std::ceil(QFontMetricsF(headingStrongFont()).height()) + kBottom; }

// Placed from the right edge inwards, since the figures must meet the rows' columns; the title
// takes what is left, at least 0. The match holds only if the inner width equals the width of the
// rows' content, because spread() works the gap out from it.
Layout layout(const QRectF& rect, const TradeColumns& columns) {
  Layout out;
  const QRectF inner = rect.adjusted(kSide, kTop, -kSide, -kBottom);
  const double keepsWidth = columns.word ? W::replay() : W::amount();
  // The same gap as the rows' below it, so the figures stand over their columns.
  const double gap = TradeRow::spread(inner.width(), columns).gap;
  out.keeps = QRectF(inner.right() - keepsWidth, inner.top(), keepsWidth, inner.height());
  out.result = QRectF(out.keeps.left() - gap - columns.result, inner.top(), columns.result, inner.height());
  out.title = QRectF(inner.left(), inner.top(), std::max(0.0, out.result.left() - gap - inner.left()), inner.height());
  out.rule = QRectF(rect.left() + kRuleInset, rect.top() + rect.height() - 1, rect.width() - 2 * kRuleInset, 1);
  return out;
}

void paint(QPainter& painter, const QRect& rect, Date day, const DayTotals& totals, const TradeColumns& columns,
           const Calendar& calendar, std::string_view locale) {
  const Texts texts = dayHead(day, totals, columns, calendar, locale);
  const Layout at = layout(QRectF(rect), columns);
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Every part sits on one baseline: the last line of the text.
  const double baseline = at.title.bottom() - QFontMetricsF(headingStrongFont()).descent();

  const QString dayText = qtext(texts.day);
  const QString dot = QStringLiteral("\u00b7");
  QString count = qtext(texts.count);
  // The day has first claim on the title's width. The dot and the count follow only if the dot
  // fits whole, and the count then gives way in two steps: first to its bare form, then to an
  // ellipsis.
  const double dayWidth = std::min(at.title.width(), advance(headingStrongFont(), dayText));
  drawOnBaseline(painter, QRectF(at.title.left(), at.title.top(), dayWidth, at.title.height()), baseline, dayText,
                 headingStrongFont(), PaletteColor::ink, false);
  double x = at.title.left() + dayWidth + kTitleGap;
  const double dotWidth = advance(headingFont(), dot);
  if (x + dotWidth <= at.title.right()) {
    drawOnBaseline(painter, QRectF(x, at.title.top(), dotWidth + 1, at.title.height()), baseline, dot, headingFont(),
                   PaletteColor::muted, false);
    x += dotWidth + kTitleGap;
    const double room = std::max(0.0, at.title.right() - x);
    if (advance(headingFont(), count) > room) count = qtext(texts.bareCount);
    drawOnBaseline(painter, QRectF(x, at.title.top(), room, at.title.height()), baseline, count, headingFont(),
                   PaletteColor::muted, false);
  }
  drawOnBaseline(painter, at.result, baseline, qtext(texts.result), headingStrongFont(), texts.resultColor, true);
  if (texts.keeps)
    drawOnBaseline(painter, at.keeps, baseline, qtext(*texts.keeps), headingFont(), texts.keepsColor, true, kKeepOpacity);

  painter.fillRect(at.rule, Theme::color(PaletteColor::hairline));
  painter.restore();
}

}  // namespace DayHeading

}  // namespace qx::app
