#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "Theme/Palette.h"
#include "Trades/TradeFocus.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class FocusLink;

/// The "By tag" table: one row per tag with its trade count, record, win rate and result,
/// and a bar that sets every tag's result on one scale around a centre mark. Each row opens
/// the trades that carry its tag.
class TagPanel : public QWidget {
  Q_OBJECT
 public:
  /// The distinct trips over every record: a trade with two tags counts once.
  static long long tagged(const std::vector<TagRecord>& records);
  /// The largest absolute result, 1 without records, never under 0.01.
  static double top(const std::vector<TagRecord>& records);
  /// "3 of 12 trades tagged · a trade with 2 tags counts in each".
  static std::string caption(const std::vector<TagRecord>& records, long long scored);
  /// The value capsule of a bar `width` wide: its left edge and length.
  static std::pair<double, double> bar(double pnl, double top, double width);
  /// The colour of a bar: by sign alone (the figure beside it is muted under half a cent).
  static PaletteColor barTint(double pnl);
  /// The focus of a record's row, and its tooltip.
  static TradeFocus focus(const TagRecord& record);
  static std::string help(const TagRecord& record);

  TagPanel(std::vector<TagRecord> records, long long scored, std::function<void(const TradeFocus&)> show,
           QWidget* parent = nullptr);
  std::vector<FocusLink*> rows() const;
};

}  // namespace qx::app
