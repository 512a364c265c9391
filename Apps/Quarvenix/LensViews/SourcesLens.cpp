#include "LensViews/LensTable.h"
#include "LensViews/SourcesLens.h"

#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"

namespace qx::app {

std::vector<LensColumn> SourcesLens::columns(const SourceReport& report) {
  std::vector<LensColumn> columns;
  const std::size_t shown = std::min(report.rows.size(), kShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& row = report.rows[i];
    const std::string title = row.origin.title();
    TradeFocus focus;
    // Trades on tokens that the trader found at one source
    focus.title = L10n("Tokens from %@", {title});
    focus.trips = std::set<std::string>(row.trips.begin(), row.trips.end());
    // A source's trades, how many were profitable and their summed result
    std::string help = Display::inflected("^[%lld trade](inflect: true), %lld profitable: %@",
                                          {static_cast<long long>(row.trips.size()), row.wins, Display::usd(row.pnl, true)});
    if (row.gap)
      // How much more a source's trades made than the trades from other sources, with its range
      help += L10n(" · %@ per trade against other sources, from %@ to %@",
                   {Display::usd(row.gap->value, true), Display::usd(row.gap->low, true), Display::usd(row.gap->high, true)});
    // Positions, not origins, keep the ids unique when two sources share a title.
    columns.push_back({static_cast<int>(i), title, row.pnl, std::move(focus), std::move(help)});
  }
  return columns;
}

SourcesLens::SourcesLens(SourceReport report, ShowFocus show, QWidget* parent) : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The sources lens's title
      L10n("Where you found the tokens"),
      // How many sources the report found, and how many trades had none
      Display::inflected("^[%lld source](inflect: true) · ^[%lld trade](inflect: true) with no source",
                         {static_cast<long long>(report.rows.size()), report.unknown}),
      // How a trade's source is found
      L10n("Vornacle infers each trade's source from tokens you looked at in the 24 hours before buying: either the app "
           "you copied the token from, or the account, chat, or site where the browser extension saw it."),
      this);
  stack->addWidget(header_);
  const auto bars = columns(report);
  chart_ = lensBars(bars, std::nullopt, std::move(show), this);
  stack->addWidget(chart_);
  // The heading over the sources of the sources table
  table_ = lensTable(L10n("Source"), bars, this);
  if (table_) stack->addWidget(table_);
}

}  // namespace qx::app
