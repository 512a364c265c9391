/*
 * Boils a year's summary down to a handful of strings and paints them as one fixed-size picture.
 * The strings are made once, when the widget is built, and that is where dollar amounts, token
 * names and unsuitable tags are left out; painting reads those strings and not the summary.
 * Painting measures each block with its fonts first, divides the height left over into equal gaps,
 * then draws from the top down, with the footer placed from the bottom edge.
 */
#include "Charts/YearCard.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "Charts/PictureText.h"
#include "Charts/ShareMark.h"
#include "Coaching/Coach.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {
namespace year_card {

const std::string kDot = " \u00B7 ";

std::string tradeCount(std::int64_t trades) {
  return Display::inflected("^[%lld trade](inflect: true)", {trades});
}

// Amounts under half a cent stay muted: 0.004 and -0.004 are muted, 0.005 is a gain. The test is
// written as a negation because each comparison with NaN is false, which sends NaN into the muted
// branch.
PaletteColor resultTint(double pnl) {
  if (!(std::fabs(pnl) >= 0.005)) return PaletteColor::muted;  // also not a number
  return pnl > 0 ? PaletteColor::gain : PaletteColor::loss;
}

}  // namespace year_card
}  // namespace

// The order of the pushes is the order on the card. Trades and win rate are added for each year,
// the median hold only when there is one and the result only with `dollars`, which gives between
// two and four figures.
YearCardTexts YearCardTexts::make(const YearInReview& year, bool dollars, bool names, Date now) {
  using namespace year_card;
  YearCardTexts texts;
  const std::string digits = std::to_string(year.year);
  // A finished year is titled by its number alone; a running one also names the day of `now`, so
  // the picture says how far its figures reach.
  texts.title = year.complete ? L10n("Your %@", {digits}) : L10n("Your %@ to %@", {digits, Fmt::day(now)});
  texts.subtitle = L10n("From on-chain trades");
  texts.footer = L10n("Made with Vornacle");

  texts.figures.push_back({std::to_string(year.trades),
                           Display::inflected("trades on ^[%lld day](inflect: true)", {year.days}), PaletteColor::ink});
  // Under a percent on the year card
  texts.figures.push_back({Display::pct(year.winRate), L10n("of profitable trades"), PaletteColor::ink});
  // Under a hold time on the year card
  if (year.medianHold) texts.figures.push_back({Display::hold(year.medianHold), L10n("median hold"), PaletteColor::ink});
  // Under the year's profit or loss on the year card
  if (dollars) texts.figures.push_back({Display::usd(year.pnl, true), L10n("result"), resultTint(year.pnl)});

  // Adds a tile whether or not there is a value: a value is drawn in ink, a missing one is
  // replaced by the fallback and muted. Since no call is skipped there are six tiles in a fixed
  // order, which the painter's grid of two rows of three depends on.
  const auto tile = [&](std::string title, const std::optional<std::string>& value, std::string fallback) {
    texts.tiles.push_back(value ? Tile{std::move(title), *value, false} : Tile{std::move(title), std::move(fallback), true});
  };
  const std::string notEnough = L10n("Not enough trades");
  const std::string noneFound = L10n("None found");

  std::optional<std::string> hour;
  if (year.bestHour) {
    hour = year.bestHour->name + ", " + tradeCount(year.bestHour->trades);
    if (dollars) *hour += kDot + Display::usd(year.bestHour->value, true);
  }
  tile(L10n("Best hour"), hour, notEnough);

  std::optional<std::string> token;
  // Without `names` only the name is replaced; the number of trades still shows.
  if (year.mostTraded) {
    // In place of a token name the trader chose to hide
    token = (names ? year.mostTraded->name : L10n("One token")) + ", " + tradeCount(year.mostTraded->trades);
  }
  tile(L10n("Most traded"), token, notEnough);

  // A tag that could name a wallet never reaches a shared picture.
  std::optional<std::string> tag;
  // A tag that fails the check leaves `tag` empty, so the tile reads the same as for a year
  // without tags. The check applies whatever `dollars` and `names` say.
  if (year.topTag && Coach::tagShareable(year.topTag->name))
    tag = year.topTag->name + ", " + tradeCount(year.topTag->trades);
  tile(L10n("Most used tag"), tag, L10n("No tags"));

  std::optional<std::string> habit;
  // The amount changes sign before it is formatted: a value of -50 is passed on as 50.
  if (year.costliestHabit) {
    habit = year.costliestHabit->name;
    if (dollars) *habit += kDot + Display::usd(-year.costliestHabit->value);
  }
  tile(L10n("Your costliest habit"), habit, noneFound);

  std::optional<std::string> rule;
  if (year.bestRule) {
    rule = year.bestRule->name;
    if (dollars) *rule += kDot + L10n("%@ in the replay", {Display::usd(year.bestRule->value, true)});
  }
  tile(L10n("Best rule"), rule, noneFound);

  std::optional<std::string> kept;
  if (year.longestKept)
    kept = Display::inflected("^[%lld trading day](inflect: true) in a row", {*year.longestKept});
  tile(L10n("All your rules kept"), kept, L10n("No rules followed"));
  return texts;
}

YearCard::YearCard(YearInReview year, bool dollars, bool names, Date now, QWidget* parent)
    : QWidget(parent), texts_(YearCardTexts::make(year, dollars, names, now)) {
  // Inside this class `width` and `height` are its own constants, which hide QWidget's functions
  // of the same names. The layout in paintEvent is worked out from the same two numbers.
  setFixedSize(width, height);
  TextFit::paintsOwnText(this);
}

void YearCard::paintEvent(QPaintEvent*) {
  using namespace year_card;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(rect(), Theme::color(PaletteColor::surface));
  constexpr double inset = 56;
  const double inner = width - 2 * inset;
  const auto text = [&](const QRectF& box, const std::string& value, const QFont& f, PaletteColor colour,
                        int flags = Qt::AlignLeft | Qt::AlignTop) {
    painter.setFont(f);
    painter.setPen(Theme::color(colour));
    TextFit::draw(painter, box, flags | Qt::TextSingleLine, qtext(value), "year card");
  };

  // Header.
  const double mark = zoomed(72);
  ShareMark::paint(painter, QRectF(inset, inset, mark, mark));
  const QFont titleFont = pictureFont(56, QFont::DemiBold, -2);
  const QFont subtitleFont = pictureFont(19, QFont::Normal);
  const double titleHeight = QFontMetricsF(titleFont).height();
  const double subtitleHeight = QFontMetricsF(subtitleFont).height();
  // The header is as tall as the taller of the mark and the two text lines, and the text is
  // centred in it. With a mark of 72 and texts of 60 in all, the text would start 6 points below
  // the inset.
  const double headerHeight = std::max(mark, titleHeight + 4 + subtitleHeight);
  const double textLeft = inset + mark + 22;
  const double textTop = inset + (headerHeight - titleHeight - 4 - subtitleHeight) / 2;
  text(QRectF(textLeft, textTop, inner - mark - 22, titleHeight), texts_.title, titleFont, PaletteColor::ink);
  text(QRectF(textLeft, textTop + titleHeight + 4, inner - mark - 22, subtitleHeight), texts_.subtitle, subtitleFont,
       PaletteColor::muted);

  // Figures, tiles and footer share what is left; the three flexible spaces split it.
  const QFont valueFont = pictureFont(60, QFont::DemiBold, -1.5);
  const QFont captionFont = pictureFont(19, QFont::Normal);
  const double valueHeight = QFontMetricsF(valueFont).height();
  const double figuresHeight = valueHeight + 2 + QFontMetricsF(captionFont).height();
  const QFont tileTitleFont = pictureFont(14, QFont::DemiBold);
  const QFont tileValueFont = pictureFont(23, QFont::Medium);
  const double tileTitleHeight = QFontMetricsF(tileTitleFont).height();
  const double lineHeight = QFontMetricsF(tileValueFont).height();
  // With no zoom, three columns and their two gaps take 3 × 340 + 2 × 28 = 1076 of the 1088 points
  // between the insets.
  const double tileWidth = zoomed(340);
  std::vector<QStringList> lines;
  // A tile's value is a name, most with its figure after it: a third line keeps both whole
  // where two would end the name (and hide the figure) in an ellipsis; the card's flexible
  // spaces give the line its room.
  for (const auto& tile : texts_.tiles)
    lines.push_back(pictureLines(qtext(tile.value), tileValueFont, tileWidth, 3, TextFit::Shortened::name));
  // One height for each row of three tiles. The index i / 3 has to stay below 2, so a seventh tile
  // would need a larger array here and another row below.
  double rowHeights[2] = {0, 0};
  // The tallest tile sets the height of its row, so tiles in a row start level. An empty value
  // still counts as one line.
  for (std::size_t i = 0; i < lines.size(); ++i)
    rowHeights[i / 3] = std::max(rowHeights[i / 3], tileTitleHeight + 6 + lineHeight * std::max<qsizetype>(1, lines[i].size()));
  const double tilesHeight = rowHeights[0] + 30 + rowHeights[1];
  const QFont footerFont = pictureFont(18, QFont::Medium);
  const double footerHeight = QFontMetricsF(footerFont).height();
  // What remains of the height is split into the gaps above the figures, the tiles and the footer.
  // 120 points left give gaps of 40; anything under 84 gives the floor of 28.
  const double free = height - 2 * inset - headerHeight - figuresHeight - tilesHeight - footerHeight;
  const double gap = std::max(28.0, free / 3);

  double y = inset + headerHeight + gap;
  double x = inset;
  for (const auto& figure : texts_.figures) {
    // A column is as wide as the wider of its two texts, plus a point so that rounding does not
    // shorten a text that just fits.
    const double w = std::max(QFontMetricsF(valueFont).horizontalAdvance(qtext(figure.value)),
                              QFontMetricsF(captionFont).horizontalAdvance(qtext(figure.caption))) + 1;
    text(QRectF(x, y, w, valueHeight), figure.value, valueFont, figure.tint);
    text(QRectF(x, y + valueHeight + 2, w, figuresHeight - valueHeight - 2), figure.caption, captionFont,
         PaletteColor::muted);
    x += w + 56;
  }

  y += figuresHeight + gap;
  for (std::size_t i = 0; i < texts_.tiles.size(); ++i) {
    const auto& tile = texts_.tiles[i];
    // Tile 4, for example, falls in column 1 of the second row: with no zoom its left edge is 56 +
    // 1 × (340 + 28) = 424.
    const double left = inset + static_cast<double>(i % 3) * (tileWidth + 28);
    const double top = y + (i < 3 ? 0 : rowHeights[0] + 30);
    text(QRectF(left, top, tileWidth, tileTitleHeight), tile.title, tileTitleFont, PaletteColor::muted);
    painter.setFont(tileValueFont);
    painter.setPen(Theme::color(tile.muted ? PaletteColor::muted : PaletteColor::ink));
    // `lines` was filled in the order of the tiles, so index i matches. The text is already broken
    // into lines, and each is drawn in a box one line high.
    for (qsizetype l = 0; l < lines[i].size(); ++l)
      TextFit::draw(painter, QRectF(left, top + tileTitleHeight + 6 + static_cast<double>(l) * lineHeight, tileWidth, lineHeight),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lines[i][l], "year card tile");
  }

  const double footerTop = height - inset - footerHeight;
  text(QRectF(inset, footerTop, inner, footerHeight), texts_.footer, footerFont, PaletteColor::muted,
       Qt::AlignRight | Qt::AlignTop);
}

}  // namespace qx::app
