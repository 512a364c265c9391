#include "LensViews/LensTable.h"
#include "LensViews/AttemptsLens.h"

#include <QVBoxLayout>

#include <fmt/format.h>

#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "LensViews/LensTexts.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

std::vector<LensColumn> AttemptsLens::columns(const AttemptReport& report) {
  std::vector<LensColumn> columns;
  for (const auto& row : report.rows) {
    const std::string title = rowTitle(row);
    TradeFocus focus;
    // Trades by the buys that did not complete before the first buy: First buy: 1 try
    focus.title = L10n("First buy: %@", {lowercased(title)});
    focus.trips = std::set<std::string>(row.trips.begin(), row.trips.end());
    columns.push_back({
        .id = static_cast<int>(row.tries),
        .label = title,
        .pnl = row.pnl,
        .focus = std::move(focus),
        // The trades of a number of tries, their summed result and result per trade
        .help = Display::inflected("^[%lld trade](inflect: true): %@, %@ per trade",
                                   {static_cast<long long>(row.trips.size()), Display::usd(row.pnl, true),
                                    Display::usd(row.mean, true)}),
    });
  }
  return columns;
}

std::vector<std::string> AttemptsLens::sentences(const AttemptReport& report) {
  std::vector<std::string> sentences;
  if (const auto& gap = report.gapPerTrade)
    // How trades after 3 or more tries did per trade against first-try trades, with the range
    sentences.push_back(L10n("Trades after 3+ tries: %@ per trade vs. trades with no prior tries, from %@ to %@.",
                             {Display::usd(gap->value, true), Display::usd(gap->low, true), Display::usd(gap->high, true)}));
  if (report.slippageShare)
    sentences.push_back(L10n("%@ of buys failed because the price moved past your limit.",
                             {Display::pct(*report.slippageShare)}));
  if (report.feeRaise && report.limitRaise)
    sentences.push_back(
        L10n("From first try to last, you increased your priority fee %@× and accepted a %@ higher price.",
             {fmt::format("{:.1f}", *report.feeRaise), Display::pct(*report.limitRaise)}));
  if (!report.gaveUp.empty())
    sentences.push_back(Display::inflected(
        "^[%lld attempt](inflect: true) didn't end in a buy. When the checked-tokens list is enabled, Vornacle compares "
        "those tokens against the ones you bought.",
        {static_cast<long long>(report.gaveUp.size())}));
  return sentences;
}

AttemptsLens::AttemptsLens(AttemptReport report, ShowFocus show, QWidget* parent) : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The tries lens's title
      L10n("Failed buys"),
      // How many transactions failed and what they paid in fees
      Display::inflected("^[%lld transaction](inflect: true) didn't complete · %@ in fees",
                         {report.failed, Display::usd(report.feesUSD)}),
      // What counts as a try and as an attempt
      L10n("A try is a failed on-chain buy. Tries within 2 minutes count as a single attempt, which ends if you fill a "
           "buy of the same token within 2 minutes of the last try."),
      this);
  stack->addWidget(header_);
  const auto bars = columns(report);
  if (!report.rows.empty()) {
    chart_ = lensBars(bars, std::nullopt, std::move(show), this);
    stack->addWidget(chart_);
  }
  auto* block = new QVBoxLayout;
  block->setSpacing(4);
  for (const auto& sentence : sentences(report)) {
    auto* label = new ThemedLabel(qtext(sentence), 12, QFont::Normal, PaletteColor::body, this);
    label->setWordWrap(true);
    block->addWidget(label);
    sentences_.push_back(label);
  }
  stack->addLayout(block);
  if (chart_) {
    // The heading over the tries of the tries table
    table_ = lensTable(L10n("Tries before the first buy"), bars, this);
    if (table_) stack->addWidget(table_);
  }
}

}  // namespace qx::app
