/*
 * Turns a shadow report and the trader's trips into a chart, a colour key and one row per book,
 * and passes button clicks in those rows on to the own-rules model. The functions in ShadowTab
 * pick runs, tints, strokes and wording without a painter, and both widgets draw from them. The
 * tab gives the chart its own copies of the books and runs, while it holds the report and review
 * through shared pointers. A starter's text does not come from the report: it is worked out again
 * from the adopted rules when it is asked for.
 */
#include "OwnRules/ShadowBooksTab.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Charts/GapChart.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Records/MarketFamily.h"
#include "Records/Review.h"
#include "Sample/Sample.h"
#include "Theme/Axis.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/PlainLabel.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace ShadowTab {

// The vote counts trips without a regime too, although they are dropped afterwards. Three Solana
// trips without a regime against two EVM trips in expansion make Solana the main family, and the
// result is empty.
std::vector<Stretch> stretches(const std::vector<RoundTrip>& trips) {
  // 1.–2. The family most trips belong to; hyperliquid and venue trips have no market.
  std::size_t solana = 0;
  std::size_t evm = 0;
  for (const RoundTrip& trip : trips) {
    const auto family = marketFamily(trip.asset.network);
    if (family == MarketFamily::solana) ++solana;
    if (family == MarketFamily::evm) ++evm;
  }
  // With both counts at zero, the tie rule below would name Solana although no trip belongs to it.
  if (solana == 0 && evm == 0) return {};
  const MarketFamily dominant = solana >= evm ? MarketFamily::solana : MarketFamily::evm;

  // 3. Its trips with a regime, by open time; equal times keep the trips' order.
  std::vector<const RoundTrip*> kept;
  for (const RoundTrip& trip : trips) {
    if (trip.regime && marketFamily(trip.asset.network) == dominant) kept.push_back(&trip);
  }
  // Sorts pointers into the caller's vector, so the trips themselves stay in place. The loop below
  // compares a trip with the latest run only, so without time order one run could break into
  // several.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt < b->openedAt; });

  // 4.–5. One run per change of regime; chop runs end the others but are not drawn.
  std::vector<Stretch> runs;
  // A run ends at the opening of its last trip, not at its close. Expansion at 10 and 20, chop at
  // 30 and expansion at 40 give the runs 10 to 20, 30 to 30 and 40 to 40.
  for (const RoundTrip* trip : kept) {
    if (!runs.empty() && runs.back().regime == *trip->regime) {
      runs.back().to = trip->openedAt;
    } else {
      runs.push_back({*trip->regime, trip->openedAt, trip->openedAt});
    }
  }
  // Chop may go only once the runs are built. Dropping its trips earlier would join the expansion
  // runs 10 to 20 and 40 to 40 into one from 10 to 40.
  std::erase_if(runs, [](const Stretch& run) { return run.regime == Regime::chop; });
  return runs;
}

// A run from 1000 to 1000 is drawn up to 4600, one from 1000 to 9000 keeps its end. The domain and
// the painting both use this value, so the widened end still lies inside the plot.
Date drawnEnd(const Stretch& stretch) { return std::max(stretch.from + 3600, stretch.to); }

// Everything but expansion gets the loss fill, chop included. That works because stretches() has
// erased the chop runs and the tab's legend asks for expansion and risk-off alone.
PaletteColor stretchFill(Regime regime) {
  return regime == Regime::expansion ? PaletteColor::gainSoft : PaletteColor::lossSoft;
}

// The result runs parallel to `books`, one tint per index, and the chart relies on that. Named and
// starter books share one counter that the other two kinds leave alone: live, named, as traded,
// starter, named, named give accent, 1.0, muted, 0.6, 0.35 and 1.0 again.
std::vector<Tint> colors(const std::vector<ShadowBook::Result>& books) {
  static constexpr double strengths[] = {1.0, 0.6, 0.35};
  std::vector<Tint> out;
  std::size_t written = 0;
  for (const auto& book : books) {
    switch (book.kind) {
      case ShadowBook::Policy::Kind::live: out.push_back({PaletteColor::accent, 1}); break;
      case ShadowBook::Policy::Kind::asTraded: out.push_back({PaletteColor::muted, 1}); break;
      case ShadowBook::Policy::Kind::named:
      case ShadowBook::Policy::Kind::starter: out.push_back({PaletteColor::chart, strengths[written++ % 3]}); break;
    }
  }
  return out;
}

// Dash lengths are in the painter's units and do not depend on the line's width; the chart
// converts them. It reads entries 0 and 1 of a dash that is not empty, so a new dash needs at
// least two.
Stroke stroke(ShadowBook::Policy::Kind kind) {
  if (kind == ShadowBook::Policy::Kind::live) return {2.4, {}};
  if (kind == ShadowBook::Policy::Kind::asTraded) return {1.4, {4, 3}};
  return {1.4, {}};
}

std::string detail(const ShadowBook::Result& book) {
  using Kind = ShadowBook::Policy::Kind;
  std::vector<std::string> parts;
  if (book.kind == Kind::live) parts.push_back(L10n("The rules you're following now, backtested from your first trade"));
  if (book.kind == Kind::asTraded) parts.push_back(L10n("Your trades as you made them"));
  if (book.kind != Kind::asTraded && book.skipped.empty() && book.changed.empty()) {
    parts.push_back(L10n("No trade changed"));
  }
  // The %lld in the texts stands for a signed long long, while size() returns an unsigned type.
  const auto count = [](std::size_t n) { return static_cast<long long>(n); };
  if (!book.skipped.empty()) {
    parts.push_back(Display::inflected("^[%lld trade](inflect: true) not bought", {count(book.skipped.size())}));
  }
  if (!book.changed.empty()) {
    parts.push_back(Display::inflected("^[%lld trade](inflect: true) changed", {count(book.changed.size())}));
  }
  if (!book.cashCut.empty()) {
    parts.push_back(Display::inflected(
        "^[%lld buy](inflect: true) sized down because capital was tied up in other positions",
        {count(book.cashCut.size())}));
  }
  const auto names = [](const std::vector<std::string>& list) {
    std::string joined;
    for (const auto& name : list) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
  };
  // Rules that act on each trade as in the replay, not on the book's own history
  if (!book.notCoupled.empty()) parts.push_back(L10n("not run in time order: %@", {names(book.notCoupled)}));
  // Rules of a written book that the book runs without, because each has a problem
  if (!book.leftOut.empty()) parts.push_back(L10n("excluded due to an issue: %@", {names(book.leftOut)}));
  std::string line;
  for (const auto& part : parts) line += (line.empty() ? "" : " \u00B7 ") + part;
  return line;
}

std::string axisLabel(double value) { return value == 0 ? Fmt::zeroUSD() : Display::usd(value, false); }

PaletteColor totalTint(double total) { return total < 0 ? PaletteColor::lossInk : PaletteColor::ink; }

}  // namespace ShadowTab

// ---- The chart ----------------------------------------------------------------------------------

namespace {

/// The plot's reach over the data: every book's points and every stretch.
struct ShadowDomain {
  Date first{};
  Date last{};
  double low{};
  double high{};
};

// Low and high start at 0, so zero is part of the range before rounding: values from 50 to 120
// give 0 to 120. With neither points nor stretches the times stay 0 and 1, which still leaves a
// span to divide by.
ShadowDomain shadowDomain(const std::vector<ShadowBook::Result>& books, const std::vector<ShadowTab::Stretch>& stretches) {
  bool any = false;
  ShadowDomain d{0, 1, 0, 0};
  // The first time seen replaces the starting values. Taking the minimum against the initial 0
  // would stretch the axis all the way back to date 0.
  const auto time = [&](Date at) {
    d.first = any ? std::min(d.first, at) : at;
    d.last = any ? std::max(d.last, at) : at;
    any = true;
  };
  for (const auto& book : books) {
    for (const auto& point : book.equity) {
      time(point.at);
      d.low = std::min(d.low, point.value);
      d.high = std::max(d.high, point.value);
    }
  }
  for (const auto& stretch : stretches) {
    time(stretch.from);
    time(ShadowTab::drawnEnd(stretch));
  }
  // A single point, or several at one moment, leaves no span, and px in paintEvent divides by it.
  // A lone point at 5000 gets the span 5000 to 8600.
  if (!(d.last > d.first)) d.last = d.first + 3600;
  // py in paintEvent divides by high minus low, so the rounded range must not be empty, even for
  // books that stay at 0.
  std::tie(d.low, d.high) = GapPlot::roundedRange(d.low, d.high);
  return d;
}

}  // namespace

// The tints are taken from `books_`, since the parameter has already been moved from. This needs
// `books_` declared before `colors_` in the class, because members are initialised in the order of
// declaration.
ShadowBooksChart::ShadowBooksChart(std::vector<ShadowBook::Result> books, std::vector<ShadowTab::Stretch> stretches,
                                   Calendar calendar, QWidget* parent)
    : QWidget(parent),
      books_(std::move(books)),
      stretches_(std::move(stretches)),
      colors_(ShadowTab::colors(books_)),
      calendar_(std::move(calendar)) {
  setObjectName("shadowBooksChart");
  TextFit::paintsOwnText(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(static_cast<int>(std::ceil(zoomed(240))));
  // The fixed height is a number worked out once from the zoom, so a theme change has to set it
  // again; a repaint alone would keep the old height. Passing `this` as context ends the
  // connection with the chart.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    setFixedHeight(static_cast<int>(std::ceil(zoomed(240))));
    update();
  });
  // The chart paints its text instead of using child labels, so a screen reader gets the names and
  // totals from this string.
  std::string spoken;
  for (const auto& book : books_) {
    spoken += (spoken.empty() ? "" : ". ") + book.name + " " + Display::usd(book.total, true);
  }
  setAccessibleName(qtext(spoken));
}

QSize ShadowBooksChart::sizeHint() const { return {static_cast<int>(zoomed(560)), static_cast<int>(std::ceil(zoomed(240)))}; }
QSize ShadowBooksChart::minimumSizeHint() const { return {static_cast<int>(zoomed(240)), static_cast<int>(std::ceil(zoomed(240)))}; }

// The order matters twice. The legend comes first because its last row sets the plot's top, and
// the axis labels are measured before the plot exists because the widest sets its left edge. After
// that, later drawing covers earlier: stretches, grid, dates, then the books' lines.
void ShadowBooksChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFont font = Theme::ui(11);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  const double lineHeight = std::ceil(metrics.height());

  // The books' legend along the top, wrapping when the names run out of room.
  double x = 0;
  double y = 0;
  const double swatch = zoomed(14);
  for (std::size_t i = 0; i < books_.size(); ++i) {
    const QString name = qtext(books_[i].name);
    const double width = swatch + 4 + std::ceil(metrics.horizontalAdvance(name)) + 1;
    // With 300 to fill and entries 140 wide, the second starts at 152 and ends at 292, and the
    // third would start at 304 and wraps. The test x > 0 keeps a name wider than the chart from
    // leaving an empty row above it.
    if (x > 0 && x + width > this->width()) {
      x = 0;
      y += lineHeight + 2;
    }
    const auto line = ShadowTab::stroke(books_[i].kind);
    QPen pen(Theme::color(colors_[i]), line.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // A dash of 4 on and 3 off at width 1.4 becomes about 2.86 and 2.14, which the pen multiplies
    // back to 4 and 3.
    if (!line.dash.empty()) pen.setDashPattern({line.dash[0] / line.width, line.dash[1] / line.width});
    painter.setPen(pen);
    painter.drawLine(QPointF(x, y + lineHeight / 2), QPointF(x + swatch, y + lineHeight / 2));
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(x + swatch + 4, y, width - swatch - 4, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                  name, "shadow chart legend");
    x += width + 12;
  }
  // The extra half line leaves room for an axis label centred on the plot's top edge. With a line
  // height of 14 and one legend row this gives 14 + 8 + 7 = 29, without books 7.
  const double top = (books_.empty() ? 0 : y + lineHeight + 8) + lineHeight / 2;

  // The value axis at the leading edge, one grid line per value.
  const ShadowDomain d = shadowDomain(books_, stretches_);
  const auto values = Axis::ticks(d.low, d.high, 4);
  double labelWidth = 0;
  for (double value : values) {
    labelWidth = std::max(labelWidth, std::ceil(metrics.horizontalAdvance(qtext(ShadowTab::axisLabel(value)))) + 1);
  }
  // The lower bound of 1 keeps the plot from a zero or negative size in a very small widget. Below
  // it, the dates start 4 down and take one line, which fits the line plus 6 set aside here.
  const QRectF plot(labelWidth + 6, top, std::max(1.0, width() - labelWidth - 6), std::max(1.0, height() - top - lineHeight - 6));
  const auto px = [&](Date at) { return plot.left() + (at - d.first) / (d.last - d.first) * plot.width(); };
  // Widget y grows downwards, so values are subtracted from the bottom. For a range of −50 to 150
  // on a plot 160 high with its bottom at 200, zero lands at 200 − 50 / 200 × 160 = 160.
  const auto py = [&](double value) { return plot.bottom() - (value - d.low) / (d.high - d.low) * plot.height(); };

  // The regime stretches behind everything else.
  painter.setPen(Qt::NoPen);
  for (const auto& stretch : stretches_) {
    painter.setBrush(Theme::color(ShadowTab::stretchFill(stretch.regime)));
    const double left = px(stretch.from);
    painter.drawRect(QRectF(left, plot.top(), std::max(0.0, px(ShadowTab::drawnEnd(stretch)) - left), plot.height()));
  }
  painter.setBrush(Qt::NoBrush);
  for (double value : values) {
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.drawLine(QPointF(plot.left(), py(value)), QPointF(plot.right(), py(value)));
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(0, py(value) - lineHeight / 2, labelWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                  qtext(ShadowTab::axisLabel(value)), "shadow chart axis");
  }

  // The dates along the bottom: the first and last day and two between.
  const int dates = plot.width() > zoomed(320) ? 4 : 2;
  double lastRight = -1e9;
  for (const auto& mark : Axis::dayMarks(d.first, d.last, calendar_, dates)) {
    const QString text = qtext(mark.label);
    const double width = std::ceil(metrics.horizontalAdvance(text)) + 1;
    // Centres a date on its day but pushes it inside the plot: for a plot from 40 to 440, a label
    // 50 wide at the right edge moves from 415 to 390. The inner maximum matters when a label is
    // wider than the plot, since std::clamp is undefined with an upper bound below the lower.
    const double left = std::clamp(px(mark.at) - width / 2, plot.left(), std::max(plot.left(), plot.right() - width));
    // A date closer than 8 to the one drawn before it is left out, so the earlier one wins. The
    // far negative start value lets the first date through.
    if (left < lastRight + 8) continue;
    painter.setPen(Theme::color(PaletteColor::muted));
    TextFit::draw(painter, QRectF(left, plot.bottom() + 4, width, lineHeight), Qt::AlignCenter, text, "shadow chart dates");
    lastRight = left + width;
  }

  // Each book's line, in the report's order.
  for (std::size_t i = 0; i < books_.size(); ++i) {
    const auto& equity = books_[i].equity;
    // front() on an empty vector is undefined. Skipping by index keeps the remaining books matched
    // to their tints.
    if (equity.empty()) continue;
    QPainterPath path(QPointF(px(equity.front().at), py(equity.front().value)));
    for (std::size_t p = 1; p < equity.size(); ++p) path.lineTo(px(equity[p].at), py(equity[p].value));
    const auto line = ShadowTab::stroke(books_[i].kind);
    QPen pen(Theme::color(colors_[i]), line.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt's default limit is 2, which cuts the points of sharp turns off much sooner.
    pen.setMiterLimit(10);
    // Qt counts a dash in pen widths.
    if (!line.dash.empty()) pen.setDashPattern({line.dash[0] / line.width, line.dash[1] / line.width});
    painter.setPen(pen);
    painter.drawPath(path);
  }
}

// ---- The tab ------------------------------------------------------------------------------------

namespace {

/// A row's divider, laid over the row's top edge.
class ShadowRowFrame : public QWidget {
 public:
  explicit ShadowRowFrame(bool divider) : divider_(divider) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // The line is painted and takes no space in the layout, so a divider does not change a row's
    // height.
    if (!divider_) return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), Theme::color(PaletteColor::hairline));
  }

 private:
  bool divider_;
};

}  // namespace

// The published state and both models are kept as references and must outlive the tab. Report and
// review may be null: the tab then shows a chart without lines or without stretches, and without a
// report it has no rows.
ShadowBooksTab::ShadowBooksTab(const Published& published, RulesModel& rulesModel, OwnRulesModel& ownRulesModel,
                               std::shared_ptr<const ShadowReport> report, std::shared_ptr<const Review> review,
                               QWidget* parent)
    : QWidget(parent),
      published_(published),
      rulesModel_(rulesModel),
      ownRulesModel_(ownRulesModel),
      report_(std::move(report)),
      review_(std::move(review)) {
  setObjectName("shadowBooksTab");
  // The empty vectors are static and const so that both sides of the conditionals below are
  // lvalues of one type. The references then bind to the real vectors without a copy.
  static const std::vector<RoundTrip> none;
  static const std::vector<ShadowBook::Result> noBooks;
  const auto& trips = review_ ? review_->trips : none;
  const auto& books = report_ ? report_->books : noBooks;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  header_ = lensHeader(L10n("Your trades with other rules"), L10n("Each line replays one ruleset across your trades."),
                       L10n("Each book replays your trades in chronological order. Skipped trades don't draw down "
                            "capital before later entries, while positions held longer tie up capital that subsequent "
                            "trades can't use."));
  column->addWidget(header_);
  chart_ = new ShadowBooksChart(books, ShadowTab::stretches(trips), published_.calendar());
  column->addWidget(chart_);
  column->addWidget(legend());

  auto* list = new QVBoxLayout;
  list->setSpacing(0);
  for (std::size_t i = 0; i < books.size(); ++i) {
    // row() fills in rows_.back(), so the entry has to exist, with its divider set, before the
    // call.
    rows_.push_back({});
    rows_.back().divider = i > 0;
    list->addWidget(row(books[i]));
  }
  column->addLayout(list);
  failure_ = plainLabel({}, 12, QFont::Normal, PaletteColor::loss, nullptr, true);
  failure_->setObjectName("shadowBooksFailure");
  failure_->hide();
  column->addWidget(failure_);

  // Must follow the loop that creates the buttons. The direct call sets their first state, the
  // subscription repeats it when the wallets change.
  refreshButtons();
  walletsWatch_ = published_.wallets.subscribe([this] { refreshButtons(); });
}

QWidget* ShadowBooksTab::legend() {
  auto* line = new QWidget;
  auto* items = new QHBoxLayout(line);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(14);
  for (const Regime regime : {Regime::expansion, Regime::riskOff}) {
    auto* pair = new QHBoxLayout;
    pair->setSpacing(5);
    auto* swatch = new FilledBox(ShadowTab::stretchFill(regime), 2);
    swatch->setFixedSize(static_cast<int>(std::ceil(zoomed(12))), static_cast<int>(std::ceil(zoomed(10))));
    pair->addWidget(swatch, 0, Qt::AlignVCenter);
    pair->addWidget(plainLabel(title(regime), 12, QFont::Normal, PaletteColor::muted, nullptr, false), 0, Qt::AlignVCenter);
    items->addLayout(pair);
  }
  // The name stands in the middle of a sentence here, so it is lowered, through QString because
  // that handles letters beyond ASCII.
  const std::string chop = qtext(title(Regime::chop)).toLower().toStdString();
  items->addWidget(plainLabel(L10n("Other times: %@", {chop}), 12, QFont::Normal, PaletteColor::muted, nullptr, false));
  items->addStretch(1);
  return line;
}

QWidget* ShadowBooksTab::row(const ShadowBook::Result& book) {
  Row& shown = rows_.back();
  auto* frame = new ShadowRowFrame(shown.divider);
  auto* line = new QHBoxLayout(frame);
  line->setContentsMargins(0, 9, 0, 9);
  line->setSpacing(12);

  auto* lead = new QVBoxLayout;
  lead->setSpacing(2);
  auto* title = new QHBoxLayout;
  title->setSpacing(6);
  title->addWidget(plainLabel(book.name, 13, QFont::DemiBold, PaletteColor::ink, nullptr, false), 0, Qt::AlignVCenter);
  if (book.kind == ShadowBook::Policy::Kind::starter) {
    // A book offered to start from, not written yet
    title->addWidget(new Tag(qtext(L10n("Starter")), PaletteColor::muted, PaletteColor::well), 0, Qt::AlignVCenter);
  }
  title->addStretch(1);
  lead->addLayout(title);
  shown.detail = plainLabel(ShadowTab::detail(book), 12, QFont::Normal, PaletteColor::muted, nullptr, true);
  lead->addWidget(shown.detail);
  line->addLayout(lead, 1);

  auto* figures = new QVBoxLayout;
  figures->setSpacing(2);
  shown.total = plainLabel(Display::usd(book.total, true), 13, QFont::DemiBold, ShadowTab::totalTint(book.total), nullptr, false);
  shown.total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* fall = plainLabel(L10n("largest fall %@", {Display::usd(book.maxDrawdown, false)}), 12, QFont::Normal, PaletteColor::muted, nullptr, false);
  fall->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  figures->addWidget(shown.total);
  figures->addWidget(fall);
  auto* holder = new QWidget;
  holder->setLayout(figures);
  figures->setContentsMargins(0, 0, 0, 0);
  // The shared minimum width lines the figures up from row to row as long as none needs more; a
  // bare layout has no minimum width to set, hence the holder widget.
  holder->setMinimumWidth(static_cast<int>(std::ceil(zoomed(130))));
  line->addWidget(holder, 0, Qt::AlignTop);

  const ControlSize size = shifted(ControlSize::small, zoomStep());
  // The click handlers capture this copy, so they depend neither on the lifetime of `book` nor on
  // `rows_`, whose entries move as it grows.
  const std::string name = book.name;
  if (book.kind == ShadowBook::Policy::Kind::named) {
    shown.action = new AppButton(qtext(L10n("Use This Book")), ButtonKind::edged, size);
    shown.action->setToolTip(plainToolTip(L10n("Turn off rules not in this book, and start following the rest from today")));
    connect(shown.action, &QAbstractButton::clicked, this, [this, name] { useBook(name); });
  } else if (book.kind == ShadowBook::Policy::Kind::starter) {
    shown.action = new AppButton(qtext(L10n("Make a Book")), ButtonKind::edged, size);
    shown.action->setToolTip(plainToolTip(L10n("Save this book to a file you can edit in the rules editor")));
    connect(shown.action, &QAbstractButton::clicked, this, [this, name] { makeBook(name); });
  }
  // Live and as-traded books leave the action null, so code that goes through the rows has to test
  // for it.
  if (shown.action) line->addWidget(shown.action, 0, Qt::AlignVCenter);
  return frame;
}

void ShadowBooksTab::refreshButtons() {
  const bool sample = published_.showsSample();
  for (const Row& row : rows_) {
    if (row.action) row.action->setEnabled(!sample);
  }
}

std::optional<std::string> ShadowBooksTab::failure() const {
  // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
  // the tab is not on screen and would lose a failure that is still standing.
  if (failure_->isHidden()) return std::nullopt;
  return failure_->text().toStdString();
}

// Uses the rules adopted at the time of the call, which may have changed since the report was
// made. The text can therefore differ from the book replayed in the row, and a name from the
// report may no longer be found.
std::optional<std::string> ShadowBooksTab::starterText(const std::string& name) const {
  static const std::vector<RoundTrip> none;
  const auto& trips = review_ ? review_->trips : none;
  const auto live = ShadowBook::Policy::live(*rulesModel_.adopted, trips, published_.calendar(), published_.now());
  for (const auto& [starter, text] : ShadowReport::starters(live)) {
    if (starter == name) return text;
  }
  return std::nullopt;
}

void ShadowBooksTab::useBook(const std::string& name) {
  // A written book's own text wins over a starter of the same name.
  for (const auto& book : ownRulesModel_.books()) {
    if (book.name == name) {
      ownRulesModel_.useBook(book.text, name);
      return;
    }
  }
  // Reached when no written book has the name. If no starter has it either, nothing happens.
  if (const auto text = starterText(name)) ownRulesModel_.useBook(*text, name);
}

void ShadowBooksTab::makeBook(const std::string& name) {
  const auto text = starterText(name);
  if (!text) return;
  // newBook() signals failure by throwing. Catching it here turns the error into text under the
  // rows and keeps it from leaving the click handler, as Qt does not support exceptions passing
  // through its signal and slot calls.
  try {
    ownRulesModel_.newBook(name, *text);
  } catch (const std::exception& error) {
    // Saying nothing would leave the trader believing the book was saved.
    failure_->setText(qtext(L10n("Vornacle can't make the book: %@", {std::string(error.what())})));
    failure_->show();
    return;
  }
  // Removes the message of an earlier failed attempt; hiding the label is what makes failure()
  // return none again.
  failure_->clear();
  failure_->hide();
}

}  // namespace qx::app
