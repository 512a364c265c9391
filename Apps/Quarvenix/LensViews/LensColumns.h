#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Model/Slices.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/MarkGeometry.h"
#include "Trades/TradeFocus.h"

class QVBoxLayout;

namespace qx::app {

class DivergingBars;
class LensHeader;
class LensTable;

/// What a lens opens when one of its columns is clicked.
using ShowFocus = std::function<void(const TradeFocus&)>;

/// One column of a lens's bar chart: the bar and the trades it stands for.
struct LensColumn {
  int id = 0;
  std::optional<std::string> label;
  double pnl = 0;
  /// None for a column without trades: it cannot be clicked.
  std::optional<TradeFocus> focus;
  std::string help;
  /// The bucket's whole name in the table under the chart, where the label under its bar is
  /// a short one (the hour "08" of "08:00–09:00"); none where the label says it all.
  std::optional<std::string> name = std::nullopt;
  /// Whether the column stands for trades (its focus's) rather than a part of a result.
  bool countsTrades = true;
  bool operator==(const LensColumn&) const = default;
};

/// One row of the table under a lens's chart: a bucket's name, its trades and result, and the
/// result per trade, as the chart's column for it shows them.
struct LensFigure {
  std::string name;
  /// None for a column that stands for no trades.
  std::optional<long long> trades;
  double pnl = 0;
  std::string result;
  std::string perTrade;
  bool operator==(const LensFigure&) const = default;
};

/// The figures behind a lens's columns, in the chart's order: every column with trades or a
/// result; the results and the results per trade each in one style down the table. Columns
/// that stand for no trades give no count and no result per trade.
std::vector<LensFigure> lensFigures(const std::vector<LensColumn>& columns);

/// What every results lens holds: its header and, where it draws one, its chart.
class LensView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  LensHeader* header() const { return header_; }
  /// None where the lens draws no chart.
  DivergingBars* chart() const { return chart_; }
  /// The figures behind the chart; none where the lens draws no chart.
  LensTable* table() const { return table_; }

 protected:
  LensHeader* header_ = nullptr;
  DivergingBars* chart_ = nullptr;
  LensTable* table_ = nullptr;
};

/// The column every lens stands in: aligned to the leading edge, its parts 10 points apart.
QVBoxLayout* lensStack(QWidget* lens);

/// The trades of a bucket in the trade list, titled after the bucket; none without trades.
std::optional<TradeFocus> bucketFocus(const std::string& title, const std::vector<std::string>& trips);

/// The chart of a results lens: plot height 190, label space 22, axis space 20, with its value
/// axis. A click on a column with trades calls `show` with its focus.
DivergingBars* lensBars(const std::vector<LensColumn>& columns, const std::optional<Marks::DivergingBand>& band,
                        ShowFocus show, QWidget* parent = nullptr);

/// The one limit the leaks of a slice agree on; none when they name none or several.
std::optional<double> soleLimit(const std::vector<double>& limits);

/// The run of rows, from the first, whose bound lies at or below `limit`: the buckets a rule
/// with that limit would have kept the trader out of. None when no row is marked (a limit
/// below every bound, or not a number); the last row, unbounded, is never marked.
std::optional<std::pair<int, int>> markedRows(const std::vector<BucketRow>& table, double limit);

/// A leak of a slice worded with its cost, and the trades of the rule of the book that
/// answers it (none without such a rule, or when the rule touches no trades).
struct LeakLine {
  std::string id;
  std::string text;
  std::optional<TradeFocus> trades;
  bool operator==(const LeakLine&) const = default;
};
std::vector<LeakLine> leakLines(const std::vector<Insight>& leaks, const RuleBook& book);

/// The leak lines as rows of text in the lens's body size, each with its button to the trades.
QWidget* leakRows(const std::vector<LeakLine>& lines, ShowFocus show, QWidget* parent = nullptr);

}  // namespace qx::app
