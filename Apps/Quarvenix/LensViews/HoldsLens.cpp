#include "LensViews/HoldsLens.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/EvalStrip.h"
#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr std::int64_t kMapSide = static_cast<std::int64_t>(HoldReport::fallBins.size());
static_assert(HoldReport::fallBins.size() == HoldReport::timeBins.size());

bool onMap(std::int64_t row, std::int64_t column) {
  return row >= 0 && row < kMapSide && column >= 0 && column < kMapSide;
}

/// The verdict mark of a moment's row, drawn with the strip's own glyphs.
class MomentMark : public QWidget {
 public:
  MomentMark(HoldReport::Verdict::Case verdict, QWidget* parent = nullptr) : QWidget(parent), verdict_(verdict) {
    const int side = static_cast<int>(std::ceil(zoomed(14)));
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    EvalStrip::paintMark(painter, QRectF(rect()).center(), verdict_, true);
  }

 private:
  HoldReport::Verdict::Case verdict_;
};

/// A chromeless button around a row of labels; the whole rectangle takes clicks.
class MomentRow : public HoverButton {
 public:
  explicit MomentRow(QWidget* parent = nullptr) : HoverButton(parent) { setCursor(Qt::PointingHandCursor); }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

std::optional<std::string> HoldsLens::rowTitle(std::int64_t row) {
  switch (row) {
    // A row of the costly holds map: the price 0 to 5% below its high
    case 0: return L10n("0 to \u22125%");
    // A row of the costly holds map
    case 1: return L10n("\u22125 to \u221215%");
    // A row of the costly holds map
    case 2: return L10n("\u221215 to \u221230%");
    // A row of the costly holds map
    case 3: return L10n("\u221230 to \u221250%");
    // A row of the costly holds map: the price more than 50% below its high
    case 4: return L10n("below \u221250%");
    default: return std::nullopt;
  }
}

std::optional<std::string> HoldsLens::columnTitle(std::int64_t column) {
  switch (column) {
    // A column of the costly holds map: held less than a quarter of the usual hold
    case 0: return L10n("< \u00bc");
    // A column of the costly holds map
    case 1: return L10n("\u00bc to \u00bd");
    // A column of the costly holds map
    case 2: return L10n("\u00bd to 1");
    // A column of the costly holds map
    case 3: return L10n("1 to 2");
    // A column of the costly holds map: held more than two times the usual hold
    case 4: return L10n("> 2");
    default: return std::nullopt;
  }
}

std::vector<HoldReport::Moment> HoldsLens::listed(const HoldReport& report) {
  std::vector<HoldReport::Moment> moments;
  std::copy_if(report.moments.begin(), report.moments.end(), std::back_inserter(moments),
               [](const HoldReport::Moment& moment) { return moment.counted; });
  std::stable_sort(moments.begin(), moments.end(),
                   [](const HoldReport::Moment& a, const HoldReport::Moment& b) { return a.cost > b.cost; });
  if (moments.size() > kListed) moments.resize(kListed);
  return moments;
}

double HoldsLens::scale(const HoldReport& report) {
  double largest = 1;
  for (const auto& cell : report.cells)
    if (cell.edgePer100 && std::isfinite(*cell.edgePer100)) largest = std::max(largest, std::abs(*cell.edgePer100));
  return largest;
}

double HoldsLens::strength(const HoldReport::Cell& cell, double scale) {
  if (!cell.edgePer100) return 0;
  return std::min(1.0, std::abs(*cell.edgePer100) / scale);
}

std::map<std::int64_t, HoldReport::Cell> HoldsLens::lookup(const HoldReport& report) {
  std::map<std::int64_t, HoldReport::Cell> cells;
  for (const auto& cell : report.cells)
    if (onMap(cell.fall, cell.time)) cells.emplace(cell.fall * 10 + cell.time, cell);
  return cells;
}

std::string HoldsLens::name(const HoldReport::Cell& cell) {
  return rowTitle(cell.fall).value_or("") + " \u00b7 " + columnTitle(cell.time).value_or("");
}

std::string HoldsLens::description(const HoldReport::Cell& cell) {
  const std::string square = name(cell);
  // A square of the costly holds map with no moments
  if (!cell.edgePer100) return L10n("%@: no moments", {square});
  if (cell.cost > 0)
    // A square of the costly holds map that has costly holds
    return L10n("%@: per $100 held, holding returned %@ vs. selling. Moments: %lld. Costly holds cost %@.",
                {square, Display::usd(*cell.edgePer100, true), cell.ticks, Display::usd(cell.cost)});
  // A square of the costly holds map
  return L10n("%@: per $100 held, holding returned %@ vs. selling. Moments: %lld.",
              {square, Display::usd(*cell.edgePer100, true), cell.ticks});
}

std::optional<HoldReport::Tick> HoldsLens::tick(const HoldReport& report, const HoldReport::Moment::ID& id) {
  const auto ticks = report.byTrip.find(id.trip);
  if (ticks == report.byTrip.end()) return std::nullopt;
  if (id.tick < 0 || static_cast<std::size_t>(id.tick) >= ticks->second.size()) return std::nullopt;
  return ticks->second[static_cast<std::size_t>(id.tick)];
}

std::string HoldsLens::momentText(const HoldReport& report, const HoldReport::Moment& moment,
                                  const std::map<std::string, RoundTrip>& trips) {
  const auto found = tick(report, moment.id);
  if (!found) return {};
  const auto trip = trips.find(moment.id.trip);
  const double held = found->at - (trip == trips.end() ? found->at : trip->second.openedAt);
  const std::string holdText = Display::hold(held);
  if (moment.kind == HoldReport::Moment::Kind::earlySale)
    // A costly early sale in the costliest moments list
    return L10n("sold after %@", {holdText});
  // A costly hold in the costliest moments list
  return L10n("after %@, %@ below the high", {holdText, Display::pct(-found->fall)});
}

HoldsLens::HoldsLens(HoldReport report, std::map<std::string, RoundTrip> trips, ShowFocus show, OpenMoment open,
                     QWidget* parent)
    : LensView(parent) {
  auto* stack = lensStack(this);
  stack->setSpacing(12);
  header_ = lensHeader(
      // The costly holds lens's title
      L10n("Costly holds"),
      // Trades graded of all, what holding on cost and what early sales cost
      Display::inflected("%lld of ^[%lld trade](inflect: true) graded · holds cost %@ · early exits cost %@",
           {report.graded, report.of, Display::usd(report.holdCost), Display::usd(report.earlySaleCost)}),
      // How a moment is graded and which moments count
      L10n("For each moment in a closed trade, Vornacle matches earlier trades in a similar state: roughly the same "
           "return, drawdown from high, hold time, and open position count. It then compares exiting there against "
           "what those earlier trades made by holding. A moment counts as a costly hold when most comparable trades "
           "did worse and their average agrees. Only the first costly hold per trade counts toward the total. Press ] "
           "or [ in the trades list to jump between costly moments."),
      this);
  stack->addWidget(header_);
  auto* explain = new ThemedLabel(
      // What a square of the costly holds map shows
      qtext(L10n("Each cell shows what holding returned vs. selling at that point, per $100 held. Outlined cells mark "
                 "costly holds.")),
      12, QFont::Normal, PaletteColor::body, this);
  explain->setWordWrap(true);
  stack->addWidget(explain);

  // The map: titles in the first column and the header row, the footer under the squares.
  auto* map = new QWidget(this);
  auto* grid = new QGridLayout(map);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(3);
  const auto small = [map](const std::string& text) {
    return new ThemedLabel(qtext(text), 11, QFont::Medium, PaletteColor::muted, map);
  };
  auto* corner = small(L10n("Below the high"));
  corner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(corner, 0, 0);
  for (std::int64_t c = 0; c < kMapSide; ++c)
    grid->addWidget(small(*columnTitle(c)), 0, static_cast<int>(c) + 1, Qt::AlignCenter);
  const double scaleValue = scale(report);
  const auto cells = lookup(report);
  for (std::int64_t r = 0; r < kMapSide; ++r) {
    auto* title = small(*rowTitle(r));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(title, static_cast<int>(r) + 1, 0);
    for (std::int64_t c = 0; c < kMapSide; ++c) {
      const auto cell = cells.find(r * 10 + c);
      if (cell == cells.end()) continue;
      auto* square = new HoldSquare(cell->second, scaleValue, map);
      if (!cell->second.trades.empty()) {
        TradeFocus focus;
        // A chip over the trades with a costly hold in one square of the map
        focus.title = L10n("Costly holds: %@", {name(cell->second)});
        focus.trips = std::set<std::string>(cell->second.trades.begin(), cell->second.trades.end());
        connect(square, &QAbstractButton::clicked, square, [show, focus] {
          if (show) show(focus);
        });
      }
      grid->addWidget(square, static_cast<int>(r) + 1, static_cast<int>(c) + 1);
      squares_.emplace(r * 10 + c, square);
    }
  }
  auto* footer = small(L10n("Hold time, as a fraction of your usual hold"));
  footer->setAlignment(Qt::AlignCenter);
  grid->addWidget(footer, static_cast<int>(kMapSide) + 1, 1, 1, static_cast<int>(kMapSide));
  stack->addWidget(map, 0, Qt::AlignLeft);

  const auto shown = listed(report);
  if (!shown.empty()) {
    stack->addSpacing(4);
    auto* list = new QWidget(this);
    list->setMaximumWidth(static_cast<int>(std::lround(zoomed(560))));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new ThemedLabel(qtext(L10n("Costliest moments")), 12, QFont::DemiBold, PaletteColor::body));
    for (const auto& moment : shown) {
      const auto found = tick(report, moment.id);
      const auto trip = trips.find(moment.id.trip);
      auto* row = new MomentRow(list);
      row->setToolTip(plainToolTip(L10n("Open the trade at this point")));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      line->addWidget(new MomentMark(found ? found->verdict.kind : HoldReport::Verdict::Case::notEnough),
                      0, Qt::AlignVCenter);
      line->addWidget(new ThemedLabel(qtext(trip == trips.end() ? std::string{} : trip->second.symbol), 12.5,
                                      QFont::DemiBold, PaletteColor::ink));
      line->addWidget(new ThemedLabel(qtext(momentText(report, moment, trips)), 12.5, QFont::Normal,
                                      PaletteColor::body));
      line->addStretch(1);
      line->addSpacing(8);
      line->addWidget(new ThemedLabel(qtext(Display::usd(-moment.cost, true)), 12.5, QFont::Medium,
                                      PaletteColor::lossInk));
      for (auto* child : row->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
      connect(row, &QAbstractButton::clicked, row, [open, moment] {
        if (open) open(moment);
      });
      column->addWidget(row);
      moments_.push_back(row);
    }
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack->addWidget(list);
  }
  stack->addStretch(1);
}

HoldSquare::HoldSquare(HoldReport::Cell cell, double scale, QWidget* parent)
    : HoverButton(parent), cell_(std::move(cell)), strength_(HoldsLens::strength(cell_, scale)) {
  setToolTip(plainToolTip(HoldsLens::description(cell_)));
  setAccessibleName(qtext(HoldsLens::description(cell_)));
  // A square without trades keeps its hover help but is no button: no focus, no pointer.
  if (cell_.trades.empty())
    setFocusPolicy(Qt::NoFocus);
  else
    setCursor(Qt::PointingHandCursor);
  TextFit::paintsOwnText(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::optional<QColor> HoldSquare::fill() const {
  if (!cell_.edgePer100) return std::nullopt;
  const PaletteColor tint = *cell_.edgePer100 < 0 ? PaletteColor::loss : PaletteColor::gain;
  return Theme::color(tint, 0.5 * strength_ + 0.08);
}

PaletteColor HoldSquare::textColor() const {
  if (!cell_.edgePer100) return PaletteColor::muted;
  return strength_ > 0.6 ? PaletteColor::surface : PaletteColor::ink;
}

QString HoldSquare::text() const {
  return qtext(cell_.edgePer100 ? Display::usd(*cell_.edgePer100, true) : std::string("\u2013"));
}

QSize HoldSquare::sizeHint() const {
  const QFontMetricsF metrics(Theme::ui(11.5, QFont::Medium));
  const double width = std::max(zoomed(62), metrics.horizontalAdvance(text()) + 12);
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(zoomed(30)))};
}

QSize HoldSquare::minimumSizeHint() const { return sizeHint(); }

void HoldSquare::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  QPainterPath shape;
  shape.addRoundedRect(box, 4, 4);
  painter.fillPath(shape, Theme::color(PaletteColor::well));
  if (const auto color = fill()) painter.fillPath(shape, *color);
  if (cell_.cost > 0) painter.strokePath(shape, QPen(Theme::color(PaletteColor::lossInk), 1.5));
  painter.setPen(Theme::color(textColor()));
  painter.setFont(Theme::ui(11.5, QFont::Medium));
  TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, text(), "HoldSquare");
}

}  // namespace qx::app
