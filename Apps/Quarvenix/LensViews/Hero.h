#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Records/CoinBenchmark.h"
#include "Records/ReviewStats.h"
#include "Theme/Palette.h"

namespace qx::app {

/// The headline figures over all the trader's trades, as texts and colours apart from any
/// drawing.
namespace Figures {

/// One tile: its title, its value (one or more coloured parts, written one after another),
/// and the sub-line under it.
struct Tile {
  std::string title{};
  std::vector<std::pair<std::string, PaletteColor>> value{};
  std::string sub{};
  /// The value's parts as one text.
  std::string valueText() const;
  bool operator==(const Tile&) const = default;
};

/// The five fixed tiles (win rate, profit factor, average trade, median hold time, open
/// positions), then one per coin benchmark in the order given.
std::vector<Tile> tiles(const ReviewStats& stats, const std::vector<CoinBenchmark>& benchmarks);

/// Where the break-even marker's leading edge stands on a gauge `width` wide: centred on the
/// break-even rate, which is held between 0 and 1 so that the marker never leaves the bar.
/// None without a rate (or one that is not a number).
std::optional<double> markerX(std::optional<double> breakEven, double width);
/// The gauge's help: the break-even rate for the average win and loss; empty without one.
std::string gaugeHelp(std::optional<double> breakEven);

}  // namespace Figures

/// The grid of headline figure tiles: adaptive columns at least 128 points wide.
class MoreFigures : public QWidget {
  Q_OBJECT
 public:
  MoreFigures(const ReviewStats& stats, const std::vector<CoinBenchmark>& benchmarks, QWidget* parent = nullptr);
  const std::vector<Figures::Tile>& tiles() const { return tiles_; }
  /// The win-rate gauge; none without a win rate.
  QWidget* gauge() const { return gauge_; }
  int columns() const { return columns_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place(int width);
  std::vector<Figures::Tile> tiles_;
  std::vector<QWidget*> cells_;
  QWidget* gauge_ = nullptr;
  int columns_ = 1;
};

}  // namespace qx::app
