/*
 * Builds the lens that groups scored trades by market cap at the buy, and the bucket-to-column
 * conversion that the place-in-line lens also uses. The static functions turn a Slices value into
 * plain data (columns, a shaded band, stage links) and touch no widgets. The constructor calls
 * them once and stacks the results from top to bottom: header, bars, leak rows, stage links,
 * table. Nothing here listens for changes, so the widgets show the slices they were built from.
 */
#include "LensViews/LensTable.h"
#include "LensViews/MarketCapLens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/FocusLink.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

// Row i of the table is paired with entry i of the bucket vectors by position alone, so both must
// keep the same order. Every table row yields a column, even when the vectors are shorter: the
// missing entries count as no trades, a zero result and zero wins.
std::vector<LensColumn> bucketColumns(const std::vector<BucketRow>& table, const Buckets& buckets,
                                      const std::function<std::string(const BucketRow&)>& title) {
  std::vector<LensColumn> columns;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // A named empty list that outlives the choice below, so `ids` can refer to either list for the
    // rest of the pass.
    const std::vector<std::string> none;
    const auto& ids = i < buckets.ids.size() ? buckets.ids[i] : none;
    const double pnl = i < buckets.pnl.size() ? buckets.pnl[i] : 0;
    const auto wins = static_cast<long long>(i < buckets.wins.size() ? buckets.wins[i] : 0);
    LensColumn column{.id = static_cast<int>(i), .label = table[i].name, .pnl = pnl, .focus = std::nullopt, .help = {}};
    // Only a bucket with trades gets a focus; an empty one keeps nullopt and says in its help that
    // it has no trades.
    if (!ids.empty()) {
      column.focus = bucketFocus(title(table[i]), ids);
      // The trades of a bucket, their wins and summed result
      column.help = Display::inflected("^[%lld trade](inflect: true), ^[%lld win](inflect: true), %@",
                                       {static_cast<long long>(ids.size()), wins, Display::usd(pnl, true)});
    } else {
      column.help = L10n("%@ · no trades", {table[i].name});
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<LensColumn> MarketCapLens::columns(const Slices& slices) {
  return bucketColumns(Slices::capBuckets(), slices.caps, [](const BucketRow& row) {
    // Trades in a market cap range: Market cap below $100k
    return L10n("Market cap %@", {lowercased(row.name)});
  });
}

// The band is left out in two cases: the leaks' limits don't come down to one value, or that limit
// marks no rows of the table. Leaks without a spec, or with a spec other than a cap limit, add
// nothing to the list.
std::optional<Marks::DivergingBand> MarketCapLens::band(const Slices& slices) {
  std::vector<double> limits;
  for (const auto& leak : slices.capLeaks())
    if (leak.spec)
      if (const auto* cap = leak.spec->as<RuleSpec::CapLimit>()) limits.push_back(cap->min);
  const auto limit = soleLimit(limits);
  if (!limit) return std::nullopt;
  const auto marked = markedRows(Slices::capBuckets(), *limit);
  if (!marked) return std::nullopt;
  // Market caps below a limit
  return Marks::DivergingBand{marked->first, marked->second, L10n("below %@", {Fmt::cap(*limit)})};
}

std::vector<MarketCapLens::StageLink> MarketCapLens::stageLinks(const Slices& slices) {
  std::vector<StageLink> links;
  for (const auto& entry : slices.stages) {
    // One empty stage discards the links already collected, because the links are meant to be
    // compared. With 12 curve trades and 0 pool trades the lens shows neither link.
    if (entry.ids.empty()) return {};
    // Any stage other than the curve is worded as a pool.
    const bool curve = entry.stage == LaunchStage::curve;
    const auto n = static_cast<long long>(entry.ids.size());
    const std::string result = Display::usd(entry.pnl, true);
    // The early return above leaves only non-empty ids here, which matters because the focus is
    // dereferenced below without a test.
    auto focus = bucketFocus(curve ? L10n("Bought on a launch curve") : L10n("Bought in a pool"), entry.ids);
    links.push_back({curve ? Display::inflected("On a launch curve: ^[%lld trade](inflect: true), %@", {n, result})
                           : Display::inflected("In a pool: ^[%lld trade](inflect: true), %@", {n, result}),
                     *focus});
  }
  return links;
}

MarketCapLens::MarketCapLens(const Slices& slices, const RuleBook& book, ShowFocus show, QWidget* parent)
    : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The market-cap lens's title
      L10n("P&L by market cap at entry"),
      // How many scored trades have a known market cap at the buy
      Display::inflected("%lld of ^[%lld trade](inflect: true) · supply at your fill price",
                         {slices.caps.placed, static_cast<long long>(slices.scored.size())}),
      std::nullopt, this);
  stack->addWidget(header_);
  // The same columns feed the bars and the table further down, so the two can't disagree.
  const auto bars = columns(slices);
  chart_ = lensBars(bars, band(slices), show, this);
  stack->addWidget(chart_);
  const auto leaks = slices.capLeaks();
  if (!leaks.empty()) stack->addWidget(leakRows(leakLines(leaks, book), show, this));
  const auto links = stageLinks(slices);
  if (!links.empty()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    for (const auto& link : links) {
      auto* label = new ThemedLabel(qtext(link.label), 13, QFont::Normal, PaletteColor::body);
      auto* focusLink = new FocusLink(link.focus, std::nullopt, show, label, this);
      stages_.push_back(focusLink);
      row->addWidget(focusLink, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width and keeps the links together at the leading edge.
    row->addStretch(1);
    stack->addLayout(row);
  }
  // The heading over the market caps of the market-cap table
  table_ = lensTable(L10n("Market cap"), bars, this);
  // The table can be null, and then the lens ends with the rows above it.
  if (table_) stack->addWidget(table_);
}

}  // namespace qx::app
