/*
 * Plots closed trades as dots, with hold time on a logarithmic axis and return on a linear one,
 * under the stop lines taken from the rules. ScatterPanel::plot() turns the book and an optional
 * network into plain values: dots, lines, bounds, counts and the shade. Choosing a network leads
 * through setNetwork() to rebuild(), which recomputes them all and passes them to the legend, the
 * caption and ScatterChart. The chart keeps only that plot and positions everything through
 * place(). The bounds are worked out only when there are trades, so painting stops early without
 * dots.
 */
#include "Charts/ScatterPanel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/GapChart.h"
#include "Charts/LegendKey.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr double kScatterAxisGap = 6;

// Two absent networks do not count as the same; callers handle "no network" themselves.
bool sameNetwork(const std::optional<Network>& a, const std::optional<Network>& b) {
  return a && b && a->id() == b->id();
}

}  // namespace

// Must stay ascending, as the painter drops labels by comparing each with the one last drawn.
// Neighbours differ by factors of about 2.3 to 6, which spreads them fairly evenly on a
// logarithmic axis.
const std::array<double, 12>& ScatterPanel::ticks() {
  static const std::array<double, 12> values{10,     60,     300,     900,     3600,    14400,
                                             86400,  259200, 604800,  2592000, 7776000, 31536000};
  return values;
}

// Picks the first step that divides the span into at most six parts: for 0.9, a step of 0.1 gives
// 9 and 0.2 gives 4.5, so 0.2 is taken. Spans above 3 get 1, however many parts that makes.
double ScatterPanel::returnStep(double span) {
  for (const double step : {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5})
    if (span / step <= 6) return step;
  return 1;
}

std::vector<double> ScatterPanel::returnMarks(double low, double high) {
  std::vector<double> marks;
  // Written as `!(high > low)`, so equal bounds are rejected along with reversed ones. Without the
  // finite test, the cast to an integer below could be undefined.
  if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) return marks;
  const double step = returnStep(high - low);
  // Integer multiples of the step, each computed afresh: 0.1 + 0.1 + 0.1 would drift.
  const auto first = static_cast<long long>(std::ceil(low / step));
  // From -0.32 to 0.5 the step is 0.2 and ceil(-1.6) is -1, which gives -0.2, 0, 0.2 and 0.4.
  for (long long k = first;; ++k) {
    const double mark = static_cast<double>(k) * step;
    // The tolerance keeps a mark that lies on the top bound: 3 * 0.1 comes out slightly above 0.3
    // in floating point and would otherwise be lost.
    if (mark > high + step * 1e-9) break;
    marks.push_back(mark);
    // Since the step stops growing at 1, a huge range could give endless marks; this ends the list
    // at 201.
    if (marks.size() > 200) break;
  }
  return marks;
}

std::string ScatterPanel::returnLabel(double value) {
  // Rounding comes before the sign is chosen, so -0.004 reads "0%" and not a negative zero, while
  // -0.125 becomes -13. The sign is passed separately, which is why the number goes in without its
  // own.
  const auto whole = static_cast<long long>(std::round(value * 100));  // halves away from zero
  if (whole == 0) return "0%";
  // A mark of the return axis: its sign and whole percent
  return L10n("%@%lld%", {whole > 0 ? std::string("+") : std::string("\u2212"), whole > 0 ? whole : -whole});
}

std::vector<double> ScatterPanel::holdMarks(double xMin, double xMax) {
  std::vector<double> marks;
  for (const double tick : ticks())
    if (tick >= xMin && tick <= xMax) marks.push_back(tick);
  return marks;
}

// Moves the outer tags away from each other: the lowest line's tag ends at its line, the highest
// line's starts there, and those between are centred. Lines are compared by value, so when all are
// equal they all take the trailing side.
ScatterPanel::Side ScatterPanel::labelSide(const Line& line, const std::vector<Line>& lines) {
  if (lines.size() < 2) return Side::centre;
  const auto [low, high] = std::minmax_element(lines.begin(), lines.end(),
                                               [](const Line& a, const Line& b) { return a.value < b.value; });
  if (line.value == low->value) return Side::trailing;
  if (line.value == high->value) return Side::leading;
  return Side::centre;
}

ScatterPanel::Plot ScatterPanel::plot(const RuleBook& book, const std::vector<Network>& networks,
                                      const std::optional<Network>& network) {
  Plot plot;
  std::vector<const RoundTrip*> trades;
  for (const auto& trip : book.closed) {
    // The cost is the divisor of the return, so it must be positive; the negated form also drops
    // NaN. The later loops dereference `closedAt` on the strength of this test.
    if (!trip.isScored() || !trip.closedAt || !(trip.costOfSold > 0)) continue;
    if (network && trip.asset.network.id() != network->id()) continue;
    trades.push_back(&trip);
  }
  std::vector<const RuleBook::Rule*> rules;
  for (const auto& rule : book.rules)
    if (!network || !rule.insight.network || sameNetwork(rule.insight.network, network)) rules.push_back(&rule);
  // With several networks shown together, the same kind of stop can appear once per network, and
  // the suffix tells them apart.
  const bool suffixed = !network && networks.size() >= 2;
  const auto suffix = [&](const RuleBook::Rule& rule) {
    if (!suffixed) return std::string{};
    return " \u00b7 " + (rule.insight.network ? rule.insight.network->name() : std::string{});
  };
  for (const auto* rule : rules)
    if (rule->insight.replay && rule->insight.replay->holdLimit)
      // A time stop's line: the hold it allows
      plot.timeStops.push_back({rule->insight.id, *rule->insight.replay->holdLimit,
                                L10n("Time stop %@", {Display::tick(*rule->insight.replay->holdLimit)}) + suffix(*rule),
                                rule->insight.network});
  for (const auto* rule : rules)
    if (rule->insight.replay && rule->insight.replay->lossLimit)
      // A price stop's line: the loss it allows
      plot.priceStops.push_back({rule->insight.id, -*rule->insight.replay->lossLimit,
                                 L10n("Price stop \u2212%@", {Fmt::pct(*rule->insight.replay->lossLimit)}) +
                                     suffix(*rule),
                                 rule->insight.network});

  // The bounds come from the trades that become dots, and from nothing else but the price
  // stops, so a dropped trade cannot stretch an axis.
  if (!trades.empty()) {
    double shortest = INFINITY, longest = 0, lowest = INFINITY;
    std::vector<double> returns;
    for (const auto* trip : trades) {
      // A trade closed the moment it opened counts as 1, because the logarithmic axis has no place
      // for 0.
      const double hold = std::max(1.0, *trip->closedAt - trip->openedAt);
      shortest = std::min(shortest, hold);
      longest = std::max(longest, hold);
      const double ret = trip->realizedPnL() / trip->costOfSold;
      returns.push_back(ret);
      lowest = std::min(lowest, ret);
    }
    // Dividing and multiplying by the same factor gives equal margins on a logarithmic axis: holds
    // of 60 to 6000 give bounds of 37.5 and 9600.
    plot.xMin = std::max(1.0, shortest / 1.6);
    plot.xMax = longest * 1.6;
    // Keeps at least a factor of ten between the bounds. A single hold of 100 would span 62.5 to
    // 160 and is widened to 625, so place() never divides by a zero width.
    if (plot.xMax <= 10 * plot.xMin) plot.xMax = 10 * plot.xMin;
    // Taking percentile98 and not the maximum keeps a few extreme wins from flattening the other
    // dots; returns above the bound are clamped onto it. The floor of 0.05 leaves room above zero
    // when every trade lost.
    plot.yHigh = std::max(0.05, 1.15 * percentile98(returns));
    if (!plot.priceStops.empty()) {
      double lowestLine = INFINITY;
      for (const auto& line : plot.priceStops) lowestLine = std::min(lowestLine, line.value);
      // Goes a tenth below the lower of the deepest stop and the worst trade: a stop at -0.3 and a
      // worst return of -0.2 give -0.33. The bottom never passes -1.05, just under a total loss.
      plot.yLow = std::max(-1.05, 1.1 * std::min(lowestLine, lowest));
    } else {
      plot.yLow = lowest > 0 ? 0 : std::max(-1.05, 1.1 * lowest);
    }
    // place() divides by the difference of these bounds, so they must not meet or cross.
    if (!(plot.yHigh > plot.yLow)) plot.yLow = plot.yHigh - 0.05;
    for (const auto* trip : trades) {
      Dot dot;
      dot.id = trip->id();
      // Moves dots outside the bounds onto the nearest edge instead of dropping them, so the
      // legend's counts still match what is drawn. The outcome below uses the unclamped profit.
      dot.hold = std::clamp(*trip->closedAt - trip->openedAt, plot.xMin, plot.xMax);
      dot.ret = std::clamp(trip->realizedPnL() / trip->costOfSold, plot.yLow, plot.yHigh);
      // A trade that exactly breaks even is counted and drawn as a loss.
      dot.win = trip->realizedPnL() > 0;
      dot.broke = !book.broken(*trip).empty();
      plot.wins += dot.win ? 1 : 0;
      plot.dots.push_back(std::move(dot));
    }
    plot.losses = static_cast<std::int64_t>(plot.dots.size()) - plot.wins;
  }
  // The shade needs one unambiguous limit that holds for all dots shown. A single stop bound to a
  // network therefore shades only while that network is chosen, not under "All".
  if (plot.timeStops.size() == 1 &&
      (!plot.timeStops[0].network || sameNetwork(plot.timeStops[0].network, network)))
    plot.shade = plot.timeStops[0].value;
  return plot;
}

ScatterPanel::ScatterPanel(RuleBook book, std::vector<Network> networks, QWidget* parent)
    : QWidget(parent), book_(std::move(book)), networks_(std::move(networks)) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);
  stack->addWidget(new PanelHeader(
      // The scatter panel's title
      qtext(L10n("Hold time \u00d7 return")),
      qtext(L10n("All closed trades. The lines show exit rules derived from your data.")), this));
  auto* legend = new QHBoxLayout;
  legend->setSpacing(16);
  // The legend keys return their text labels through the last argument; rebuild() writes the
  // counts into them.
  legend->addWidget(legendKey({}, PaletteColor::gain, KeyShape::circle, this, &wins_));
  legend->addWidget(legendKey({}, PaletteColor::loss, KeyShape::diamondWithoutColor, this, &losses_));
  legend->addSpacing(16);
  legend->addStretch(1);
  if (networks_.size() >= 2) {
    // All networks
    std::vector<SegmentedTabs::Item> items{{"", L10n("All"), std::nullopt, std::nullopt}};
    for (const auto& n : networks_) items.push_back({n.id(), n.name(), std::nullopt, std::nullopt});
    picker_ = new SegmentedTabs(qtext(L10n("Network")), std::move(items), "", SegmentedTabs::Look::rounded,
                                PaletteColor::well, this);
    connect(picker_, &SegmentedTabs::selectionChanged, this, [this](const std::string& value) {
      // The "All" tab carries an empty value, which matches no network id and leaves this unset,
      // meaning no filter.
      std::optional<Network> chosen;
      for (const auto& n : networks_)
        if (n.id() == value) chosen = n;
      setNetwork(chosen);
    });
    legend->addWidget(picker_);
  }
  stack->addLayout(legend);
  empty_ = new ThemedLabel(qtext(L10n("No closed trades.")), 13, QFont::Normal, PaletteColor::muted, this);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setMinimumHeight(static_cast<int>(std::ceil(zoomed(300))));
  stack->addWidget(empty_);
  chart_ = new ScatterChart(this);
  stack->addWidget(chart_);
  caption_ = new ThemedLabel(
      qtext(L10n("Shaded area: held past your time stop at a loss. Bright orange dots: trades that broke a rule.")), 12,
      QFont::Normal, PaletteColor::muted, this);
  caption_->setWordWrap(true);
  stack->addWidget(caption_);
  // Must come last, as it writes to the labels and the chart created above.
  rebuild();
}

void ScatterPanel::setNetwork(const std::optional<Network>& network) {
  network_ = network;
  // Brings the picker in line when the call did not come from it; with fewer than two networks
  // there is no picker.
  if (picker_) picker_->setSelection(network ? network->id() : std::string{});
  rebuild();
}

void ScatterPanel::rebuild() {
  plot_ = plot(book_, networks_, network_);
  // The legend's counts of winning and losing trades
  wins_->setText(qtext(L10n("Wins %lld", {plot_.wins})));
  losses_->setText(qtext(L10n("Losses %lld", {plot_.losses})));
  empty_->setVisible(plot_.dots.empty());
  chart_->setVisible(!plot_.dots.empty());
  caption_->setVisible(!plot_.dots.empty() && plot_.shade.has_value());
  // The chart is only painted, so its legend counts and stop labels are repeated as text for
  // screen readers, joined like "Wins 3, Losses 2, ...".
  std::vector<std::string> spoken{L10n("Wins %lld", {plot_.wins}), L10n("Losses %lld", {plot_.losses})};
  for (const auto& line : plot_.timeStops) spoken.push_back(line.label);
  for (const auto& line : plot_.priceStops) spoken.push_back(line.label);
  std::string value;
  for (std::size_t i = 0; i < spoken.size(); ++i) value += (i ? ", " : "") + spoken[i];
  chart_->setAccessibleName(qtext(L10n("Hold time \u00d7 return")));
  chart_->setAccessibleDescription(qtext(value));
  chart_->setPlot(plot_);
}

ScatterChart::ScatterChart(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void ScatterChart::setPlot(ScatterPanel::Plot plot) {
  plot_ = std::move(plot);
  // The extra 22 matches the row that plotArea() reserves for the time stops' tags, so the tags do
  // not take height from the dots. Both size hints follow this minimum.
  setMinimumHeight(static_cast<int>(std::ceil(zoomed(360))) + (plot_.timeStops.empty() ? 0 : 22));
  update();
}

QSize ScatterChart::sizeHint() const { return {560, minimumHeight()}; }
QSize ScatterChart::minimumSizeHint() const { return {240, minimumHeight()}; }

// The left edge depends on the widest return label, so it moves with the plot's bounds. With
// labels 36 wide in a widget of 560, the area runs from 42 to 552. The inner maxima keep it at
// least 1 point wide and high in a tiny widget.
QRectF ScatterChart::plotArea() const {
  const QFontMetricsF metrics(Theme::ui(11, QFont::Medium));
  double labelWidth = 0;
  for (const double mark : ScatterPanel::returnMarks(plot_.yLow, plot_.yHigh))
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(qtext(ScatterPanel::returnLabel(mark))));
  const double top = (plot_.timeStops.empty() ? 0 : 22) + 4;
  const double bottom = metrics.height() + kScatterAxisGap;
  const double left = labelWidth + kScatterAxisGap;
  return QRectF(QPointF(left, top), QPointF(std::max(left + 1, width() - 8.0), std::max(top + 1, height() - bottom)));
}

// Maps logarithms across and returns upwards: between 10 and 1000, a hold of 100 lands half-way.
// The tiny minimum keeps the logarithm finite for a hold of zero. Values outside the bounds give
// points outside the area, which the callers clip or skip.
QPointF ScatterChart::place(double hold, double ret) const {
  const QRectF area = plotArea();
  const double lx = std::log(plot_.xMin), hx = std::log(plot_.xMax);
  const double x = area.left() + (std::log(std::max(hold, 1e-9)) - lx) / (hx - lx) * area.width();
  const double y = area.bottom() - (ret - plot_.yLow) / (plot_.yHigh - plot_.yLow) * area.height();
  return {x, y};
}

void ScatterChart::paintEvent(QPaintEvent*) {
  if (plot_.dots.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = plotArea();
  const QFont axisFont = Theme::ui(11, QFont::Medium);
  const QFontMetricsF axisMetrics(axisFont);
  painter.setFont(axisFont);
  for (const double mark : ScatterPanel::returnMarks(plot_.yLow, plot_.yHigh)) {
    // Only y is used here, so any valid hold would do.
    const double y = place(plot_.xMin, mark).y();
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(0, y - axisMetrics.height() / 2, area.left() - kScatterAxisGap, axisMetrics.height()),
                  Qt::AlignRight | Qt::AlignVCenter, qtext(ScatterPanel::returnLabel(mark)), "ScatterChart axis");
  }
  const QString held = qtext(L10n("Held"));
  // Measured before the loop, because the tick labels must leave the right end of the row free for
  // this word.
  const double heldWidth = axisMetrics.horizontalAdvance(held) + 1;
  double lastRight = -1e9;
  for (const double mark : ScatterPanel::holdMarks(plot_.xMin, plot_.xMax)) {
    const double x = place(mark, 0).x();
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    const QString text = qtext(Display::tick(mark));
    const double w = axisMetrics.horizontalAdvance(text) + 1;
    const double left = std::clamp(x - w / 2, area.left(), area.right() - w);
    // Skips only the label; its grid line is already drawn. If the last label ended at 140, one
    // starting at 144 is dropped, and the next is still compared with 140.
    if (left < lastRight + 6 || left + w > area.right() - heldWidth - 6) continue;
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(left, area.bottom() + kScatterAxisGap / 2, w, axisMetrics.height()), Qt::AlignLeft,
                  text, "ScatterChart axis");
    lastRight = left + w;
  }
  painter.setPen(Theme::color(PaletteColor::muted));
  TextFit::draw(painter, QRectF(area.right() - heldWidth, area.bottom() + kScatterAxisGap / 2, heldWidth,
                                axisMetrics.height()),
                Qt::AlignRight, held, "ScatterChart axis");

  painter.save();
  // The 6 point allowance keeps dots on an edge whole, as their marks reach at most about 4 points
  // from the centre. It also cuts off stop lines beyond the bounds.
  painter.setClipRect(area.adjusted(-6, -6, 6, 6));
  if (plot_.shade && *plot_.shade < plot_.xMax) {
    // The region runs right from the stop and down from a return of zero. A stop below `xMin`
    // starts at the left edge, and one at or past `xMax` shades nothing.
    const QPointF from = place(std::max(*plot_.shade, plot_.xMin), 0);
    const QPointF to = place(plot_.xMax, plot_.yLow);
    painter.fillRect(QRectF(from, to).normalized(), Theme::color(PaletteColor::lossSoft));
  }
  painter.setPen(QPen(Theme::color(PaletteColor::muted, 0.45), 1));
  const double zero = place(plot_.xMin, 0).y();
  painter.drawLine(QPointF(area.left(), zero), QPointF(area.right(), zero));

  // Without colour, shape carries the outcome: wins stay circles, losses that broke a rule become
  // crosses and other losses diamonds. With colour, all are circles and the broken losses stand
  // out by full opacity. A win looks the same whether or not it broke a rule.
  const bool withoutColor = environmentFlag(this, "qxWithoutColor");
  const double r = std::sqrt(30.0) / 2;
  for (const auto& dot : plot_.dots) {
    const QPointF c = place(dot.hold, dot.ret);
    const double opacity = dot.win ? 0.8 : dot.broke ? 1.0 : 0.6;
    const QColor color = Theme::color(dot.win ? PaletteColor::gain : PaletteColor::loss, opacity);
    if (!withoutColor || dot.win) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(c, r, r);
    } else if (dot.broke) {
      painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
      painter.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      const double d = r * 1.3;
      painter.drawPolygon(QPolygonF({c + QPointF(0, -d), c + QPointF(d, 0), c + QPointF(0, d), c + QPointF(-d, 0)}));
    }
  }
  QPen dashed(Theme::color(PaletteColor::accent, 0.8), 1);
  // Dash lengths are multiples of the pen's width, so the pattern would scale with a thicker line.
  dashed.setDashPattern({4, 3});
  for (const auto& line : plot_.timeStops) {
    const double x = place(line.value, 0).x();
    painter.setPen(dashed);
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  QPen priceDash(Theme::color(PaletteColor::accent, 0.7), 1);
  priceDash.setDashPattern({4, 3});
  for (const auto& line : plot_.priceStops) {
    const double y = place(plot_.xMin, line.value).y();
    painter.setPen(priceDash);
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  }
  // The clip ends here because the tags sit above the plot area and would be cut away.
  painter.restore();

  // Labels: the time stops' tags above the plot, the price stops' capsules by their lines.
  const QFont tagFont = Theme::ui(11, QFont::Medium);
  const QFontMetricsF tagMetrics(tagFont);
  painter.setFont(tagFont);
  for (const auto& line : plot_.timeStops) {
    const double x = place(line.value, 0).x();
    // The line of a stop outside the bounds was clipped, so a tag would point at nothing; 1 point
    // of slack covers rounding at the edges.
    if (x < area.left() - 1 || x > area.right() + 1) continue;
    const QString text = qtext(line.label);
    const double w = tagMetrics.horizontalAdvance(text) + 12;
    const double h = tagMetrics.height() + 4;
    double left = x - w / 2;
    switch (ScatterPanel::labelSide(line, plot_.timeStops)) {
      case ScatterPanel::Side::trailing: left = x - 2 - w; break;
      case ScatterPanel::Side::leading: left = x + 2; break;
      case ScatterPanel::Side::centre: break;
    }
    // Held inside the widget and not the plot area, so a tag near the left edge may reach over the
    // axis column. The inner max keeps the clamp's bounds in order when the tag is wider than the
    // widget.
    left = std::clamp(left, 0.0, std::max(0.0, width() - w));
    const QRectF box(left, area.top() - 2 - h, w, h);
    QPainterPath tag;
    tag.addRoundedRect(box, 4, 4);
    painter.fillPath(tag, Theme::color(PaletteColor::accentSoft));
    painter.setPen(Theme::color(PaletteColor::accentInk));
    TextFit::draw(painter, box.adjusted(6, 2, -6, -2), Qt::AlignCenter, text, "ScatterChart time stop");
  }
  for (std::size_t i = 0; i < plot_.priceStops.size(); ++i) {
    const auto& line = plot_.priceStops[i];
    const double y = place(plot_.xMin, line.value).y();
    const QString text = qtext(line.label);
    const double w = tagMetrics.horizontalAdvance(text) + 12;
    const double h = tagMetrics.height() + 4;
    // Alternates by index: even ones sit below their line at the left, odd ones above it at the
    // right. Two stops close together thus keep their capsules apart.
    const bool below = i % 2 == 0;
    const QRectF box(below ? area.left() + 2 : area.right() - 2 - w, below ? y + 2 : y - 2 - h, w, h);
    QPainterPath capsule;
    capsule.addRoundedRect(box, h / 2, h / 2);
    painter.fillPath(capsule, Theme::color(PaletteColor::surface, 0.92));
    painter.strokePath(capsule, QPen(Theme::color(PaletteColor::accent, 0.35), 1));
    painter.setPen(Theme::color(PaletteColor::accentInk));
    TextFit::draw(painter, box.adjusted(6, 2, -6, -2), Qt::AlignCenter, text, "ScatterChart price stop");
  }
}

}  // namespace qx::app
