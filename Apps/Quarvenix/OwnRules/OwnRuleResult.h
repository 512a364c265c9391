#pragma once

#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Estimate.h"
#include "Records/Insight.h"
#include "Records/RoundTrip.h"
#include "Records/Sensitivity.h"
#include "Records/Trust.h"
#include "Theme/Palette.h"

namespace qx::app {

class ThemedLabel;
class TrustMeter;

/// One written rule's replay in the rules editor: what it would have changed over the
/// replayed trades, how far to trust that figure, how it holds up at nearby values and the
/// trades it would have changed most. It keeps no state: the editor builds it anew from its
/// inputs whenever a replay ends.
class OwnRuleResult : public QWidget {
  Q_OBJECT
 public:
  /// The trips a replay may name, by `RoundTrip::id`; the review owns them.
  using Trips = std::unordered_map<std::string, const RoundTrip*>;
  /// The review's trips by id; of two trips with one id the first in the review's order.
  static Trips tripsById(const std::vector<RoundTrip>& trips);

  /// What the rule changes on one trip: its result under the rule less its realised result.
  struct Change {
    const RoundTrip* trip{};
    double delta{};
  };
  /// One change per effect of the insight's replay whose trip is among `trips`; none without
  /// a replay.
  static std::vector<Change> changes(const Insight& insight, const Trips& trips);
  static double total(const std::vector<Change>& changes);
  /// The `count` largest changes by size, either sign; equal sizes keep their order.
  static std::vector<Change> largest(std::vector<Change> changes, std::size_t count = 5);
  /// A loss only below half a cent below zero, as every signed amount.
  static PaletteColor totalTint(double total) { return total < -0.005 ? PaletteColor::loss : PaletteColor::accent; }
  static PaletteColor deltaTint(double delta) { return delta < -0.005 ? PaletteColor::loss : PaletteColor::body; }
  /// A trust check's mark: its glyph, colour and the words read for it.
  struct Mark {
    QString glyph;
    PaletteColor tint{};
    std::string spoken;
  };
  static Mark mark(Trust::Mark level);

  OwnRuleResult(const Insight& insight, std::optional<Trust> trust, std::optional<Sensitivity> sensitivity,
                std::optional<Estimate> range, const Trips& trips, const Calendar& calendar,
                QWidget* parent = nullptr);

  /// The header's money figure; none without a replay.
  ThemedLabel* totalLabel() const { return total_; }
  /// One label per check line's text, in the checks' order.
  const std::vector<ThemedLabel*>& checkLines() const { return checks_; }
  /// The listed changes: each row's figure, largest first.
  const std::vector<ThemedLabel*>& changeFigures() const { return changeFigures_; }
  TrustMeter* meter() const { return meter_; }
  bool showsRange() const { return range_ != nullptr; }
  bool showsSensitivity() const { return strip_ != nullptr; }

 private:
  TrustMeter* meter_{};
  ThemedLabel* total_{};
  QWidget* range_{};
  QWidget* strip_{};
  std::vector<ThemedLabel*> checks_;
  std::vector<ThemedLabel*> changeFigures_;
};

}  // namespace qx::app
