#pragma once

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Records/CoinBenchmark.h"
#include "Records/ReviewStats.h"
#include "Theme/Palette.h"

namespace qx::app {

class LensHeader;
class PnLBar;
class ThemedLabel;

/// The trader's networks side by side: trades, win rate, profit factor, the closed result as
/// a figure and as a bar on one scale for all rows, and the result in the network's own coin
/// against holding that coin. Nothing in it can be clicked.
class NetworkPanel : public QWidget {
  Q_OBJECT
 public:
  /// What one network's row shows.
  struct Row {
    std::string name;
    std::string trades;
    std::string winRate;
    std::string profitFactor;
    std::string closed;
    PaletteColor closedTint = PaletteColor::muted;
    double pnl = 0;
    std::string coin;
    PaletteColor coinTint = PaletteColor::muted;
    /// Empty without a benchmark.
    std::string coinHelp;
    bool operator==(const Row&) const = default;
  };
  static std::vector<Row> rows(const std::vector<NetworkStats>& stats, const std::vector<CoinBenchmark>& benchmarks,
                               const std::map<Network, std::int64_t>& closed);
  /// The largest closed result either way, at least 0.01; 1 without rows.
  static double scale(const std::vector<NetworkStats>& stats);

  NetworkPanel(const std::vector<NetworkStats>& stats, const std::vector<CoinBenchmark>& benchmarks,
               const std::map<Network, std::int64_t>& closed, QWidget* parent = nullptr);
  LensHeader* header() const { return header_; }
  const std::vector<PnLBar*>& bars() const { return bars_; }
  /// The against-buy-and-hold cell of each row.
  const std::vector<ThemedLabel*>& coinCells() const { return coins_; }

 private:
  LensHeader* header_;
  std::vector<PnLBar*> bars_;
  std::vector<ThemedLabel*> coins_;
};

}  // namespace qx::app
