/*
 * Turns sets of per-trade lows and peaks into a scatter chart, a legend and three headline
 * figures. The pure functions in ExcursionPlan choose the set and its stop and compute a finished
 * Plot; the chart widget only maps that Plot to pixels and never changes it. The panel owns the
 * sets and the picked network, and one function, rebuild, throws the content away and makes it
 * again when the layout side, the colour flag or the pick changes. Whatever alters that state must
 * store it before calling rebuild, because rebuild reads it back from the members.
 */
#include "Charts/ExcursionsPanel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Charts/GapChart.h"
#include "Charts/LegendKey.h"
#include "Charts/PricePathChart.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

// ---- The plan ---------------------------------------------------------------------------------

namespace ExcursionPlan {

namespace {

// Two missing networks match each other, and a missing one never matches a present one. Present
// networks are compared by id alone.
bool sameSetNetwork(const std::optional<Network>& a, const std::optional<Network>& b) {
  if (!a || !b) return !a && !b;
  return a->id() == b->id();
}

}  // namespace

// The result refers into `sets`, so it stays valid only while the caller keeps that vector alive
// and unchanged.
const Excursions& shown(const std::vector<Excursions>& sets, const std::optional<Network>& network) {
  for (const auto& set : sets) {
    if (sameSetNetwork(set.network, network)) return set;
  }
  // Calling front() on an empty vector is undefined behaviour; the panel's constructor adds a
  // default set to keep this precondition.
  return sets.front();
}

std::optional<double> stop(const RuleBook& book, const std::optional<Network>& network) {
  for (const auto& rule : book.rules) {
    // A rule without a network therefore counts only for the set without one; it does not serve as
    // a fallback for the others.
    if (!sameSetNetwork(rule.insight.network, network) || !rule.insight.spec) continue;
    // A spec of another kind gives null here and the search goes on, so the first price stop wins
    // even when other rules stand before it.
    if (const auto* priceStop = rule.insight.spec->as<RuleSpec::PriceStop>()) return priceStop->stop;
  }
  return std::nullopt;
}

// Worked example: lows of -0.20 and -0.05 with a stop of 0.30 give a stop line at -0.30, the
// deeper of the two. Times 1.1 that makes `left` -0.33, and the horizontal domain becomes -0.33 to
// 0.0132.
Plot plot(const Excursions& set, std::optional<double> stop) {
  std::vector<Excursions::Point> points;
  for (const auto& point : set.points) {
    // One NaN or infinity would spread through the minimum, the percentile and the pixel mapping,
    // so such points are dropped before anything is measured.
    if (std::isfinite(point.low) && std::isfinite(point.peak)) points.push_back(point);
  }
  double lowest = 0;
  if (!points.empty()) {
    lowest = points.front().low;
    for (const auto& point : points) lowest = std::min(lowest, point.low);
  }
  // The stop is a positive fraction under the entry, the axis counts falls as negative, hence the
  // sign change. Without a stop, 0 leaves the choice to the lows.
  const double stopLine = stop ? -*stop : 0;
  const double deeper = std::max(-1.05, 1.1 * std::min(stopLine, lowest));
  Plot out;
  // Reaching at least to -0.05 also keeps the span above zero, which the chart divides by.
  out.left = std::min(-0.05, deeper);
  std::vector<double> peaks;
  for (const auto& point : points) peaks.push_back(point.peak);
  // Taking the percentile instead of the maximum keeps a few extreme winners from squeezing all
  // other dots together: of 100 peaks the two highest do not set the scale. Without points
  // percentile98 gives 0.1, so the top becomes 0.115.
  out.top = std::max(0.05, 1.15 * percentile98(peaks));
  for (const auto& point : points) {
    // Dots outside the scale are moved to its edge, not dropped. A trade whose low stayed above
    // the entry sits at 0, and a peak beyond `top` sits on the upper edge.
    out.dots.push_back({point.id, std::min(std::max(point.low, out.left), 0.0),
                        std::min(std::max(point.peak, 0.0), out.top), point.won});
  }
  // Both domains run 4% past zero, so dots lying exactly on zero keep some room. `left` is
  // negative, so its product here is positive.
  out.x = {out.left, -0.04 * out.left};
  out.y = {-0.04 * out.top, out.top};
  // Ticks cover the range without the 4% padding, so no label falls under the entry on the
  // vertical axis or above it on the horizontal one.
  out.xTicks = ticks(out.left, 0);
  out.yTicks = ticks(0, out.top);
  return out;
}

// For 0 to 0.115 a step of 0.01 makes 11.5 intervals, too many, while 0.02 makes 5.75 and is
// taken; the ticks then run from 0 to 0.10. The steps must be tried from small to large, since the
// first that fits ends the search.
std::vector<double> ticks(double from, double to) {
  const double span = to - from;
  double step = PathChart::kFallbackStep;
  for (const double each : PathChart::kReturnSteps) {
    if (span / each <= 6) {
      step = each;
      break;
    }
  }
  std::vector<double> out;
  // An infinite or NaN bound would make the loop below meaningless, so it yields no ticks.
  if (!std::isfinite(from) || !std::isfinite(to)) return out;
  const double first = std::ceil(from / step) * step;
  // The cap bounds the work and the number of labels when the range is huge compared with the
  // largest step.
  for (long long i = 0; i < 1000; ++i) {
    // Each tick from the first by multiplication, so no error of repeated sums builds up.
    const double value = first + static_cast<double>(i) * step;
    if (value < to) {
      out.push_back(value);
    } else {
      // The end needs an exact hit. On the horizontal axis it gets one: the first tick is -n times
      // the step, and adding n times the step gives exactly 0, so the entry is labelled.
      if (value == to) out.push_back(value);
      break;
    }
  }
  return out;
}

std::string tick(double value) { return PathChart::tickLabel(value); }

std::string caption(const Excursions& set) {
  std::string text = Display::inflected("Price path while each trade was open, for the ^[%lld trade](inflect: true) "
                                        "with price history.",
                                        {static_cast<long long>(set.trades)});
  // Added only when fewer trades were priced than the set covers: 8 of 10 brings the second
  // sentence, 10 of 10 leaves the first alone.
  if (set.trades < set.of) text += " " + L10n("Trades lasting 3 minutes or less have no price history.");
  return text;
}

// NaN and infinity are shown like a missing value, in muted whatever tint was asked for.
FigureText figureText(std::optional<double> value, PaletteColor tint) {
  if (!value || !std::isfinite(*value)) return {std::string(Display::kAbsent), PaletteColor::muted};
  // Catches tiny values before signed formatting, so -0.0004 reads as a plain zero without a sign.
  if (std::abs(*value) < 0.0005) return {"0%", tint};
  return {Display::pct(*value, true), tint};
}

// Counts the plotted dots, which leave out points without finite figures; the legend instead shows
// the set's own `winners` and `losers`.
std::string spokenValue(const std::vector<Dot>& dots, std::optional<double> stop) {
  const auto won = std::count_if(dots.begin(), dots.end(), [](const Dot& dot) { return dot.won; });
  const auto lost = static_cast<long long>(dots.size()) - won;
  std::string text = L10n("Wins %lld", {static_cast<long long>(won)}) + ", " + L10n("Losses %lld", {lost});
  if (stop) text += ", " + L10n("Your stop \u2212%@", {Fmt::pct(*stop, false)});
  return text;
}

}  // namespace ExcursionPlan

// ---- The chart --------------------------------------------------------------------------------

namespace {

// Measuring and painting both take the font from here. If they differed, the insets reserved by
// leftInset and plotRect would no longer fit the labels drawn in paintEvent.
QFont excursionAxisFont() { return Theme::ui(11, QFont::Medium); }
/// Room above the plot for the stop's tag: 22 points, or the tag and 2 more when it is taller.
double tagRoom(const QWidget* tag) { return tag ? std::max(22.0, tag->sizeHint().height() + 2.0) : 0; }

/// A dot: a circle, or a diamond of the same size.
void paintDot(QPainter& painter, QPointF at, bool diamond, const QColor& colour) {
  // A mark of area 30 square points: a circle a little over 6 points across.
  const double radius = std::sqrt(30.0 / std::numbers::pi);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  if (!diamond) {
    painter.drawEllipse(at, radius, radius);
    return;
  }
  // Half the diagonal. A diamond's area is twice its square, here 2 × 15 = 30, the same as the
  // circle's, so neither shape looks heavier; that is about 3.9 against a radius of about 3.1.
  const double half = std::sqrt(30.0) / std::sqrt(2.0);
  QPainterPath path;
  path.moveTo(at.x(), at.y() - half);
  path.lineTo(at.x() + half, at.y());
  path.lineTo(at.x(), at.y() + half);
  path.lineTo(at.x() - half, at.y());
  path.closeSubpath();
  painter.drawPath(path);
}

}  // namespace

// Plot, stop and spoken text are fixed for the life of the widget; the panel shows other data by
// making a new chart.
ExcursionsChart::ExcursionsChart(ExcursionPlan::Plot plot, std::optional<double> stop, bool withoutColor,
                                 QWidget* parent)
    : QWidget(parent), plot_(std::move(plot)), stop_(stop), withoutColor_(withoutColor) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  TextFit::paintsOwnText(this);
  // Peak gain and drawdown per trade
  setAccessibleName(qtext(L10n("Peak gain and drawdown per trade")));
  setAccessibleDescription(qtext(ExcursionPlan::spokenValue(plot_.dots, stop_)));
  if (stop_) {
    // The text carries its own minus sign, so the positive stop is formatted unsigned. The tag is
    // a child of the chart, which deletes it, and no layout manages it: placeTag sets its
    // geometry.
    tag_ = new Tag(qtext(L10n("Your stop \u2212%@", {Fmt::pct(*stop_, false)})), PaletteColor::accentInk,
                   PaletteColor::accentSoft, this);
  }
}

QSize ExcursionsChart::sizeHint() const {
  // The vertical size policy is fixed, so this is the height the chart really gets. With
  // zoomed(300) at 300 and a tag up to 20 tall it is 322, and without a stop 300.
  return {480, static_cast<int>(std::ceil(zoomed(300) + tagRoom(tag_)))};
}
QSize ExcursionsChart::minimumSizeHint() const { return {240, sizeHint().height()}; }

// The title over the vertical axis is measured along with the tick labels, so it fits in the same
// margin. The 6 added is the gap that paintEvent leaves between labels and plot.
double ExcursionsChart::leftInset() const {
  const QFontMetricsF metrics(excursionAxisFont());
  double widest = metrics.horizontalAdvance(qtext(L10n("high")));
  for (const double value : plot_.yTicks) widest = std::max(widest, metrics.horizontalAdvance(qtext(ExcursionPlan::tick(value))));
  return std::ceil(widest) + 6;
}

// The bottom margin of two lines and 6 matches paintEvent: tick labels start 3 under the plot, the
// title 1 under them, and 2 remain. Changing an offset there means changing it here.
QRectF ExcursionsChart::plotRect() const {
  const double line = QFontMetricsF(excursionAxisFont()).height();
  // Above the plot: the tag's room when there is a stop, and the vertical axis's title.
  const double top = tagRoom(tag_) + line + 4;
  // Below it: the tick labels and the horizontal axis's title.
  const double bottom = height() - 2 * line - 6;
  const double left = leftInset();
  // At least 1 by 1, so a widget squeezed smaller than its margins still has a valid rectangle.
  return {left, top, std::max(1.0, width() - left - 4), std::max(1.0, bottom - top)};
}

void ExcursionsChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeTag();
}

void ExcursionsChart::placeTag() {
  if (!tag_ || !stop_) return;
  const QRectF plot = plotRect();
  const double xSpan = plot_.x.second - plot_.x.first;
  // The same mapping as xOf in paintEvent, so the tag stays over the dashed line; change both
  // together. With the domain -0.33 to 0.0132 a stop of 0.30 lies 0.03 / 0.3432, or about 9%,
  // across the plot.
  const double at = plot.left() + (-*stop_ - plot_.x.first) / xSpan * plot.width();
  // std::clamp needs its lower bound not above its upper one, so for a tag wider than the chart
  // the upper bound is held at 0.
  const QSize size = tag_->sizeHint();
  // Centred on the line, kept inside the chart, 2 points above the plot.
  const double left = std::clamp(at - size.width() / 2.0, 0.0, std::max(0.0, width() - static_cast<double>(size.width())));
  // Its foot 2 points above the band of the vertical axis's title, which heads the plot.
  tag_->setGeometry(static_cast<int>(std::round(left)), static_cast<int>(std::round(tagRoom(tag_) - 2 - size.height())),
                    size.width(), size.height());
}

void ExcursionsChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = plotRect();
  // Never zero for a Plot made by ExcursionPlan::plot: the left end is at most -0.05 and the
  // padding adds 4%, so the span is at least 0.052.
  const double xSpan = plot_.x.second - plot_.x.first;
  const double ySpan = plot_.y.second - plot_.y.first;
  const auto xOf = [&](double value) { return plot.left() + (value - plot_.x.first) / xSpan * plot.width(); };
  // Subtracted from the bottom because widget coordinates grow downwards.
  const auto yOf = [&](double value) { return plot.bottom() - (value - plot_.y.first) / ySpan * plot.height(); };
  const QFont font = excursionAxisFont();
  const QFontMetricsF metrics(font);
  const double line = metrics.height();
  painter.setFont(font);

  // Grid lines with their labels on both axes.
  for (const double value : plot_.yTicks) {
    const double y = yOf(value);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(0, y - line / 2, plot.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                  qtext(ExcursionPlan::tick(value)), "ExcursionsChart axis");
  }
  for (const double value : plot_.xTicks) {
    const double x = xOf(value);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(Theme::color(PaletteColor::muted));
    const QString text = qtext(ExcursionPlan::tick(value));
    const double wide = std::ceil(metrics.horizontalAdvance(text)) + 2;
    // Labels near either end slide inwards instead of being cut off, so there a label may not be
    // centred on its grid line.
    const double left = std::clamp(x - wide / 2, 0.0, std::max(0.0, width() - wide));
    TextFit::draw(painter, QRectF(left, plot.bottom() + 3, wide, line), Qt::AlignCenter, text, "ExcursionsChart axis");
  }
  // The axis titles: the horizontal one at its trailing end, the vertical one at its top.
  painter.setPen(Theme::color(PaletteColor::muted));
  TextFit::draw(painter, QRectF(plot.left(), plot.bottom() + 3 + line + 1, plot.width(), line),
                Qt::AlignRight | Qt::AlignVCenter, qtext(L10n("low while open")), "ExcursionsChart title");
  TextFit::draw(painter, QRectF(0, plot.top() - line - 3, std::max(plot.left(), metrics.horizontalAdvance(qtext(L10n("high"))) + 2), line),
                Qt::AlignLeft | Qt::AlignVCenter, qtext(L10n("high")), "ExcursionsChart title");

  // The dots: losers first, so the winners' stand on top where they meet.
  for (const bool won : {false, true}) {
    for (const auto& dot : plot_.dots) {
      if (dot.won != won) continue;
      const QColor colour = won ? Theme::color(PaletteColor::gain, 0.8) : Theme::color(PaletteColor::loss, 0.6);
      // Only losers change shape, and only when colour may not carry the difference; the legend in
      // rebuild makes the same switch.
      paintDot(painter, QPointF(xOf(dot.low), yOf(dot.peak)), !won && withoutColor_, colour);
    }
  }

  if (stop_) {
    QPen dashed(Theme::color(PaletteColor::accent), 1.5);
    // Qt counts dash lengths in pen widths, so dividing by 1.5 gives dashes of 4 and gaps of 3.
    dashed.setDashPattern({4 / 1.5, 3 / 1.5});
    painter.setPen(dashed);
    const double x = xOf(-*stop_);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
}

// ---- The panel --------------------------------------------------------------------------------

namespace {

/// A headline figure: its title, its value and, under a value, its caption; a hairline above.
QWidget* excursionFigure(const QString& title, std::optional<double> value, PaletteColor tint,
                         std::optional<std::string> caption, std::pair<QString, QString>& shown, QWidget* parent) {
  auto* figure = new QWidget(parent);
  auto* column = new QVBoxLayout(figure);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(6);
  column->addWidget(new HairlineRule(Qt::Horizontal, figure));
  column->addSpacing(16 - 2 * 6);  // 16 points under the rule, with the layout's two gaps
  column->addWidget(new Eyebrow(title, PaletteColor::muted, figure));
  const auto text = ExcursionPlan::figureText(value, tint);
  auto* number = new ThemedLabel(qtext(text.text), 24, QFont::DemiBold, text.color, figure);
  QFont font = number->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  number->setFont(font);
  number->setTextFormat(Qt::PlainText);
  column->addWidget(number);
  // Read back from the label, so the caller gets the text as displayed and not the raw value.
  shown = {number->text(), {}};
  // A caption explains its number, so a figure without a value shows only the dash.
  if (caption && value) {
    auto* line = new ThemedLabel(qtext(Display::prose(*caption)), 12, QFont::Normal, PaletteColor::muted, figure);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    column->addWidget(line);
    shown.second = line->text();
  }
  column->addStretch(1);
  return figure;
}

}  // namespace

ExcursionsPanel::ExcursionsPanel(std::vector<Excursions> sets, std::shared_ptr<const RuleBook> book, QWidget* parent)
    : QWidget(parent), sets_(std::move(sets)), book_(std::move(book)) {
  setObjectName("excursions-panel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (sets_.empty()) sets_.push_back(Excursions{});  // outside the contract; drawn empty, never a crash
  // No size is known yet, so the first build uses the default width of 900; resizeEvent corrects
  // it later if the real width falls on the other side of the threshold.
  rebuild();
}

const Excursions& ExcursionsPanel::shownSet() const { return ExcursionPlan::shown(sets_, network_); }

// The threshold grows with the text zoom: if zoomed(760) gives 950, a panel 900 wide stacks its
// parts.
bool ExcursionsPanel::sideBySide() const { return width_ >= zoomed(760); }

void ExcursionsPanel::setPanelWidth(double width) {
  width_ = width;
  // Only crossing the threshold rebuilds; other resizes keep the widgets. rebuild records the new
  // side before it adds content, so a resize it sets off does not start another one.
  if (sideBySide() != builtSideBySide_) rebuild();
}

void ExcursionsPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setPanelWidth(width());
}

bool ExcursionsPanel::event(QEvent* event) {
  // The flag is read for this widget, which may be constructed before it has its final parent, so
  // it is checked again on reparenting and on polish. Comparing with the built value avoids
  // needless rebuilds.
  if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) &&
      environmentFlag(this, "qxWithoutColor") != builtWithoutColor_) {
    rebuild();
  }
  return QWidget::event(event);
}

std::vector<std::pair<QString, QString>> ExcursionsPanel::figures() const { return figures_; }

void ExcursionsPanel::rebuild() {
  if (content_) {
    // Hidden at once so the layout gives the old content no room beside the new; deletion waits
    // for the event loop.
    content_->hide();
    content_->deleteLater();
  }
  // With a single set no new picker is made, and the old pointer would outlive its widget.
  picker_ = nullptr;
  figures_.clear();
  builtSideBySide_ = sideBySide();
  builtWithoutColor_ = environmentFlag(this, "qxWithoutColor");
  const bool withoutColor = builtWithoutColor_;
  const Excursions& e = shownSet();
  // Without a rule book there is no stop, and so neither line nor tag.
  const auto stop = book_ ? ExcursionPlan::stop(*book_, e.network) : std::nullopt;

  content_ = new QWidget(this);
  layout()->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(new PanelHeader(qtext(L10n("Peak gain and drawdown per trade")),
                                    qtext(Display::prose(ExcursionPlan::caption(e))), content_));

  auto* legend = new QHBoxLayout;
  legend->setSpacing(16);
  legend->addWidget(legendKey(qtext(L10n("Wins %lld", {static_cast<long long>(e.winners)})), PaletteColor::gain,
                              KeyShape::circle, content_));
  legend->addWidget(legendKey(qtext(L10n("Losses %lld", {static_cast<long long>(e.losers)})), PaletteColor::loss,
                              withoutColor ? KeyShape::diamond : KeyShape::circle, content_));
  legend->addStretch(1);
  legend->addSpacing(16);
  if (sets_.size() >= 2) {
    // These keys are compared in the handler below, so both places must derive them from a set in
    // the same way.
    std::vector<SegmentedTabs::Item> items;
    for (const auto& set : sets_) {
      // All networks
      items.push_back({set.network ? std::string(set.network->id()) : std::string(),
                       set.network ? set.network->name() : L10n("All"), std::nullopt, std::nullopt});
    }
    // The selection comes from the set on show, not from `network_`, which may match no set while
    // the first one is shown instead.
    picker_ = new SegmentedTabs(qtext(L10n("Network")), std::move(items),
                                e.network ? std::string(e.network->id()) : std::string(),
                                SegmentedTabs::Look::rounded, PaletteColor::well, content_);
    connect(picker_, &SegmentedTabs::selectionChanged, this, [this](const std::string& value) {
      std::optional<Network> picked;
      for (const auto& set : sets_) {
        if ((set.network ? std::string(set.network->id()) : std::string()) == value) picked = set.network;
      }
      // Picking what is already shown changes nothing and skips the rebuild.
      if (ExcursionPlan::sameSetNetwork(picked, shownSet().network)) return;
      network_ = picked;
      // The picker that tells this goes with the old content, which is deleted only later.
      rebuild();
    });
    legend->addWidget(picker_);
  }
  column->addLayout(legend);

  // The stop goes in twice: into the plot to stretch the domain, into the chart for line and tag.
  // Both must get the same value.
  chart_ = new ExcursionsChart(ExcursionPlan::plot(e, stop), stop, withoutColor, content_);
  auto* figures = new QWidget(content_);
  // Beside the chart the figures form a column, under it a row.
  QBoxLayout* figureBox = builtSideBySide_ ? static_cast<QBoxLayout*>(new QVBoxLayout(figures))
                                           : static_cast<QBoxLayout*>(new QHBoxLayout(figures));
  figureBox->setContentsMargins(0, 0, 0, 0);
  // The column needs no spacing, because each figure brings 16 points of bottom margin.
  figureBox->setSpacing(builtSideBySide_ ? 0 : 24);
  // Adds a figure with an equal share of the room and records its shown texts; the order of the
  // calls is the order figures() returns.
  const auto add = [&](const QString& title, std::optional<double> value, PaletteColor tint,
                       std::optional<std::string> caption) {
    std::pair<QString, QString> shown;
    figureBox->addWidget(excursionFigure(title, value, tint, std::move(caption), shown, figures), 1);
    figures_.push_back(shown);
  };
  // Stays empty when the captured share is unknown, and the figure then stands without a caption.
  std::optional<std::string> kept;
  // Under “Winners went up to +40%”
  if (e.winnerKept) kept = L10n("and you captured %@ of this profit", {Display::pct(*e.winnerKept, false)});
  add(qtext(L10n("Winners went up to")), e.winnerPeak, PaletteColor::gain, kept);
  // Under “Winners fell first −5%”
  add(qtext(L10n("Winners fell first")), e.winnerLow, PaletteColor::ink, L10n("before they went up"));
  // Under “Losers fell to −30%”: 4 of 9 went up 10% first
  add(qtext(L10n("Losers fell to")), e.loserLow, PaletteColor::loss,
      L10n("%lld of %lld went up %@ first", {static_cast<long long>(e.losersUpFirst), static_cast<long long>(e.losers),
                                              Fmt::pct(Excursions::upFirst, false)}));
  if (builtSideBySide_) {
    figureBox->addStretch(1);
    auto* body = new QHBoxLayout;
    body->setSpacing(24);
    body->addWidget(chart_, 1, Qt::AlignTop);
    // A fixed width leaves all remaining room to the chart, the only part with stretch.
    figures->setFixedWidth(static_cast<int>(zoomed(230)));
    body->addWidget(figures, 0, Qt::AlignTop);
    column->addLayout(body);
  } else {
    column->addWidget(chart_);
    column->addWidget(figures);
  }
}

}  // namespace qx::app
