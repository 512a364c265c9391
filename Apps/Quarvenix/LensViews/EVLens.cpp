/*
 * Shows a trader's running result against its EV as a chart, with lists of the trades furthest
 * above and below. The constructor builds the header, then either a notice or an EVChart with its
 * legend, then the two lists if the report names trades for them. EVChart keeps its own series,
 * and its geometry starts from domain: plotArea takes the value range from it, and dateAt and
 * paintEvent use both to convert between dates, values and pixels. Hovering swaps the labels at
 * the line ends for a readout of one point. The static helpers of EVLens supply the texts and the
 * nearest point, so the chart and the lens word and round figures alike.
 */
#include "LensViews/EVLens.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Charts/GapChart.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "LensViews/LensTexts.h"
#include "Theme/Axis.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr double kEVTopPad = 10;
constexpr double kEVAxisGap = 6;

// A NaN or an infinity is written as zero, so no text in this lens has to deal with one.
std::string signedUsd(double value) { return Display::usd(std::isfinite(value) ? value : 0, true); }

/// A chromeless button around a row of labels; the whole rectangle takes clicks.
class EVRow : public HoverButton {
 public:
  // Both size hints come from the installed layout, because the row's content is its child labels
  // and not a button text. A layout must therefore be set before a hint is asked for.
  explicit EVRow(QWidget* parent = nullptr) : HoverButton(parent) { setCursor(Qt::PointingHandCursor); }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  // Painting nothing removes the button's own look; the child labels draw themselves.
  void paintEvent(QPaintEvent*) override {}
};

/// A legend swatch: a capsule of a line's colour, or the band's rounded rectangle.
class EVSwatch : public QWidget {
 public:
  EVSwatch(QColor color, double height, double radius, QWidget* parent = nullptr)
      : QWidget(parent), color_(color), radius_(radius) {
    // Rounding up keeps a thin swatch from losing a pixel when the zoom gives a fractional height.
    setFixedSize(static_cast<int>(std::ceil(zoomed(14))), static_cast<int>(std::ceil(zoomed(height))));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The radius is held to half the height, the point at which the ends become full half circles:
    // height 3 with radius 1.5 gives a capsule.
    shape.addRoundedRect(QRectF(rect()), std::min(radius_, height() / 2.0), std::min(radius_, height() / 2.0));
    painter.fillPath(shape, color_);
  }

 private:
  QColor color_;
  double radius_;
};

}  // namespace

// The scan does not rely on the series being sorted. The strict comparison lets the earlier point
// win a tie: with points at 10 and 20, a date of 15 gives index 0. An empty series gives no index.
std::optional<std::size_t> EVLens::nearest(const std::vector<EVReport::Point>& series, Date at) {
  std::optional<std::size_t> best;
  double bestGap = 0;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const double gap = std::abs(series[i].at - at);
    if (!best || gap < bestGap) {
      best = i;
      bestGap = gap;
    }
  }
  return best;
}

// The order is fixed: paintEvent measures and colours these lines by index, with the day first in
// a lighter font. A change here needs the same change to its tints.
std::array<std::string, 4> EVLens::readout(const EVReport::Point& point) {
  return {Fmt::day(point.at),
          // The trader's running result at one point of the chart
          L10n("Your result %@", {signedUsd(point.realized)}),
          // The running EV at one point of the chart
          L10n("EV %@", {signedUsd(point.ev)}),
          // Where the middle 68% of random buyers stood at one point of the chart
          L10n("68% of random buyers: %@ to %@", {signedUsd(point.low1), signedUsd(point.high1)})};
}

// Only the last point is spoken, since the series is cumulative and its end holds the totals.
std::string EVLens::spoken(const std::vector<EVReport::Point>& series) {
  if (series.empty()) return {};
  const auto& last = series.back();
  return L10n("Cumulative total after each closed trade. Your result: %@. EV: %@. Random buyers: %@ to %@ for 68% of "
              "them.",
              {signedUsd(last.realized), signedUsd(last.ev), signedUsd(last.low1), signedUsd(last.high1)});
}

// The focus covers the whole list, including trades beyond the rows on show, and marks the clicked
// one as selected.
TradeFocus EVLens::rowFocus(const std::string& title, const std::vector<std::string>& ids, const std::string& id) {
  TradeFocus focus;
  focus.title = title;
  focus.trips = std::set<std::string>(ids.begin(), ids.end());
  focus.selected = id;
  return focus;
}

PaletteColor EVLens::differenceTone(double difference) {
  // Only a shortfall is coloured. Zero and NaN fail the comparison and take the plain ink.
  return difference < 0 ? PaletteColor::lossInk : PaletteColor::ink;
}

EVLens::EVLens(EVReport report, std::map<std::string, RoundTrip> trips, ShowFocus show, QWidget* parent)
    : LensView(parent) {
  auto* stack = lensStack(this);
  stack->setSpacing(12);
  header_ = lensHeader(
      // The result-against-EV lens's title
      L10n("Your result vs. EV"),
      // Trades compared of all, the result, the EV and how far apart they lie
      Display::inflected("%lld of ^[%lld trade](inflect: true) · result %@ · EV %@ · %@",
           {report.covered, report.of, signedUsd(report.realized), signedUsd(report.ev), sigma(report)}),
      // How the EV of a trade and the band of random buyers are made
      L10n("For each closed trade, Vornacle finds up to 30 comparable tokens on the same network and of the same age, "
           "traded at the same time with at least your position size, net of your buy and sell fees over your hold "
           "time. Their average return is the trade's EV. Your PnL minus EV reflects your selection, timing, and "
           "luck. The band shows where 1,000 random buyers ended up, picking one comparable token per trade."),
      this);
  stack->addWidget(header_);

  // Without points chart_ is not assigned and empty_ takes its place; the lists further down are
  // decided separately.
  if (report.series.empty()) {
    auto* empty = new ThemedLabel(qtext(L10n("No trade has enough similar tokens yet.")), 13, QFont::Normal,
                                  PaletteColor::muted, this);
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(static_cast<int>(std::ceil(zoomed(120))));
    empty_ = empty;
    stack->addWidget(empty);
  } else {
    chart_ = new EVChart(report.series, this);
    stack->addWidget(chart_);
    auto* legend = new QWidget(this);
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // A swatch and its label sit in a nested box with a gap of 6, closer than the 16 between
    // entries, so each pair reads as one.
    const auto item = [&](const std::string& text, QColor color, double height, double radius) {
      auto* box = new QHBoxLayout;
      box->setSpacing(6);
      box->addWidget(new EVSwatch(color, height, radius, legend), 0, Qt::AlignVCenter);
      box->addWidget(new ThemedLabel(qtext(text), 12, QFont::Normal, PaletteColor::body, legend), 0, Qt::AlignVCenter);
      row->addLayout(box);
    };
    // The legend of the chart's lines and band
    item(L10n("Your result"), Theme::color(PaletteColor::chart), 3, 1.5);
    item(L10n("EV"), Theme::color(PaletteColor::accent), 3, 1.5);
    item(L10n("Random buyers, 68% and 95%"), Theme::color(PaletteColor::accent, 0.18), 10, 2);
    row->addStretch(1);
    // The swatches carry no text, so the legend as a whole names its three entries.
    legend->setAccessibleName(qtext(L10n("Your result") + ", " + L10n("EV") + ", " + L10n("Random buyers, 68% and 95%")));
    stack->addWidget(legend);
  }

  // One filled list is enough to build both boxes. The loops over items 0 and 1 below and in
  // arrangeLists depend on both being there.
  if (!report.above.empty() || !report.below.empty()) {
    lists_ = new QWidget(this);
    listsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, lists_);
    listsLayout_->setContentsMargins(0, 4, 0, 0);
    const auto list = [&](const std::string& title, const std::vector<std::string>& ids,
                          std::vector<QAbstractButton*>& rows) {
      auto* box = new QWidget(lists_);
      box->setMaximumWidth(static_cast<int>(std::lround(zoomed(380))));
      auto* column = new QVBoxLayout(box);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(6);
      column->addWidget(new ThemedLabel(qtext(title), 12, QFont::DemiBold, PaletteColor::body, box));
      // The limit counts the ids looked at, not the rows made: an id without figures in
      // report.trades is skipped and no later id moves up to fill its place.
      for (std::size_t i = 0; i < std::min(ids.size(), kRows); ++i) {
        const auto trade = report.trades.find(ids[i]);
        if (trade == report.trades.end()) continue;
        const auto trip = trips.find(ids[i]);
        auto* rowButton = new EVRow(box);
        rowButton->setToolTip(plainToolTip(L10n("Open the trade")));
        auto* line = new QHBoxLayout(rowButton);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // A trade missing from trips still gets its row, with an empty symbol, because its figures
        // come from the report.
        line->addWidget(new ThemedLabel(qtext(trip == trips.end() ? std::string{} : trip->second.symbol), 12.5,
                                        QFont::DemiBold, PaletteColor::ink));
        // One trade's result and its EV in the lists beside the chart
        line->addWidget(new ThemedLabel(qtext(L10n("result %@ · EV %@", {signedUsd(trade->second.realized),
                                                                          signedUsd(trade->second.ev)})),
                                        12.5, QFont::Normal, PaletteColor::body));
        line->addStretch(1);
        line->addSpacing(8);
        const double difference = trade->second.realized - trade->second.ev;
        line->addWidget(new ThemedLabel(qtext(signedUsd(difference)), 12.5, QFont::Medium, differenceTone(difference)));
        // Clicks on the labels must fall through to the button, or only the gaps between them
        // would react. This has to run after the labels are in the row, since it changes the
        // children present at that moment.
        for (auto* child : rowButton->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        const TradeFocus focus = rowFocus(title, ids, ids[i]);
        // The handler runs long after the constructor has returned, so it copies show and focus
        // instead of referring to ids or report. An empty show makes the click do nothing.
        connect(rowButton, &QAbstractButton::clicked, rowButton, [show, focus] {
          if (show) show(focus);
        });
        column->addWidget(rowButton);
        rows.push_back(rowButton);
      }
      column->addStretch(1);
      return box;
    };
    // The trades whose result was the most above their EV
    listsLayout_->addWidget(list(L10n("Most above EV"), report.above, above_), 0, Qt::AlignTop | Qt::AlignLeft);
    // The trades whose result was the most below their EV
    listsLayout_->addWidget(list(L10n("Most below EV"), report.below, below_), 0, Qt::AlignTop | Qt::AlignLeft);
    // The stretch is the third item of the layout and takes the spare width, so the lists stay
    // together at the left.
    listsLayout_->addStretch(1);
    // Narrow enough to stack: the wider list alone, not the two side by side.
    int narrowest = 0;
    for (int i = 0; i < 2; ++i) narrowest = std::max(narrowest, listsLayout_->itemAt(i)->widget()->minimumSizeHint().width());
    // Without this lower bound the side by side direction would demand room for both lists, and
    // the lens could not become narrow enough for arrangeLists to stack them.
    lists_->setMinimumWidth(narrowest);
    stack->addWidget(lists_);
    arrangeLists();
  }
  stack->addStretch(1);
}

// Without lists there is no layout, and the answer is false.
bool EVLens::sideBySide() const { return listsLayout_ && listsLayout_->direction() == QBoxLayout::LeftToRight; }

void EVLens::arrangeLists() {
  if (!listsLayout_) return;
  // The sum starts with the gap of 28 used side by side. Lists that would like 300 and 260 need
  // 588: at that width they stand next to each other, at 587 they are stacked with a gap of 14.
  // Using the preferred widths, which do not depend on the direction, keeps the choice from
  // flipping back and forth.
  int needed = 28;
  for (int i = 0; i < 2; ++i)
    if (auto* item = listsLayout_->itemAt(i); item && item->widget()) needed += item->widget()->sizeHint().width();
  const bool fits = width() >= needed;
  listsLayout_->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  listsLayout_->setSpacing(fits ? 28 : 14);
}

void EVLens::resizeEvent(QResizeEvent* event) {
  LensView::resizeEvent(event);
  // This covers every later change of width; the constructor makes the first choice itself.
  arrangeLists();
}

EVChart::EVChart(std::vector<EVReport::Point> series, QWidget* parent) : HoverChart(parent), series_(std::move(series)) {
  // Tracking delivers mouse moves without a pressed button, which hovering needs.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(static_cast<int>(std::lround(zoomed(260))));
  // The text is built from series_, because the parameter has already been moved from.
  setAccessibleName(qtext(EVLens::spoken(series_)));
  // The colours are looked up while painting, so a repaint is enough to take on a new theme. With
  // the chart as context, the connection ends when the chart is destroyed.
  connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

std::optional<std::size_t> EVChart::shown() const {
  // The bound check lets callers index series_ with the result directly.
  if (const auto index = hover(); index && *index < series_.size()) return index;
  return std::nullopt;
}

TimeDomain EVChart::domain() const {
  TimeDomain d;
  if (series_.empty()) return d;
  d.from = series_.front().at;
  d.to = series_.front().at;
  // Starting both limits at 0 keeps the break-even line inside the range: values from 50 to 120
  // give 0 to 120 before rounding, and values from -80 to -20 give -80 to 0.
  d.low = 0;
  d.high = 0;
  for (const auto& p : series_) {
    d.from = std::min(d.from, p.at);
    d.to = std::max(d.to, p.at);
    for (const double v : {p.realized, p.ev, p.low1, p.high1, p.low2, p.high2}) {
      // One infinite value would stretch the range without end and flatten the chart, so values
      // that are not finite take no part.
      if (!std::isfinite(v)) continue;
      d.low = std::min(d.low, v);
      d.high = std::max(d.high, v);
    }
  }
  // A single point, or several on one date, has no span, and dateAt would return the same date for
  // any x. Widening both sides equally puts the point in the middle.
  if (!(d.to > d.from)) {
    d.from -= 43'200;
    d.to += 43'200;
  }
  std::tie(d.low, d.high) = GapPlot::roundedRange(d.low, d.high);
  return d;
}

QRectF EVChart::plotArea() const {
  if (series_.empty()) return {};
  const auto d = domain();
  const QFontMetricsF metrics(Theme::ui(11, QFont::Medium));
  double labelWidth = 0;
  // The left margin follows the widest axis label, so long amounts narrow the plot instead of
  // being cut off.
  for (const auto& label : Axis::usdLabels(Axis::ticks(d.low, d.high, 4), true))
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(qtext(label)));
  const double left = labelWidth + kEVAxisGap;
  const double bottom = metrics.height() + kEVAxisGap;
  // The end labels keep their ideal size: at a large text size the fixed inset grows.
  const QFontMetricsF endMetrics(Theme::ui(13, QFont::DemiBold));
  double endWidth = 0;
  for (const double value : {series_.back().realized, series_.back().ev})
    endWidth = std::max(endWidth, endMetrics.horizontalAdvance(qtext(signedUsd(value))));
  // The sum mirrors what paintEvent puts to the right of the last point: the dot's radius of about
  // 3.3, a gap of 6, the label, and 2 to spare. A label 60 wide needs about 71.3; the larger of
  // that and kTrailingInset is used. Changing the dot or the gap there means changing it here.
  const double inset = std::max(kTrailingInset, endWidth + 6 + std::sqrt(44.0) / 2 + 2);
  // The lower bounds keep the area at least 1 by 1 when the widget is smaller than its margins, so
  // dateAt has a width to divide by.
  return QRectF(QPointF(left, kEVTopPad),
                QPointF(std::max(left + 1, width() - inset), std::max(kEVTopPad + 1, height() - bottom)));
}

std::optional<Date> EVChart::dateAt(double x) const {
  const QRectF area = plotArea();
  if (area.isEmpty()) return std::nullopt;
  const auto d = domain();
  // With the plot from 50 to 450, an x of 150 lies a quarter of the way along. An x outside the
  // plot gives a date beyond the domain, for which pick still finds the nearest point.
  return d.from + (x - area.left()) / area.width() * (d.to - d.from);
}

std::optional<std::size_t> EVChart::pick(Date at) const { return EVLens::nearest(series_, at); }

QSize EVChart::sizeHint() const { return {480, height()}; }
QSize EVChart::minimumSizeHint() const { return {200, height()}; }

void EVChart::paintEvent(QPaintEvent*) {
  if (series_.empty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = plotArea();
  const auto d = domain();
  const auto xOf = [&](Date date) { return d.x(date, area); };
  const auto yOf = [&](double value) { return d.y(value, area); };

  GapPlot::paintValueAxis(painter, area, d.low, d.high, yOf, "EVChart axis");
  GapPlot::paintDayAxis(painter, area, width(), Axis::dayMarks(d.from, d.to, Calendar::current(), 4), xOf, "EVChart axis");
  paintBreakEven(painter, area, yOf(0));
  // Straight segments between the points for the bands and both lines alike.
  const auto band = [&](auto low, auto high, double opacity) {
    QPainterPath path;
    path.moveTo(xOf(series_[0].at), yOf(high(series_[0])));
    for (std::size_t i = 1; i < series_.size(); ++i) path.lineTo(xOf(series_[i].at), yOf(high(series_[i])));
    for (std::size_t i = series_.size(); i-- > 0;) path.lineTo(xOf(series_[i].at), yOf(low(series_[i])));
    path.closeSubpath();
    if (series_.size() == 1) {
      // One point has no width: a thin bar stands for it.
      const double x = xOf(series_[0].at);
      path = QPainterPath();
      path.addRect(QRectF(QPointF(x - 1, yOf(high(series_[0]))), QPointF(x + 1, yOf(low(series_[0])))));
    }
    painter.fillPath(path, Theme::color(PaletteColor::accent, opacity));
  };
  // The wide band comes first and the narrow one lies over it. Where they overlap the opacities
  // combine to 1 - 0.92 * 0.84, about 0.23, which makes the middle darker.
  band([](const EVReport::Point& p) { return p.low2; }, [](const EVReport::Point& p) { return p.high2; }, 0.08);
  band([](const EVReport::Point& p) { return p.low1; }, [](const EVReport::Point& p) { return p.high1; }, 0.16);
  const auto line = [&](auto value) {
    QPainterPath path;
    path.moveTo(xOf(series_[0].at), yOf(value(series_[0])));
    for (std::size_t i = 1; i < series_.size(); ++i) path.lineTo(xOf(series_[i].at), yOf(value(series_[i])));
    return path;
  };
  painter.setBrush(Qt::NoBrush);
  {
    QPen pen(Theme::color(PaletteColor::accent), 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    // Qt counts dashes in pen widths, so dividing by the width of 2 gives dashes 5 long with gaps
    // of 3.
    pen.setDashPattern({5 / 2.0, 3 / 2.0});
    painter.setPen(pen);
    painter.drawPath(line([](const EVReport::Point& p) { return p.ev; }));
  }
  // The result is drawn after the EV, so it stays whole where the lines cross.
  painter.setPen(QPen(Theme::color(PaletteColor::chart), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(line([](const EVReport::Point& p) { return p.realized; }));

  if (const auto index = shown()) {
    const auto& p = series_[*index];
    const double x = xOf(p.at);
    painter.setPen(QPen(Theme::color(PaletteColor::ink, 0.25), 1));
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    const auto lines = EVLens::readout(p);
    const QFont dayFont = Theme::ui(12);
    const QFont figureFont = Theme::ui(12, QFont::DemiBold);
    const QFontMetricsF dayMetrics(dayFont);
    const QFontMetricsF figureMetrics(figureFont);
    double w = dayMetrics.horizontalAdvance(qtext(lines[0]));
    for (int i = 1; i < 4; ++i) w = std::max(w, figureMetrics.horizontalAdvance(qtext(lines[static_cast<std::size_t>(i)])));
    // The 6 is three gaps of 2 between four lines, matching the step of y in the loop below. The
    // box adds 10 at each side and 7 above and below.
    const double h = dayMetrics.height() + 3 * figureMetrics.height() + 6;
    QRectF box(0, 0, w + 20, h + 14);
    box.moveCenter(QPointF(x, 0));
    box.moveTop(area.top() + 4);
    // The box is centred on the point and then pushed back inside: 200 wide around x = 40 it would
    // begin at -60, so it moves to 0.
    if (box.left() < 0) box.moveLeft(0);
    if (box.right() > width()) box.moveRight(width());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::surface));
    painter.drawRoundedRect(box, 9, 9);
    double y = box.top() + 7;
    const PaletteColor tints[4] = {PaletteColor::muted, PaletteColor::body, PaletteColor::accentInk,
                                   PaletteColor::muted};
    for (std::size_t i = 0; i < 4; ++i) {
      const QFont& font = i == 0 ? dayFont : figureFont;
      const QFontMetricsF metrics(font);
      painter.setFont(font);
      painter.setPen(Theme::color(tints[i]));
      TextFit::draw(painter, QRectF(box.left() + 10, y, w + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    qtext(lines[i]), "EVChart readout");
      y += metrics.height() + 2;
    }
  } else {
    const auto& last = series_.back();
    const double x = xOf(last.at);
    const QFont endFont = Theme::ui(13, QFont::DemiBold);
    const QFontMetricsF endMetrics(endFont);
    painter.setFont(endFont);
    const double r = std::sqrt(44.0) / 2;
    const double yResult = yOf(last.realized);
    const double yEV = yOf(last.ev);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::chart));
    painter.drawEllipse(QPointF(x, yResult), r, r);
    painter.setBrush(Theme::color(PaletteColor::accent));
    painter.drawEllipse(QPointF(x, yEV), r, r);
    // Two labels closer than a line apart are spread around their middle, so both stay
    // readable; the higher value keeps the upper place.
    double labelResult = yResult;
    double labelEV = yEV;
    const double lineHeight = endMetrics.height();
    if (std::abs(yResult - yEV) < lineHeight) {
      const double middle = (yResult + yEV) / 2;
      const bool resultAbove = yResult <= yEV;
      labelResult = middle + (resultAbove ? -lineHeight / 2 : lineHeight / 2);
      labelEV = middle + (resultAbove ? lineHeight / 2 : -lineHeight / 2);
    }
    const auto end = [&](double value, double y, PaletteColor tint) {
      const QString text = qtext(signedUsd(value));
      painter.setPen(Theme::color(tint));
      // The label starts 6 past the dot's edge and is centred on the y it is given, which may
      // differ from the dot's own after the spreading above.
      TextFit::draw(painter, QRectF(x + r + 6, y - lineHeight / 2, endMetrics.horizontalAdvance(text) + 1, lineHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, text, "EVChart end");
    };
    end(last.realized, labelResult, PaletteColor::body);
    end(last.ev, labelEV, PaletteColor::accentInk);
  }
}

}  // namespace qx::app
