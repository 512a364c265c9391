/*
 * Builds the fees card in one pass: the constructor formats a fee report and an optional toll
 * report into a vertical stack of widgets, and stores neither. The title and the cost grid are
 * laid down each time, while the later sections are added just when their figures pass a test.
 * Sections get object names as they are built, and those names are what the lookup by name relies
 * on afterwards. Links to trades carry a focus made of trip ids and hand it to the caller's
 * handler when used. The cost bars share one scale and work out their width again at each paint.
 */
#include "LensViews/FeesLens.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/FocusLink.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

// Returns a label without a parent, so the caller must put it in a layout or a parent widget,
// which then owns it. Wrapping is on by default for sentences; the grid cells pass false to keep
// names and amounts on one line.
ThemedLabel* feeText(const std::string& text, double size, PaletteColor tint, bool wrap = true,
                     QFont::Weight weight = QFont::Normal) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint);
  label->setWordWrap(wrap);
  return label;
}

/// A sentence with its button to the trades beside it, the button at its ideal size.
QWidget* feeRowWithTrades(ThemedLabel* text, TradeFocus focus, const ShowFocus& show) {
  // The row has no parent yet and is owned by whichever layout the caller adds it to.
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  // Stretch 1 gives the text the spare width, while the button below has stretch 0. Both are
  // aligned to the top, so the button stays level with the first line when the sentence wraps.
  line->addWidget(text, 1, Qt::AlignTop);
  line->addSpacing(8);
  auto* button = new ShowTrades(std::move(focus), row);
  // The handler is copied into the lambda, because the reference parameter may be gone by the time
  // of a click. Using the row as context ends the connection when the row is destroyed. An empty
  // handler makes the click do nothing.
  QObject::connect(button, &ShowTrades::showFocus, row, [show](const TradeFocus& shown) {
    if (show) show(shown);
  });
  line->addWidget(button, 0, Qt::AlignTop);
  return row;
}

// The ids go into a set, so a trip listed twice is opened once and the order of the list is not
// kept.
TradeFocus feeFocus(std::string title, const std::vector<std::string>& trips) {
  TradeFocus focus;
  focus.title = std::move(title);
  focus.trips = std::set<std::string>(trips.begin(), trips.end());
  return focus;
}

}  // namespace

// The minimum is applied before the slot limit, so the slot wins when the two conflict. With a
// scale of 100 and a slot of 220, a value of 25 gives 55, and a value of 0.5 gives 1.1, which is
// raised to 4. In a slot of 3 the same bar would be 3 wide. The inner floor of 0.01 keeps the
// division away from zero for callers that pass their own scale.
double FeesLens::barWidth(double value, double scale, double slot) {
  const double width = std::max(value * slot / std::max(scale, 0.01), 4.0);
  return std::min(width, slot);
}

double FeesLens::scale(const Bill& bill) { return std::max(bill.total(), 0.01); }

// Fees of 12 on 400 invested give 0.03, a fraction and not a percentage. Zero or negative
// investment gives none, which also avoids dividing by zero.
std::optional<double> FeesLens::share(const FeeReport& report) {
  if (report.invested > 0) return report.bill.total() / report.invested;
  return std::nullopt;
}

// Both sources measure the same kind of cost, so just the excess of the estimate over the pools'
// figure counts. An estimate of 5.00 beside a measured 4.998 differs by 0.002 and is left out, as
// is an estimate below the measured figure. Without a toll report the whole estimate is tested.
bool FeesLens::showsFillImpact(const FeeReport& report, const std::optional<TollReport>& toll) {
  if (!report.bill.impact || report.measured <= 0) return false;
  return HalfCent::above(*report.bill.impact - (toll ? toll->impact : 0.0));
}

FeesLens::FeesLens(FeeReport report, std::optional<TollReport> toll, ShowFocus show, QWidget* parent)
    : QWidget(parent) {
  // Refers into the by-value parameter, which ends with the constructor, so no widget or handler
  // made below may hold on to it.
  const Bill& bill = report.bill;
  const double total = bill.total();
  const std::string shareText = Display::pct(share(report));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);

  stack->addWidget(new CardTitle(
      // The fees lens's title, with the trades counted
      qtext(Display::inflected("Fees on ^[%lld trade](inflect: true)", {report.trades})),
      // The total cost and its share of what the trader put into the trades
      qtext(L10n("%@ · %@ of what you put in", {Display::usd(total), shareText})),
      // The same inside a panel, which names the lens already
      qtext(Display::inflected("^[%lld trade](inflect: true) · %@ · %@ of size deployed",
                               {report.trades, Display::usd(total), shareText})),
      15, this));

  // The cost grid: a row per kind, a divider, the total.
  auto* costs = new QWidget(this);
  // Column 0 holds the name, column 1 the amount and column 2 the bar. The variable row is the
  // next free grid row throughout: with three cost kinds they take rows 0 to 2, the divider row 3
  // and the total row 4.
  auto* grid = new QGridLayout(costs);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(10);
  int row = 0;
  // One scale for all the bars, so their lengths can be compared with each other and not just with
  // the total.
  const double barScale = scale(bill);
  for (const auto& part : parts(bill)) {
    auto* name = feeText(part.name, 13, PaletteColor::ink, false);
    name->setToolTip(plainToolTip(part.note));
    // The object name is the displayed name of the cost kind, so a lookup by it depends on the
    // text that the parts carry.
    name->setObjectName(qtext(part.name));
    grid->addWidget(name, row, 0);
    auto* amount = feeText(Display::usd(part.value), 13, PaletteColor::body, false);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(amount, row, 1);
    grid->addWidget(new FeeBar(part.value, barScale, costs), row, 2, Qt::AlignLeft | Qt::AlignVCenter);
    ++row;
  }
  auto* divider = new HairlineRule(Qt::Horizontal, costs);
  // Across the grid without widening it.
  divider->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  grid->addWidget(divider, row++, 0, 1, 3);
  // The row under the cost kinds that sums them
  grid->addWidget(feeText(L10n("All fees"), 13, PaletteColor::ink, false, QFont::DemiBold), row, 0);
  // Taken from the bill and not added up from the rows, so kinds too small to be listed can still
  // be part of it.
  auto* all = feeText(Display::usd(total), 13, PaletteColor::body, false, QFont::DemiBold);
  all->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  all->setObjectName(QStringLiteral("total"));
  grid->addWidget(all, row, 1);
  // Reserves the full slot, rounded up as in the size hint of the bar, so the column keeps its
  // width even when no cost kind is listed.
  grid->setColumnMinimumWidth(2, static_cast<int>(std::ceil(zoomed(kBarSlot))));
  costs->setObjectName(QStringLiteral("costs"));
  stack->addWidget(costs, 0, Qt::AlignLeft);

  // The deposit alone decides whether the line appears; a refund without a deposit above the
  // threshold is not shown.
  if (HalfCent::above(bill.deposit)) {
    // Rent the trader's own accounts paid, and how much came back; rent is not counted as a fee
    auto* rent = feeText(L10n("Token account rent: %@ (%@ reclaimed when accounts closed). Rent isn't a fee.",
                              {Display::usd(bill.deposit), Display::usd(bill.refunded)}),
                         12, PaletteColor::muted);
    rent->setObjectName(QStringLiteral("rent"));
    stack->addWidget(rent);
  }

  // Everything read through toll stays inside this block, since the report may be absent. The
  // sections in it are children of the pools widget, not direct children of the lens.
  if (toll) {
    auto* pools = new QWidget(this);
    pools->setObjectName(QStringLiteral("pools"));
    auto* column = new QVBoxLayout(pools);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Price impact measured from pool swaps. Named by its measure: the estimate from prices
    // below can stand beside it with another figure.
    column->addWidget(feeText(Display::inflected("Price impact in the pools' swaps: %@ on ^[%lld swap](inflect: true).",
                                                 {Display::usd(toll->impact), toll->fills}),
                              13, PaletteColor::body));
    column->addWidget(feeText(L10n("Difference between your fill price and the pool price right before each swap, "
                                   "read from each pool's swaps."),
                              12, PaletteColor::muted));
    // The count of swaps decides, not the amount taken, so a very small loss to bots is still
    // reported. The button opens the trips listed for those swaps.
    if (toll->sandwiched >= 1) {
      // What sandwich bots took from the trader's swaps
      auto* bots = feeRowWithTrades(
          feeText(Display::inflected("Bots took %@ across ^[%lld swap](inflect: true) via sandwich attacks, buying "
                                     "right before you and selling right after.",
                                     {Display::usd(toll->sandwich), toll->sandwiched}),
                  13, PaletteColor::lossInk),
          feeFocus(L10n("Swaps hit by MEV bots"), toll->sandwichedTrips), show);
      bots->setObjectName(QStringLiteral("bots"));
      column->addWidget(bots);
    }
    if (toll->tolerance) {
      // The median slippage setting of the trader's swaps
      auto* slippage =
          feeText(L10n("Your median slippage: %@. Swaps can fill at a price worse by this amount.",
                       {Display::pct(*toll->tolerance)}),
                  13, PaletteColor::body);
      slippage->setObjectName(QStringLiteral("slippage"));
      column->addWidget(slippage);
    }
    // The table is a comparison, so a single app gets none, and the note under it is left out too.
    if (toll->apps.size() >= 2) {
      auto* apps = new QWidget(pools);
      apps->setObjectName(QStringLiteral("apps"));
      auto* table = new QGridLayout(apps);
      table->setContentsMargins(0, 6, 0, 0);
      table->setHorizontalSpacing(24);
      table->setVerticalSpacing(8);
      // Headings go into grid row 0, and the right alignment matches the figures below them. The
      // range column gets no heading.
      const auto head = [&](const std::string& text, int at, bool right) {
        auto* label = feeText(text, 12, PaletteColor::muted, false);
        if (right) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->addWidget(label, 0, at);
      };
      // The columns of the table of trading apps
      head(L10n("Trading app"), 0, false);
      head(L10n("Swaps"), 1, true);
      head(L10n("Cost per swap"), 2, true);
      // Apps are taken in the order the report gives them, with no sorting here, so with nine apps
      // the first six are shown.
      const std::size_t rows = std::min(toll->apps.size(), kApps);
      for (std::size_t i = 0; i < rows; ++i) {
        const auto& app = toll->apps[i];
        // Shifted by one because row 0 holds the headings: the first app lands in row 1.
        const int at = static_cast<int>(i) + 1;
        // The trades that went through one trading app
        auto* link = new FocusLink(feeFocus(L10n("Trades through %@", {app.name}), app.trips), std::nullopt, show,
                                   feeText(app.name, 13, PaletteColor::ink, false), apps);
        // Named by the app's id, while the visible text is its name.
        link->setObjectName(qtext(app.id));
        table->addWidget(link, at, 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto* fills = feeText(L10n("%lld", {app.fills}), 13, PaletteColor::body, false);
        fills->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->addWidget(fills, at, 1);
        auto* cost = feeText(Display::pct(app.share()), 13, PaletteColor::body, false);
        cost->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->addWidget(cost, at, 2);
        // An app without a range still gets a label, with empty text, so each row fills all four
        // columns.
        table->addWidget(
            feeText(app.range ? L10n("%@ to %@", {Display::pct(app.range->low), Display::pct(app.range->high)})
                              : std::string{},
                    13, PaletteColor::muted, false),
            at, 3);
      }
      column->addWidget(apps, 0, Qt::AlignLeft);
      column->addWidget(feeText(L10n("Total cost includes fees, tips, price impact, and MEV lost to bots, as a share "
                                     "of swap volume."),
                                12, PaletteColor::muted));
    }
    stack->addWidget(pools);
  }

  // Stands outside the toll block because the estimate needs no toll report. The test also
  // guarantees that the impact holds a value before it is dereferenced. The sentence states the
  // full estimate, not the excess that the test looked at.
  if (showsFillImpact(report, toll)) {
    auto* impact = new QWidget(this);
    impact->setObjectName(QStringLiteral("impact"));
    auto* column = new QVBoxLayout(impact);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    // Price impact estimated from prices near each fill, named by its measure
    column->addWidget(feeText(
        Display::inflected("Price impact from prices at the time: ~%@ on %lld of ^[%lld trade](inflect: true).",
                           {Display::usd(*bill.impact), report.measured, report.trades}),
                              13, PaletteColor::body));
    column->addWidget(feeText(L10n("Difference between your fill price and the pool price at the time (only counted "
                                   "when prices are within 5 minutes)."),
                              12, PaletteColor::muted));
    stack->addWidget(impact);
  }

  if (!report.eaten.empty()) {
    // Widened to match the %lld in the sentence, as the size of a vector is unsigned.
    const auto count = static_cast<long long>(report.eaten.size());
    // Trades whose fees were larger than their gain before fees
    const std::string text =
        report.eatenSize
            ? Display::inflected("On ^[%lld trade](inflect: true), fees exceeded profit. Median position size: %@.",
                                 {count, Display::usd(*report.eatenSize)})
            : Display::inflected("On ^[%lld trade](inflect: true), fees exceeded profit.", {count});
    std::vector<std::string> ids;
    // Collects ids in report order; the focus then turns them into a set. The sentence counts the
    // entries of the report.
    for (const auto& trip : report.eaten) ids.push_back(trip.id());
    auto* eaten = feeRowWithTrades(feeText(text, 13, PaletteColor::lossInk), feeFocus(L10n("Fees exceeded profit"), ids),
                                   show);
    eaten->setObjectName(QStringLiteral("eaten"));
    stack->addWidget(eaten);
  }
  // Absorbs spare height at the bottom, so the sections stay packed at the top of a tall window.
  stack->addStretch(1);
}

// The search goes through all descendants, which is how "bots" or "apps" is found inside "pools".
// It returns null for a section that was not drawn, so callers must check.
QWidget* FeesLens::section(const QString& name) const { return findChild<QWidget*>(name); }

// The fixed policy holds the widget to its size hint, so a layout neither stretches nor squeezes
// the slot.
FeeBar::FeeBar(double value, double scale, QWidget* parent) : QWidget(parent), value_(value), scale_(scale) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The zoom is read at each call, so a repaint after a zoom change uses the new slot width.
double FeeBar::barWidth() const { return FeesLens::barWidth(value_, scale_, zoomed(FeesLens::kBarSlot)); }

// The widget is as wide as the full slot whatever its value; just the painted capsule varies. The
// height of 8 does not follow the zoom, and the painting code uses the same number.
QSize FeeBar::sizeHint() const { return {static_cast<int>(std::ceil(zoomed(FeesLens::kBarSlot))), 8}; }

void FeeBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  // Centred vertically in case the widget is given more height than its hint. The corner radius of
  // 4 is half the bar's height, which rounds the ends fully.
  const QRectF bar(0, (height() - 8) / 2.0, barWidth(), 8);
  capsule.addRoundedRect(bar, 4, 4);
  painter.fillPath(capsule, Theme::color(PaletteColor::loss, 0.7));
}

}  // namespace qx::app
