/*
 * Draws the forecast of the next 100 trades as a card: a fan chart, sentences that put it in
 * words, and a field for the account size. The OutlookText functions turn the Outlook into plain
 * strings and axis numbers without touching widgets; OutlookChart paints from one Scale computed
 * when it is constructed, and OutlookCard lays the pieces out. The card rebuilds its whole content
 * when it moves into or out of another panel, as the two placements use different layouts. A typed
 * size runs from the field through typed() to commit(), which passes a changed size on through the
 * setSize_ callback.
 */
#include "Overview/OutlookCard.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/GapChart.h"
#include "Foundation/DecimalText.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Axis.h"
#include "Theme/Display.h"
#include "Theme/Marks.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

// ---- Texts and scales -------------------------------------------------------------------------

namespace OutlookText {

// Keeps an estimate from reading as a certainty: 0.004 gives "less than 1%" and 0.998 gives "more
// than 99%". Exactly 0.01 and 0.99 fail both tests and are printed as ordinary percentages.
std::string risk(double chance) {
  // A risk
  if (chance < 0.01) return L10n("less than 1%");
  // A risk
  if (chance > 0.99) return L10n("more than 99%");
  return Display::pct(chance, false);
}

// The middle line's last point, which is the result at the end of the forecast; 0 when the band
// holds no points, since back() on an empty vector is undefined.
double median(const Outlook::Band& band) { return band.p50.empty() ? 0 : band.p50.back(); }

// The entered size wins over the wallets' one, but only if it is finite and above zero. With 0
// entered and 8,000 from the wallets the result is 8,000; with neither usable there is none.
std::optional<double> namedSize(std::optional<double> entered, std::optional<double> fromWallets) {
  const auto usable = [](std::optional<double> size) { return size && std::isfinite(*size) && *size > 0; };
  if (usable(entered)) return entered;
  if (usable(fromWallets)) return fromWallets;
  return std::nullopt;
}

// Gives two sentences, or three when the half-account risk can be told. The order is the order in
// which the card stacks them.
std::vector<std::string> sentences(const Outlook& outlook, std::optional<double> entered,
                                   std::optional<double> fromWallets) {
  std::vector<std::string> out;
  out.push_back(L10n("Median result after 100 trades: %@ as you trade, %@ with the rules.",
                     {Display::usd(median(outlook.actual), true), Display::usd(median(outlook.withRules), true)}));
  out.push_back(L10n("Risk of a %@ or deeper drawdown: %@ as you trade, %@ with the rules.",
                     {Display::usd(outlook.drawdown, false), risk(outlook.drawdownChance.actual),
                      risk(outlook.drawdownChance.withRules)}));
  const auto size = namedSize(entered, fromWallets);
  // The third sentence names the account in dollars, so it needs both the computed chances and a
  // usable size; if either is missing it is left out rather than shown with a blank.
  if (outlook.halfChance && size) {
    out.push_back(L10n("Risk of losing half your %@ account: %@ as you trade, %@ with the rules.",
                       {Display::usd(*size, false), risk(outlook.halfChance->actual),
                        risk(outlook.halfChance->withRules)}));
  }
  return out;
}

std::string prompt(std::optional<double> fromWallets) {
  if (!fromWallets) return L10n("Not given");
  return L10n("From your wallets: %@", {Display::usd(*fromWallets, false)});
}

// Wider when the placeholder has to hold the wallets' amount as well as its words; the card zooms
// this figure.
double fieldWidth(std::optional<double> fromWallets) { return fromWallets ? 200 : 110; }

std::string footnote(std::int64_t basedOn) {
  return Display::inflected(
      "Uses sizes from your last ^[%lld trade](inflect: true) and samples random days 1,000 times. Estimate only.",
      {static_cast<long long>(basedOn)});
}

// Separates "no size" from "not an amount". Blank text, zero and negative amounts are understood
// and mean no size, so they clear it; text that parseUSD cannot read is not understood, and
// commit() then leaves the size alone.
Typed typed(const std::string& text) {
  if (text.find_first_not_of(" \t") == std::string::npos) return {true, std::nullopt};
  const auto amount = Fmt::parseUSD(text);
  if (!amount) return {false, std::nullopt};
  // Written as a negated comparison so that a NaN also counts as no size.
  if (!(*amount > 0)) return {true, std::nullopt};
  return {true, amount};
}

// Empty for a missing or non-finite size, which lets the field's placeholder show through.
std::string shown(std::optional<double> size) {
  if (!size || !std::isfinite(*size)) return {};
  return Fmt::wholeUSD(*size);
}

Scale scale(const Outlook& outlook) {
  // Both bounds start at zero, so zero is in range even when every result is a gain or every one a
  // loss. The chart's zero line relies on this.
  double lo = 0;
  double hi = 0;
  for (const auto* band : {&outlook.actual, &outlook.withRules}) {
    for (const auto* list : {&band->p5, &band->p25, &band->p50, &band->p75, &band->p95}) {
      for (const double value : *list) {
        // One infinite value would otherwise stretch the axis without bound.
        if (!std::isfinite(value)) continue;
        lo = std::min(lo, value);
        hi = std::max(hi, value);
      }
    }
  }
  // A flat forecast of all zeros would give a span of 0, and the chart divides by the span; it
  // becomes -1 to 1 instead.
  if (hi - lo < 1e-9) {
    lo -= 1;
    hi += 1;
  }
  // Widened to whole steps of the ticks, as the labels are.
  const auto rough = Axis::ticks(lo, hi, 5);
  // With fewer than two rough ticks there is no spacing to measure, so the whole range serves as
  // one step.
  const double step = rough.size() >= 2 ? rough[1] - rough[0] : (hi - lo);
  if (step > 0) {
    // With a step of 50, a range of -120 to 230 becomes -150 to 250, since -2.4 steps round down
    // to -3 and 4.6 round up to 5. That gives nine ticks, with zero among them.
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
  }
  Scale out{lo, hi, {}};
  if (step > 0) {
    for (long long i = 0;; ++i) {
      // Each tick is multiplied out from lo rather than added to the previous one, so rounding
      // errors don't pile up. The small tolerance on the next line keeps the last tick when it
      // lands a hair above hi.
      const double tick = lo + static_cast<double>(i) * step;
      if (tick > hi + step * 1e-9) break;
      // Snaps a near-zero tick to exactly 0.0, because axisLabel() picks the zero label by an
      // exact comparison.
      out.ticks.push_back(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
    }
  }
  return out;
}

std::string axisLabel(double value) {
  if (!std::isfinite(value)) return {};
  if (value == 0) return Fmt::zeroUSD();
  return Display::usd(value, false);
}

// Must stay ascending, non-empty and within 1 to 100: tradeLabelRect() treats the last entry as
// the plot's right-hand end.
const std::vector<int>& tradeTicks() {
  static const std::vector<int> ticks = {1, 25, 50, 75, 100};
  return ticks;
}

}  // namespace OutlookText

// ---- The chart --------------------------------------------------------------------------------

namespace {

QFont axisFont() { return Theme::ui(11); }

}  // namespace

// The scale is computed from the member outlook_, as the parameter has been moved from by then.
// Members initialise in declaration order, so outlook_ has to be declared before scale_.
OutlookChart::OutlookChart(Outlook outlook, QWidget* parent)
    : QWidget(parent), outlook_(std::move(outlook)), scale_(OutlookText::scale(outlook_)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(qtext(L10n("Your next 100 trades")));
  TextFit::paintsOwnText(this);
}

// Room for the widest dollar label plus a gap of 6, the same 6 that paintEvent() takes off when it
// places those labels.
double OutlookChart::leftInset() const {
  const QFontMetricsF metrics(axisFont());
  double widest = 0;
  for (const double tick : scale_.ticks) {
    widest = std::max(widest, metrics.horizontalAdvance(qtext(OutlookText::axisLabel(tick))));
  }
  return std::ceil(widest) + 6;
}

// Half a text line stays free on top because the highest dollar label is centred on the plot's
// upper edge. Below, one line and a gap of 4 hold the trade labels. The minimum of 1 keeps the
// rectangle valid in a very small widget.
QRectF OutlookChart::plotRect() const {
  const double line = QFontMetricsF(axisFont()).height();
  const double top = std::ceil(line / 2);
  const double bottom = height() - line - 4;
  const double left = leftInset();
  return {left, top, std::max(1.0, width() - left - 2), std::max(1.0, bottom - top)};
}

QRectF OutlookChart::tradeLabelRect(int trade) const {
  const QRectF plot = plotRect();
  const QString text = qtext(L10n("%lld", {static_cast<long long>(trade)}));
  const QFontMetricsF metrics(axisFont());
  const double width = std::ceil(metrics.horizontalAdvance(text)) + 2;
  // Trades count from 1, so 100 trades span 99 intervals: in a plot 198 wide, trade 1 sits at 0,
  // trade 25 at 48 and trade 100 at 198.
  const double x = plot.left() + (trade - 1) / 99.0 * plot.width();
  const double y = plot.bottom() + 4;
  // The last label ends at the plot's trailing edge; the others stand centred on their trade.
  if (trade == OutlookText::tradeTicks().back()) return {plot.right() - width, y, width, metrics.height()};
  return {x - width / 2, y, width, metrics.height()};
}

void OutlookChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = plotRect();
  const double span = scale_.hi - scale_.lo;
  // Qt's y grows downward, so values are measured up from the plot's bottom; scale() guarantees a
  // span above zero.
  const auto yOf = [&](double value) { return plot.bottom() - (value - scale_.lo) / span * plot.height(); };
  // Takes a zero-based index, so index 0 is trade 1 and index 99 is trade 100, in line with
  // tradeLabelRect().
  const auto xOf = [&](std::size_t index) { return plot.left() + static_cast<double>(index) / 99.0 * plot.width(); };

  // Grid lines and dollar labels.
  painter.setFont(axisFont());
  const double line = QFontMetricsF(axisFont()).height();
  for (const double tick : scale_.ticks) {
    const double y = yOf(tick);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(0, y - line / 2, plot.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                  qtext(OutlookText::axisLabel(tick)), "OutlookChart axis");
  }
  for (const int trade : OutlookText::tradeTicks()) {
    painter.setPen(Theme::color(PaletteColor::muted));
    const QRectF box = tradeLabelRect(trade);
    TextFit::draw(painter, box, Qt::AlignCenter, qtext(L10n("%lld", {static_cast<long long>(trade)})),
                  "OutlookChart trades");
  }

  // One band: its wide and its inner area, then its middle line, each drawn on its own.
  const auto fan = [&](const Outlook::Band& band, PaletteColor colour) {
    const std::size_t count = band.p50.size();
    const auto usable = [&](const std::vector<double>& list) { return list.size() >= count; };
    // The middle line's length sets the point count. A band with no points, or with any list
    // shorter than that, is not drawn at all, which keeps the indexing below within bounds.
    if (count == 0 || !usable(band.p5) || !usable(band.p25) || !usable(band.p75) || !usable(band.p95)) return;
    const auto area = [&](const std::vector<double>& low, const std::vector<double>& high, double opacity) {
      QPainterPath path;
      path.moveTo(xOf(0), yOf(high[0]));
      for (std::size_t i = 1; i < count; ++i) path.lineTo(xOf(i), yOf(high[i]));
      // Walks back along the lower edge to close the outline. The test comes before the decrement,
      // so the unsigned index visits count - 1 down to 0 without wrapping.
      for (std::size_t i = count; i-- > 0;) path.lineTo(xOf(i), yOf(low[i]));
      path.closeSubpath();
      painter.fillPath(path, Theme::color(colour, opacity));
    };
    area(band.p5, band.p95, 0.08);
    area(band.p25, band.p75, 0.18);
    QPainterPath middle;
    middle.moveTo(xOf(0), yOf(band.p50[0]));
    for (std::size_t i = 1; i < count; ++i) middle.lineTo(xOf(i), yOf(band.p50[i]));
    QPen pen(Theme::color(colour), colour == PaletteColor::accent ? 2.5 : 1.5);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(middle);
  };
  painter.save();
  // The margin of 2 keeps the thick middle line from being cut in half where it runs along the
  // plot's edge.
  painter.setClipRect(plot.adjusted(-2, -2, 2, 2));
  // The trader's own fan goes first so that the one with the rules lies on top where they overlap.
  fan(outlook_.actual, PaletteColor::muted);
  fan(outlook_.withRules, PaletteColor::accent);
  painter.restore();

  // The zero line across the whole plot.
  painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
  // Drawn after the fans, which would otherwise tint it, and after restore(), so their clip no
  // longer applies.
  painter.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
}

// ---- The card ---------------------------------------------------------------------------------

namespace {

/// One legend entry: a short capsule in the entry's colour and its label.
QWidget* legend(const QString& label, PaletteColor colour, QWidget* parent) {
  class Swatch : public QWidget {
   public:
    Swatch(PaletteColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
      setFixedSize(static_cast<int>(zoomed(16)), static_cast<int>(zoomed(3)));
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      paintCapsule(painter, QRectF(rect()), Theme::color(colour_));
    }

   private:
    // Holds the palette entry, not a finished colour, so each paint asks the theme again.
    PaletteColor colour_;
  };
  auto* entry = new QWidget(parent);
  auto* row = new QHBoxLayout(entry);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new Swatch(colour, entry), 0, Qt::AlignVCenter);
  auto* text = new ThemedLabel(label, 12, QFont::Normal, PaletteColor::muted, entry);
  // In a narrow card the second legend wraps rather than run past the card's edge.
  text->setWordWrap(true);
  row->addWidget(text, 1, Qt::AlignVCenter);
  return entry;
}

}  // namespace

OutlookCard::OutlookCard(Outlook outlook, std::optional<double> accountSize, SetSize setSize,
                         std::optional<double> fromWallets, QWidget* parent)
    : Panel(parent, Panel::kPadding, Panel::kRadius),
      outlook_(std::move(outlook)),
      accountSize_(accountSize),
      setSize_(std::move(setSize)),
      fromWallets_(fromWallets) {
  setObjectName("outlook-card");
  // Must come after the members are set, since build() reads the outlook, both sizes and the
  // nesting.
  build();
}

// The base class handles the event first. A rebuild follows only if the nesting differs from the
// one last built for, so repeated polish or parent events cost nothing.
bool OutlookCard::event(QEvent* event) {
  const bool handled = Panel::event(event);
  // Whether the card sits inside another panel is known once it is placed.
  if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) && nested() != sideBySide_) build();
  return handled;
}

// Replaces the whole content and every pointer into it. The new field starts from accountSize_, so
// a committed size survives a change of layout.
void OutlookCard::build() {
  if (content_) {
    // deleteLater() waits for the event loop, so the old content is hidden at once to keep both
    // from showing together.
    content_->hide();
    content_->deleteLater();
  }
  sentences_.clear();
  // Stays null in the side-by-side layout, which has no header of its own.
  header_ = nullptr;
  sideBySide_ = nested();
  content_ = new QWidget(this);
  body()->addWidget(content_);

  chart_ = new OutlookChart(outlook_, content_);
  chart_->setFixedHeight(static_cast<int>(zoomed(sideBySide_ ? 220 : 150)));
  auto* legends = new QWidget(content_);
  auto* legendRow = new QHBoxLayout(legends);
  legendRow->setContentsMargins(0, 0, 0, 0);
  legendRow->setSpacing(16);
  legendRow->addWidget(legend(qtext(L10n("Your trades")), PaletteColor::muted, legends));
  legendRow->addWidget(legend(qtext(L10n("With the rules in the replay")), PaletteColor::accent, legends));
  legendRow->addStretch(1);

  auto* words = new QWidget(content_);
  auto* wordColumn = new QVBoxLayout(words);
  wordColumn->setContentsMargins(0, 0, 0, 0);
  wordColumn->setSpacing(8);
  for (const auto& sentence : OutlookText::sentences(outlook_, accountSize_, fromWallets_)) {
    auto* label = new ThemedLabel(qtext(sentence), 12, QFont::Normal, PaletteColor::body, words);
    // Stops the label from guessing at rich text, so the sentence shows exactly as composed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    wordColumn->addWidget(label);
    sentences_.push_back(label);
  }
  auto* sizeRow = new QHBoxLayout;
  sizeRow->setSpacing(8);
  sizeRow->addWidget(new ThemedLabel(qtext(L10n("Account size")), 12, QFont::Normal, PaletteColor::muted, words));
  field_ = new QLineEdit(words);
  field_->setAccessibleName(qtext(L10n("Account size")));
  field_->setPlaceholderText(qtext(OutlookText::prompt(fromWallets_)));
  field_->setText(qtext(OutlookText::shown(accountSize_)));
  field_->setFont(Theme::ui(11));
  field_->setFixedWidth(static_cast<int>(zoomed(OutlookText::fieldWidth(fromWallets_))));
  // Fires on Return and when the field loses focus, not on each keystroke, so half-typed amounts
  // are not judged.
  connect(field_, &QLineEdit::editingFinished, this, &OutlookCard::commit);
  sizeRow->addWidget(field_);
  sizeRow->addStretch(1);
  wordColumn->addLayout(sizeRow);
  // Said under the field while what it holds is no amount; the size stays as it was.
  problem_ = new ThemedLabel(qtext(L10n("Type the account size in dollars, such as 12,000.")), 12, QFont::Normal,
                             PaletteColor::lossInk, words);
  problem_->setWordWrap(true);
  problem_->hide();
  wordColumn->addWidget(problem_);
  auto* footnote = new ThemedLabel(qtext(OutlookText::footnote(outlook_.basedOn)), 12, QFont::Normal,
                                   PaletteColor::muted, words);
  footnote->setWordWrap(true);
  wordColumn->addWidget(footnote);

  // Inside another panel the chart stands left and takes all spare width, while the words keep a
  // fixed column on the right. On its own, the card stacks header, chart, legends and words.
  if (sideBySide_) {
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(32);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(chart_);
    left->addWidget(legends);
    left->addStretch(1);
    row->addLayout(left, 1);
    words->setFixedWidth(static_cast<int>(zoomed(380)));
    row->addWidget(words, 0, Qt::AlignTop);
  } else {
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    header_ = new QWidget(content_);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(new Eyebrow(qtext(L10n("Your next 100 trades")), PaletteColor::muted, header_),
                         0, Qt::AlignBaseline);
    headerRow->addStretch(1);
    auto* estimate = new ThemedLabel(qtext(L10n("estimate")), 12, QFont::Normal, PaletteColor::muted, header_);
    estimate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    headerRow->addWidget(estimate, 0, Qt::AlignBaseline);
    column->addWidget(header_);
    column->addSpacing(8);
    column->addWidget(chart_);
    column->addWidget(legends);
    column->addWidget(words);
  }
  built_ = true;
}

// Reads the field and either shows the problem line or takes the size over. It can run twice for
// one edit, on Return and again on leaving the field, so an unchanged size has to end quietly.
void OutlookCard::commit() {
  const auto read = OutlookText::typed(field_->text().toStdString());
  // Text that is no amount stays in the field to be mended; the model keeps its size.
  problem_->setVisible(!read.understood);
  if (!read.understood) return;
  // Rewrites an accepted amount in the card's own format; a typed 0 empties the field and brings
  // the placeholder back. setText() does not emit editingFinished, so this does not call commit()
  // again.
  field_->setText(qtext(OutlookText::shown(read.size)));
  // Two empty sizes compare equal too, so leaving an empty field reports nothing.
  if (read.size == accountSize_) return;
  // Stored before the callback runs, so a rebuild set off by it would already show the new size.
  accountSize_ = read.size;
  if (setSize_) setSize_(read.size);
}

// Reads the text back from the labels of the latest build, in display order.
std::vector<QString> OutlookCard::sentenceTexts() const {
  std::vector<QString> out;
  for (const auto* label : sentences_) out.push_back(label->text());
  return out;
}

}  // namespace qx::app
