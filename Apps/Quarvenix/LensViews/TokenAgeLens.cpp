#include "LensViews/LensTable.h"
#include "LensViews/TokenAgeLens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/LensHeader.h"
#include "Theme/Marks.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The entry of a bucket table's row, or its empty value where the slice holds fewer rows.
template <typename T>
T bucketEntry(const std::vector<T>& entries, std::size_t at) {
  return at < entries.size() ? entries[at] : T{};
}

/// The minimum ages the token-age habits name.
std::vector<double> ageLimits(const Slices& slices) {
  std::vector<double> limits;
  for (const auto& leak : slices.ageLeaks())
    if (leak.spec)
      if (const auto* age = leak.spec->as<RuleSpec::TokenAge>()) limits.push_back(age->minAge);
  return limits;
}

}  // namespace

std::vector<LensColumn> TokenAgeLens::columns(const Slices& slices) {
  std::vector<LensColumn> columns;
  const auto& table = Slices::ageBuckets();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto ids = bucketEntry(slices.ages.ids, i);
    const double pnl = bucketEntry(slices.ages.pnl, i);
    const auto n = static_cast<long long>(ids.size());
    const auto wins = static_cast<long long>(bucketEntry(slices.ages.wins, i));
    LensColumn column{.id = static_cast<int>(i), .label = table[i].name, .pnl = pnl, .focus = std::nullopt, .help = {}};
    if (n > 0) {
      // Trades on tokens of an age range: Tokens less than 1 hour old
      column.focus = bucketFocus(L10n("Tokens %@ old", {table[i].shortName}), ids);
      // The trades of an age range, their wins and losses and summed result
      column.help = Display::inflected(
          "^[%lld trade](inflect: true) on tokens %@ old: ^[%lld win](inflect: true), ^[%lld loss](inflect: true), %@",
          {n, table[i].shortName, wins, n - wins, Display::usd(pnl, true)});
    } else {
      column.help = L10n("%@ · no trades", {table[i].name});
    }
    columns.push_back(std::move(column));
  }
  return columns;
}

std::optional<Marks::DivergingBand> TokenAgeLens::band(const Slices& slices) {
  const auto limit = soleLimit(ageLimits(slices));
  if (!limit) return std::nullopt;
  const auto marked = markedRows(Slices::ageBuckets(), *limit);
  if (!marked) return std::nullopt;
  // Token ages below a limit
  std::string label = L10n("less than %@", {Fmt::duration(*limit)});
  const auto leaks = slices.ageLeaks();
  if (leaks.size() == 1 && leaks.front().impactUSD) label += " · " + Display::usd(*leaks.front().impactUSD, true);
  return Marks::DivergingBand{marked->first, marked->second, label};
}

std::vector<std::string> TokenAgeLens::records(const Slices& slices) {
  std::vector<std::string> records;
  for (std::size_t i = 0; i < Slices::ageBuckets().size(); ++i) {
    const auto n = static_cast<long long>(bucketEntry(slices.ages.ids, i).size());
    const auto wins = static_cast<long long>(bucketEntry(slices.ages.wins, i));
    // An age range in which no trade was bought
    records.push_back(n > 0 ? Display::prose(std::to_string(wins) + "\u2013" + std::to_string(n - wins))
                            : L10n("no trades"));
  }
  return records;
}

QWidget* columnCells(const std::vector<std::string>& texts, std::vector<ThemedLabel*>* labels, QWidget* parent) {
  auto* cells = new QWidget(parent);
  auto* row = new QHBoxLayout(cells);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const auto& text : texts) {
    auto* cell = new ThemedLabel(qtext(text), 12, QFont::Normal, PaletteColor::muted, cells);
    cell->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cell->setMinimumWidth(cell->sizeHint().width());
    row->addWidget(cell, 1);
    if (labels) labels->push_back(cell);
  }
  return cells;
}

TokenAgeLens::TokenAgeLens(const Slices& slices, const RuleBook& book, ShowFocus show, QWidget* parent)
    : LensView(parent) {
  auto* stack = lensStack(this);
  header_ = lensHeader(
      // The token-age lens's title
      L10n("P&L by token age"),
      // How many scored trades have a known token age
      Display::inflected("%lld of ^[%lld trade](inflect: true) · token age starts at its first pool",
                         {slices.ages.placed, static_cast<long long>(slices.scored.size())}),
      std::nullopt, this);
  stack->addWidget(header_);
  const auto bars = columns(slices);
  chart_ = lensBars(bars, band(slices), show, this);
  stack->addWidget(chart_);
  stack->addWidget(columnCells(records(slices), &records_, this));
  const auto leaks = slices.ageLeaks();
  if (!leaks.empty()) stack->addWidget(leakRows(leakLines(leaks, book), show, this));
  // The heading over the token ages of the token-age table
  table_ = lensTable(L10n("Token age"), bars, this);
  if (table_) stack->addWidget(table_);
}

}  // namespace qx::app
