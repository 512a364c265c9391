#include "LensViews/LensTable.h"
#include "LensViews/SeismographLens.h"

#include <QVBoxLayout>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

std::vector<LensColumn> SeismographLens::columns(const StateReport& report) {
  std::vector<LensColumn> columns;
  for (const auto& row : report.rows) {
    const std::string title = StateReport::title(row.band);
    columns.push_back({
        .id = static_cast<int>(row.band),
        .label = title,
        .pnl = row.pnl,
        .focus = bucketFocus(title, row.trips),
        // The trades of a drift band and their summed result
        .help = Display::inflected("^[%lld trade](inflect: true): %@",
                                   {static_cast<long long>(row.trips.size()), Display::usd(row.pnl, true)}),
    });
  }
  return columns;
}

std::vector<std::string> SeismographLens::perTradeLines(const StateReport& report) {
  std::vector<std::string> lines;
  for (const auto& row : report.rows) {
    if (!row.perTrade) continue;
    // A drift band, its mean result per trade and the range of resampled means
    lines.push_back(L10n("%@: %@ per trade, from %@ to %@",
                         {StateReport::title(row.band), Display::usd(row.perTrade->value, true),
                          Display::usd(row.perTrade->low, true), Display::usd(row.perTrade->high, true)}));
  }
  return lines;
}

SeismographLens::SeismographLens(StateReport report, ShowFocus show, QWidget* parent) : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The drift lens's title
      L10n("Your trades by drift at entry"),
      // How many of the trades carry a drift reading
      Display::inflected("%lld of ^[%lld trade](inflect: true) with signals", {report.known, report.scored}),
      // How drift is measured and what the ranges mean
      L10n("Drift measures how far your signals deviated from your profitable sessions in the 15 minutes before "
           "each buy: app and tab switching, tokens checked, chart interval, requested slippage and fee, and heart "
           "rate (when sent from your iPhone). 0 is baseline. Each band covers 90% of 1,000 resamples of your "
           "results."),
      this);
  stack->addWidget(header_);
  const auto bars = columns(report);
  chart_ = lensBars(bars, std::nullopt, std::move(show), this);
  stack->addWidget(chart_);
  for (const auto& line : perTradeLines(report))
    stack->addWidget(new ThemedLabel(qtext(line), 12.5, QFont::Normal, PaletteColor::body, this));
  // The heading over the drift bands of the drift table
  table_ = lensTable(L10n("Drift at entry"), bars, this);
  if (table_) stack->addWidget(table_);
}

}  // namespace qx::app
