/*
 * Compares the trader's networks in a grid with one line per network. `rows` turns the statistics,
 * coin benchmarks and closed counts into ready-made strings and colours, and `scale` finds the one
 * range that all the bars share. The constructor calls both once and lays out the results, keeping
 * the bar and coin cells in vectors in row order. Rows follow the order of the statistics passed
 * in; nothing is sorted here.
 */
#include "LensViews/NetworkPanel.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>

#include <fmt/format.h>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The colour of a signed figure: gain above zero, loss below, muted at zero.
PaletteColor signTint(double value) {
  // A value that is not a number fails both tests and comes out muted.
  if (value > 0) return PaletteColor::gain;
  if (value < 0) return PaletteColor::loss;
  return PaletteColor::muted;
}

}  // namespace

// Signs are dropped, so results of -200 and 50 give 200 and the bars for gains and losses can be
// compared by length. The floor of 0.01 keeps the scale above zero when every result is zero. A
// result that is not a number never replaces the running maximum.
double NetworkPanel::scale(const std::vector<NetworkStats>& stats) {
  if (stats.empty()) return 1;
  double top = 0;
  for (const auto& row : stats) top = std::max(top, std::abs(row.stats.closedPnL));
  return std::max(top, 0.01);
}

// Makes one row per entry of `stats`, in that order. The other two inputs are only looked up by
// network, so a benchmark or a count for a network without statistics is not shown.
std::vector<NetworkPanel::Row> NetworkPanel::rows(const std::vector<NetworkStats>& stats,
                                                  const std::vector<CoinBenchmark>& benchmarks,
                                                  const std::map<Network, std::int64_t>& closed) {
  std::vector<Row> rows;
  for (const auto& each : stats) {
    Row row;
    row.name = each.network.name();
    // The count comes from `closed`, not from the statistics; a network missing from the map shows
    // 0 trades.
    const auto count = closed.find(each.network);
    row.trades = L10n("%lld", {count == closed.end() ? 0LL : static_cast<long long>(count->second)});
    row.winRate = Display::pct(each.stats.winRate);
    // A profit factor of 1.5 reads "1.50"; without one the cell shows a dash, not a zero.
    row.profitFactor = each.stats.profitFactor ? fmt::format("{:.2f}", *each.stats.profitFactor) : "\u2014";
    const double pnl = each.stats.closedPnL;
    row.pnl = pnl;
    row.closed = Display::usd(pnl, true);
    // A result within half a cent of zero is muted whatever its sign: 0.004 is muted, while 0.005
    // is a gain. The raw value still goes to the bar.
    row.closedTint = std::abs(pnl) < 0.005 ? PaletteColor::muted : signTint(pnl);
    // Networks are matched by id, and the first match wins if there are several.
    const auto benchmark = std::find_if(benchmarks.begin(), benchmarks.end(), [&each](const CoinBenchmark& candidate) {
      return candidate.network.id() == each.network.id();
    });
    if (benchmark == benchmarks.end()) {
      row.coin = "\u2014";
    } else {
      const std::string& symbol = benchmark->network.nativeSymbol();
      row.coin = L10n("%@ %@", {Fmt::coin(benchmark->coinDelta, true), symbol});
      // Unlike the closed result, the coin difference has no half-cent margin: the smallest gain
      // or loss is coloured.
      row.coinTint = signTint(benchmark->coinDelta);
      // The value at today's price is optional, so the sentence about it is left out when there is
      // none.
      row.coinHelp =
          benchmark->valueNow
              ? Display::inflected("^[%lld trade](inflect: true) made with %@. At today's price: %@",
                                   {benchmark->trades, symbol, Display::usd(*benchmark->valueNow, true)})
              : Display::inflected("^[%lld trade](inflect: true) made with %@", {benchmark->trades, symbol});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

NetworkPanel::NetworkPanel(const std::vector<NetworkStats>& stats, const std::vector<CoinBenchmark>& benchmarks,
                           const std::map<Network, std::int64_t>& closed, QWidget* parent)
    : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);
  header_ = lensHeader(
      // The network panel's title and what it stands for
      L10n("Each network independently"), L10n("Vornacle builds separate rules for each network"), std::nullopt, this);
  stack->addWidget(header_);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(12);
  const Qt::Alignment lead = Qt::AlignLeft | Qt::AlignVCenter;
  const Qt::Alignment trail = Qt::AlignRight | Qt::AlignVCenter;
  // One alignment per column, used for both the headings and the cells so they line up. The
  // columns are name, trades, win rate, profit factor, closed result, bar and coin result; the
  // name and the bar have no heading.
  const Qt::Alignment columnAlignment[7] = {lead, trail, trail, trail, trail, lead, lead};
  // Column headings of the network panel
  const std::string headings[7] = {"", L10n("Trades"), L10n("Win"), L10n("Profit factor"), L10n("Closed P&L"), "",
                                   L10n("Against buy and hold")};
  for (int column = 0; column < 7; ++column)
    grid->addWidget(new ThemedLabel(qtext(headings[column]), 12, QFont::Normal, PaletteColor::muted, this), 0, column,
                    columnAlignment[column]);
  // Taken over all networks before the loop, so that every bar is drawn against the same maximum.
  const double top = scale(stats);
  // Grid row 0 holds the headings. Each network then takes two rows, a divider and its cells: the
  // first uses rows 1 and 2, the second rows 3 and 4.
  int line = 1;
  for (const auto& row : rows(stats, benchmarks, closed)) {
    // The divider spans the grid; it is one point high and sizes no column.
    auto* divider = new HairlineRule(Qt::Horizontal, this);
    // The ignored horizontal policy keeps the divider's own width hint out of the layout, so it
    // fills the span without widening it.
    divider->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    grid->addWidget(divider, line++, 0, 1, 7);
    const auto cell = [this](const std::string& text, PaletteColor tint, QFont::Weight weight = QFont::Normal) {
      return new ThemedLabel(qtext(text), 13, weight, tint, this);
    };
    grid->addWidget(cell(row.name, PaletteColor::ink, QFont::DemiBold), line, 0, columnAlignment[0]);
    grid->addWidget(cell(row.trades, PaletteColor::body), line, 1, columnAlignment[1]);
    grid->addWidget(cell(row.winRate, PaletteColor::body), line, 2, columnAlignment[2]);
    grid->addWidget(cell(row.profitFactor, PaletteColor::body), line, 3, columnAlignment[3]);
    grid->addWidget(cell(row.closed, row.closedTint, QFont::DemiBold), line, 4, columnAlignment[4]);
    auto* bar = new PnLBar(row.pnl, top, this);
    bar->setFixedWidth(static_cast<int>(zoomed(140)));
    bars_.push_back(bar);
    grid->addWidget(bar, line, 5, columnAlignment[5]);
    auto* coin = cell(row.coin, row.coinTint);
    // Without a benchmark the help is empty and the cell gets no tooltip.
    if (!row.coinHelp.empty()) coin->setToolTip(plainToolTip(row.coinHelp));
    coins_.push_back(coin);
    grid->addWidget(coin, line, 6, columnAlignment[6]);
    ++line;
  }
  // Column 7 holds no widgets. It takes all the spare width, so the seven real columns stay close
  // together instead of spreading out.
  grid->setColumnStretch(7, 1);
  stack->addLayout(grid);
}

}  // namespace qx::app
