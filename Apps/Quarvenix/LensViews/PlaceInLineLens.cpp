#include "LensViews/LensTable.h"
#include "LensViews/PlaceInLineLens.h"

#include <QVBoxLayout>

#include <set>

#include "Foundation/L10n.h"
#include "LensViews/MarketCapLens.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/FocusLink.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// Losing launch-curve trades needed before the lens says how often someone sold after them.
constexpr std::size_t kSoldNearLosers = 5;

}  // namespace

std::vector<LensColumn> PlaceInLineLens::columns(const Slices& slices) {
  return bucketColumns(Slices::lineBuckets(), slices.lines, [](const BucketRow& row) {
    // Trades in a range of transactions before the buy: 300–1,000 transactions before the buy
    return L10n("%@ transactions before your buy", {row.name});
  });
}

std::optional<std::pair<int, int>> PlaceInLineLens::markedFrom(std::int64_t limit) {
  const auto& table = Slices::lineBuckets();
  // A bucket starts where the one before it ends, and the first starts at zero, so it is
  // never wholly at or above a limit; the bounds are whole numbers, compared as such.
  int first = -1;
  for (std::size_t i = 1; i < table.size(); ++i) {
    const double lower = table[i - 1].upper;
    if (lower >= static_cast<double>(limit)) {
      first = static_cast<int>(i);
      break;
    }
  }
  if (first < 0) return std::nullopt;
  return std::pair{first, static_cast<int>(table.size()) - 1};
}

std::optional<Marks::DivergingBand> PlaceInLineLens::band(const Slices& slices) {
  std::set<std::int64_t> limits;
  for (const auto& leak : slices.lineLeaks())
    if (leak.spec)
      if (const auto* line = leak.spec->as<RuleSpec::LineLimit>()) limits.insert(line->max);
  if (limits.size() != 1) return std::nullopt;
  const std::int64_t limit = *limits.begin();
  const auto marked = markedFrom(limit);
  if (!marked) return std::nullopt;
  // Transactions before the buy at or above a limit
  return Marks::DivergingBand{marked->first, marked->second, L10n("%lld or more", {limit})};
}

std::optional<PlaceInLineLens::SoldNearLink> PlaceInLineLens::soldNearLink(const Slices& slices) {
  std::size_t losing = 0;
  std::set<std::string> flagged;
  for (const auto& trip : slices.scored) {
    if (!trip.soldNear || trip.realizedPnL() > 0) continue;
    ++losing;
    if (trip.soldNear->flagged()) flagged.insert(trip.id());
  }
  if (losing < kSoldNearLosers) return std::nullopt;
  SoldNearLink link;
  link.focus.title = L10n("A whale or the creator sold after you bought");
  link.focus.trips = flagged;
  link.enabled = !flagged.empty();
  link.label = Display::inflected(
      "In %lld of your ^[%lld losing launch-curve trade](inflect: true), a whale or the creator sold within a minute of "
      "your buy.",
      {static_cast<long long>(flagged.size()), static_cast<long long>(losing)});
  return link;
}

PlaceInLineLens::PlaceInLineLens(const Slices& slices, const RuleBook& book, ShowFocus show, QWidget* parent)
    : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The place-in-line lens's title
      L10n("P&L by place in line"),
      // How many scored trades have a known place in line
      Display::inflected("%lld of ^[%lld trade](inflect: true) · transactions on the token before your buy",
                         {slices.lines.placed, static_cast<long long>(slices.scored.size())}),
      std::nullopt, this);
  stack->addWidget(header_);
  const auto bars = columns(slices);
  chart_ = lensBars(bars, band(slices), show, this);
  stack->addWidget(chart_);
  const auto leaks = slices.lineLeaks();
  if (!leaks.empty()) stack->addWidget(leakRows(leakLines(leaks, book), show, this));
  if (const auto link = soldNearLink(slices)) {
    auto* label = new ThemedLabel(qtext(link->label), 13, QFont::Normal, PaletteColor::body);
    label->setWordWrap(true);
    soldNear_ = new FocusLink(link->focus, std::nullopt, show, label, this);
    soldNear_->setEnabled(link->enabled);
    stack->addWidget(soldNear_);
  }
  // The heading over the places in line of the place-in-line table
  table_ = lensTable(L10n("Transactions before your buy"), bars, this);
  if (table_) stack->addWidget(table_);
  // Where the counts of transactions come from
  auto* footnote = new ThemedLabel(qtext(L10n("Counts come from pump.fun launch curves on Solana and pool events on EVM "
                                              "networks. Other Solana pools aren't included.")),
                                   12, QFont::Normal, PaletteColor::muted, this);
  footnote->setWordWrap(true);
  stack->addWidget(footnote);
}

}  // namespace qx::app
