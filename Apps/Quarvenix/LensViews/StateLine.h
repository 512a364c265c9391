#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Records/RoundTrip.h"
#include "Records/TraderState.h"
#include "Standings/StateReport.h"

namespace qx::app {

class IconTile;
class ThemedLabel;

/// One line on the trader's drift right now, with how the last trades at that drift went:
/// shown under the stop control of the standing panel. Empty (it takes no room) without a
/// drift reading.
class StateLine : public QWidget {
  Q_OBJECT
 public:
  struct Texts {
    StateReport::Band band{};
    /// "Drift now: 0.5 · Low drift".
    std::string now;
    /// "Your last 20 trades with high drift: −$12.00 per trade."; none without a record of
    /// at least 5 trades in the band.
    std::optional<std::string> record;
    bool operator==(const Texts&) const = default;
  };
  /// What the line says; none without a drift reading.
  static std::optional<Texts> texts(const TraderState& state, const std::optional<StateReport>& report,
                                    const std::vector<RoundTrip>& trips);

  StateLine(const TraderState& state, const std::optional<StateReport>& report, const std::vector<RoundTrip>& trips,
            QWidget* parent = nullptr);

  /// None when the line is empty.
  IconTile* tile() const { return tile_; }
  ThemedLabel* nowLabel() const { return now_; }
  ThemedLabel* recordLabel() const { return record_; }

 private:
  IconTile* tile_ = nullptr;
  ThemedLabel* now_ = nullptr;
  ThemedLabel* record_ = nullptr;
};

}  // namespace qx::app
