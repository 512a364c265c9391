/*
 * Turns a lens's columns into its bar chart and table figures, and its leaks into rows of text
 * with buttons. A column's focus links the parts: it lets a bar answer a click in lensBars, gives
 * lensFigures its trade count and is what ShowFocus receives. Leaks go from leakLines, which pairs
 * each with its rule's trades, to leakRows, which adds a button only where there are trades. No
 * state is kept here between calls, so the click handlers hold their own copies.
 */
#include "LensViews/LensColumns.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "LensViews/LensTexts.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Marks.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

QVBoxLayout* lensStack(QWidget* lens) {
  auto* stack = new QVBoxLayout(lens);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  return stack;
}

std::optional<TradeFocus> bucketFocus(const std::string& title, const std::vector<std::string>& trips) {
  if (trips.empty()) return std::nullopt;
  TradeFocus focus;
  focus.title = title;
  // The set drops a repeated id, so the count lensFigures reads from the focus counts each trade
  // once.
  focus.trips = std::set<std::string>(trips.begin(), trips.end());
  return focus;
}

DivergingBars* lensBars(const std::vector<LensColumn>& columns, const std::optional<Marks::DivergingBand>& band,
                        ShowFocus show, QWidget* parent) {
  std::vector<Marks::DivergingBar> bars;
  bars.reserve(columns.size());
  for (const auto& column : columns)
    bars.push_back({column.id, column.label, column.pnl, column.focus.has_value(), column.help});
  auto* chart = new DivergingBars(std::move(bars), band, 190, 22, 20, parent);
  // The handler outlives this call, so it copies the columns and looks the clicked bar up by id.
  // An unknown id, a column without a focus or an empty `show` does nothing.
  QObject::connect(chart, &DivergingBars::showFocus, chart, [columns, show = std::move(show)](int id) {
    for (const auto& column : columns)
      if (column.id == id && column.focus && show) return show(*column.focus);
  });
  return chart;
}

std::vector<LensFigure> lensFigures(const std::vector<LensColumn>& columns) {
  std::vector<LensFigure> figures;
  std::vector<std::optional<double>> results;
  std::vector<std::optional<double>> perTrade;
  for (const auto& column : columns) {
    std::optional<long long> trades;
    if (column.countsTrades) trades = column.focus ? static_cast<long long>(column.focus->trips.size()) : 0;
    // Half a cent is the least result that shows without trades: 0.004 drops the column, -0.005
    // keeps it. A column with trades stays even when its result is zero or not a number.
    const bool shown = (trades && *trades > 0) || (std::isfinite(column.pnl) && std::abs(column.pnl) >= 0.005);
    if (!shown) continue;
    figures.push_back({column.name.value_or(column.label.value_or(std::string())), trades, column.pnl, {}, {}});
    results.push_back(column.pnl);
    // Without trades an empty entry is pushed rather than dividing by zero, which keeps the three
    // lists in step by index. A result of -30 over 4 trades gives -7.5.
    perTrade.push_back(trades && *trades > 0 ? std::optional(column.pnl / static_cast<double>(*trades)) : std::nullopt);
  }
  const auto resultTexts = Display::usdColumn(results, true);
  const auto perTradeTexts = Display::usdColumn(perTrade, true);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    figures[i].result = resultTexts[i];
    figures[i].perTrade = figures[i].trades ? perTradeTexts[i] : std::string();
  }
  return figures;
}

std::optional<double> soleLimit(const std::vector<double>& limits) {
  if (limits.empty()) return std::nullopt;
  const double first = limits.front();
  for (const double limit : limits)
    if (!(limit == first)) return std::nullopt;  // a limit that is not a number agrees with none
  return first;
}

std::optional<std::pair<int, int>> markedRows(const std::vector<BucketRow>& table, double limit) {
  if (std::isnan(limit) || table.empty()) return std::nullopt;
  int last = -1;
  // Stops at the first bound above the limit, so the run has no holes. With upper bounds 1, 5, 10
  // and an open last row, a limit of 5 marks rows 0 to 1.
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    if (!(limit >= table[i].upper)) break;
    last = static_cast<int>(i);
  }
  if (last < 0) return std::nullopt;
  return std::pair{0, last};
}

std::vector<LeakLine> leakLines(const std::vector<Insight>& leaks, const RuleBook& book) {
  std::vector<LeakLine> lines;
  for (const auto& leak : leaks) {
    LeakLine line{leak.id, Display::prose(leakLine(leak)), std::nullopt};
    // Leak and rule are matched by insight id, and the first match wins.
    const auto rule = std::find_if(book.rules.begin(), book.rules.end(),
                                   [&leak](const RuleBook::Rule& each) { return each.insight.id == leak.id; });
    if (rule != book.rules.end() && !rule->trips.empty()) line.trades = TradeFocus::forRule(*rule);
    lines.push_back(std::move(line));
  }
  return lines;
}

QWidget* leakRows(const std::vector<LeakLine>& lines, ShowFocus show, QWidget* parent) {
  auto* rows = new QWidget(parent);
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  for (const auto& line : lines) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* text = new ThemedLabel(qtext(line.text), 13.5, QFont::Normal, PaletteColor::body, rows);
    text->setWordWrap(true);
    text->setObjectName(qtext(line.id));
    row->addWidget(text, 1, Qt::AlignTop);
    if (line.trades) {
      auto* button = new ShowTrades(*line.trades, rows);
      QObject::connect(button, &ShowTrades::showFocus, button, [show](const TradeFocus& focus) {
        if (show) show(focus);
      });
      row->addWidget(button, 0, Qt::AlignTop);
    }
    column->addLayout(row);
  }
  return rows;
}

}  // namespace qx::app
