/*
 * Draws a fixed-size picture of the trader's rules: a header with mark, title and month, the rules
 * in rows and columns, and a footer. The constructor cuts and wraps each rule's text once for its
 * column width. At paint time the measured heights decide between a roomy and a compact variant,
 * and the same measures place everything. Measuring and painting are separate methods that must
 * add up the same gaps and fonts, so a change to one needs the matching change in the other.
 */
#include "OwnRules/RulesShareCard.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Charts/PictureText.h"
#include "Charts/ShareMark.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {
namespace rules_share_card {

// The text's distance from the row's left edge, which leaves room for the accent bar. Both the
// wrapping width and the painted position use it.
constexpr double kRowInset = 20;
constexpr double kColumnGap = 56;
// The smallest gap between list and footer. It counts only when choosing the variant; painting
// pins the footer to the bottom, so the real gap is usually larger.
constexpr double kLeastSpace = 24;
constexpr double kPillSide = 12;
constexpr double kPillTopBottom = 3;

QFont titleFont() { return pictureFont(56, QFont::DemiBold, -2); }
QFont subtitleFont() { return pictureFont(18, QFont::Normal); }
QFont moreFont() { return pictureFont(22, QFont::Normal); }
QFont footerFont() { return pictureFont(18, QFont::Medium); }

double lineHeight(const QFont& f) { return QFontMetricsF(f).height(); }

}  // namespace rules_share_card
}  // namespace

// ---- One rule -------------------------------------------------------------------------------

QFont ShareRuleRow::nameFont() { return pictureFont(28, QFont::DemiBold, -0.6); }
QFont ShareRuleRow::pillFont() { return pictureFont(16, QFont::DemiBold); }
QFont ShareRuleRow::sentenceFont() { return pictureFont(22, QFont::Normal); }
QFont ShareRuleRow::keptFont() { return pictureFont(18, QFont::Normal); }

// Fits the texts to `width`, which is the column's width and not the card's. The pill comes first
// because its size decides what the name may take: with a width of 500 the inner width is 480, and
// a pill text 60 wide uses 60 + 24 + 12 = 96, leaving 384 for the name.
ShareRuleRow::ShareRuleRow(ShareRule rule, double width) : rule_(std::move(rule)), width_(width) {
  using namespace rules_share_card;
  const double inner = width_ - kRowInset;
  double nameRoom = inner;
  if (rule_.network) {
    pill_ = qtext(*rule_.network);
    // The pill is never squeezed; the name gives way.
    nameRoom -= QFontMetricsF(pillFont()).horizontalAdvance(pill_) + 2 * kPillSide + 12;
  }
  // A pill wider than the row would make the room negative, so it stops at zero.
  name_ = TextFit::elided(nameFont(), qtext(rule_.name), Qt::ElideRight, std::max(0.0, nameRoom), "RulesShareCard name");
  // The sentence may run over several lines, each adding to the row's height, while the name and
  // the kept line are cut to one.
  sentence_ = pictureLines(qtext(rule_.sentence), sentenceFont(), inner);
  if (rule_.kept)
    kept_ = TextFit::elided(keptFont(), qtext(Display::prose(*rule_.kept)), Qt::ElideRight, inner, "RulesShareCard kept",
                            TextFit::Shortened::sentence);
}

// The pill's padding can make it taller than the name, so the first line takes the larger of the
// two and `paint` centers both within it.
double ShareRuleRow::nameLineHeight() const {
  using namespace rules_share_card;
  const double name = lineHeight(nameFont());
  return pill_.isEmpty() ? name : std::max(name, lineHeight(pillFont()) + 2 * kPillTopBottom);
}

// Must match the steps `paint` takes down the row, as it gives the accent bar its length and the
// card its row heights. With a name line of 34, two sentence lines of 27 and a kept line of 22 it
// is 34 + 3 + 54 + 3 + 22 = 116. An empty part drops its gap too.
double ShareRuleRow::height() const {
  using namespace rules_share_card;
  double h = nameLineHeight();
  if (!sentence_.isEmpty()) h += 3 + lineHeight(sentenceFont()) * static_cast<double>(sentence_.size());
  if (!kept_.isEmpty()) h += 3 + lineHeight(keptFont());
  return h;
}

void ShareRuleRow::paint(QPainter& painter, QPointF topLeft) const {
  using namespace rules_share_card;
  const double rowHeight = height();
  const double bar = zoomed(4);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::accent));
  painter.drawRoundedRect(QRectF(topLeft.x(), topLeft.y(), bar, rowHeight), 2, 2);

  const double left = topLeft.x() + kRowInset;
  const double inner = width_ - kRowInset;
  double y = topLeft.y();
  const double nameLine = nameLineHeight();
  const double nameHeight = lineHeight(nameFont());
  painter.setFont(nameFont());
  painter.setPen(Theme::color(PaletteColor::ink));
  // Measured from the already shortened name, so the pill follows the visible text and not the end
  // of the room reserved for it.
  const double nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(name_) + 1;
  TextFit::draw(painter, QRectF(left, y + (nameLine - nameHeight) / 2, nameWidth, nameHeight),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name_, "rules card name");
  if (!pill_.isEmpty()) {
    const QFont f = pillFont();
    const double textWidth = QFontMetricsF(f).horizontalAdvance(pill_) + 1;
    // The 12 is the gap the constructor set aside when it shortened the name.
    const QRectF capsule(left + nameWidth + 12, y + (nameLine - lineHeight(f) - 2 * kPillTopBottom) / 2,
                         textWidth + 2 * kPillSide, lineHeight(f) + 2 * kPillTopBottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::well));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setFont(f);
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, capsule.adjusted(kPillSide, kPillTopBottom, -kPillSide, -kPillTopBottom),
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, pill_, "rules card network");
  }
  y += nameLine;

  if (!sentence_.isEmpty()) {
    y += 3;
    const double line = lineHeight(sentenceFont());
    painter.setFont(sentenceFont());
    painter.setPen(Theme::color(PaletteColor::body));
    for (const QString& text : sentence_) {
      TextFit::draw(painter, QRectF(left, y, inner, line), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text,
                    "rules card sentence");
      y += line;
    }
  }
  if (!kept_.isEmpty()) {
    y += 3;
    painter.setFont(keptFont());
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(left, y, inner, lineHeight(keptFont())),
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, kept_, "rules card follow line");
  }
}

// ---- The card -------------------------------------------------------------------------------

RulesShareCard::Settings RulesShareCard::settings(Variant variant) {
  if (variant == Variant::roomy) return {60, 60, 28, 18};
  return {60, 48, 24, 14};
}

RulesShareCard::RulesShareCard(ShareRules rules, Date now, const Calendar& calendar, QWidget* parent)
    : QWidget(parent), rules_(std::move(rules)) {
  setFixedSize(width, height);
  TextFit::paintsOwnText(this);
  // The month the picture was made in: full month name and year
  subtitle_ = qtext(L10n("From on-chain trades · %@", {Fmt::monthYear(now, calendar)}));
  // Rows are built before any variant is chosen, because the choice depends on their wrapped
  // heights.
  const int perRow = columns(rules_.shown.size());
  const double column = columnWidth(perRow);
  // `perRow` must be at least 1 or the loop would not advance. Five rules in two columns give rows
  // of 2, 2 and 1; with no rules `rows_` stays empty.
  for (std::size_t start = 0; start < rules_.shown.size(); start += static_cast<std::size_t>(perRow)) {
    std::vector<ShareRuleRow> row;
    const std::size_t end = std::min(start + static_cast<std::size_t>(perRow), rules_.shown.size());
    for (std::size_t i = start; i < end; ++i) row.emplace_back(rules_.shown[i], column);
    rows_.push_back(std::move(row));
  }
}

// An empty result means nothing was left out, and `paintEvent` then draws no such line.
QString RulesShareCard::moreText() const {
  if (rules_.more <= 0) return {};
  // The number of the trader's rules left off the shared picture
  return qtext(L10n("and %lld more", {rules_.more}));
}

// Whichever is taller, the mark or the two text lines with their gap of 4, sets the height;
// painting centers each of them in it.
double RulesShareCard::headerHeight() const {
  using namespace rules_share_card;
  return std::max(zoomed(76), lineHeight(titleFont()) + 4 + lineHeight(subtitleFont()));
}

// The tallest rule sets the height for its whole row, so neighbours start level in the next one.
double RulesShareCard::rowHeight(std::size_t listRow) const {
  double h = 0;
  for (const auto& rule : rows_[listRow]) h = std::max(h, rule.height());
  return h;
}

// Spacing stands between rows only. Rows of 100, 100 and 80 with a spacing of 18 give 316. In the
// roomy variant a "more" line of 28 adds another 18 + 28, making 362; the compact one shows that
// text in the footer, so it is not counted here.
double RulesShareCard::listHeight(Variant variant) const {
  using namespace rules_share_card;
  const double spacing = settings(variant).rowSpacing;
  double h = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) h += (i > 0 ? spacing : 0) + rowHeight(i);
  if (variant == Variant::roomy && rules_.more > 0) h += (rows_.empty() ? 0 : spacing) + lineHeight(moreFont());
  return h;
}

// The height the variant needs with the least space above the footer. The footer grows to the
// "more" line's height only in the compact variant, where the two share a line.
double RulesShareCard::naturalHeight(Variant variant) const {
  using namespace rules_share_card;
  const Settings s = settings(variant);
  double footer = lineHeight(footerFont());
  if (variant == Variant::compact && rules_.more > 0) footer = std::max(footer, lineHeight(moreFont()));
  return 2 * s.marginTopBottom + headerHeight() + s.aboveList + listHeight(variant) + kLeastSpace + footer;
}

RulesShareCard::Variant RulesShareCard::variant() const {
  // An exact fit still counts as roomy.
  return naturalHeight(Variant::roomy) <= height ? Variant::roomy : Variant::compact;
}

void RulesShareCard::paintEvent(QPaintEvent*) {
  using namespace rules_share_card;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(rect(), Theme::color(PaletteColor::surface));
  const Variant chosen = variant();
  const Settings s = settings(chosen);
  const double inner = width - 2 * s.marginSide;

  // Header: the mark, then the title over the month.
  const double header = headerHeight();
  const double mark = zoomed(76);
  ShareMark::paint(painter, QRectF(s.marginSide, s.marginTopBottom + (header - mark) / 2, mark, mark));
  const double titleHeight = lineHeight(titleFont());
  const double subtitleHeight = lineHeight(subtitleFont());
  const double textLeft = s.marginSide + mark + 22;
  const double textTop = s.marginTopBottom + (header - titleHeight - 4 - subtitleHeight) / 2;
  painter.setFont(titleFont());
  painter.setPen(Theme::color(PaletteColor::ink));
  TextFit::draw(painter, QRectF(textLeft, textTop, inner - mark - 22, titleHeight),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, qtext(L10n("Trading rules")), "rules card title");
  painter.setFont(subtitleFont());
  painter.setPen(Theme::color(PaletteColor::muted));
  TextFit::draw(painter, QRectF(textLeft, textTop + titleHeight + 4, inner - mark - 22, subtitleHeight),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, subtitle_, "rules card month");

  // The list, row by row, columns left to right.
  double y = s.marginTopBottom + header + s.aboveList;
  // Has to be the same column width the constructor wrapped the rules for, or the texts would not
  // match their places.
  const double column = columnWidth(columns(rules_.shown.size()));
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i > 0) y += s.rowSpacing;
    for (std::size_t c = 0; c < rows_[i].size(); ++c)
      rows_[i][c].paint(painter, QPointF(s.marginSide + static_cast<double>(c) * (column + kColumnGap), y));
    // No spacing follows the last row, so the "more" line below adds its own, and only when there
    // are rows above it.
    y += rowHeight(i);
  }
  const QString more = moreText();
  if (chosen == Variant::roomy && !more.isEmpty()) {
    if (!rows_.empty()) y += s.rowSpacing;
    painter.setFont(moreFont());
    painter.setPen(Theme::color(PaletteColor::muted));
    // The inset of 20 equals `kRowInset`, lining this text up with the rules' text and not with
    // their bars.
    TextFit::draw(painter, QRectF(s.marginSide + 20, y, inner - 20, lineHeight(moreFont())),
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, more, "rules card more");
  }

  // Footer at the bottom margin, its texts on one baseline.
  const QFontMetricsF footerMetrics(footerFont());
  const QFontMetricsF moreMetrics(moreFont());
  const bool moreInFooter = chosen == Variant::compact && !more.isEmpty();
  // The deeper descent of the two fonts keeps both texts above the bottom margin. With descents of
  // 4 and 5 the baseline lies 5 above it, and each text's top is then the baseline less its own
  // ascent.
  const double descent = moreInFooter ? std::max(footerMetrics.descent(), moreMetrics.descent()) : footerMetrics.descent();
  const double baseline = height - s.marginTopBottom - descent;
  if (moreInFooter) {
    painter.setFont(moreFont());
    painter.setPen(Theme::color(PaletteColor::muted));
    // Each footer text gets one half of the inner width, this one the left and the credit the
    // right, so their boxes do not overlap.
    TextFit::draw(painter, QRectF(s.marginSide, baseline - moreMetrics.ascent(), inner / 2, moreMetrics.height()),
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, more, "rules card more");
  }
  painter.setFont(footerFont());
  painter.setPen(Theme::color(PaletteColor::muted));
  TextFit::draw(painter, QRectF(s.marginSide + inner / 2, baseline - footerMetrics.ascent(), inner / 2, footerMetrics.height()),
                Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, qtext(L10n("Made with Vornacle")),
                "rules card footer");
}

}  // namespace qx::app
