#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Standings/Standing.h"
#include "Theme/Components.h"
#include "Theme/Palette.h"

class QBoxLayout;
class QLabel;

namespace qx::app {

/// One rule the trader follows in the tray's standing panel, with its standing now: a mark
/// for its state, its name, network and setting, at the right a short status or one dot per
/// open position it watches, and under them, for limits in dollars or trades, how much of the
/// limit is used. The whole row opens the rule in the main window. It only shows what it is
/// given. Where the panel's column cannot hold the name, the setting and the status on one
/// line (a long name, a large text size), the setting moves under the name, so that neither
/// the name nor the setting's figure is shortened.
class MenuRuleRow : public BareButton {
  Q_OBJECT
 public:
  /// What the row shows, worked out from what the panel gives it.
  struct Look {
    /// The row shows one dot per watched position: 1 to 10 of them, acting or clear.
    bool dotted = false;
    /// The symbol of the state and its tint.
    std::string symbol{};
    PaletteColor tint = PaletteColor::ink;
    /// For cooldowns, sizes after a loss and session lengths with a gauge: the share of the
    /// ring drawn (0 to 1) in place of the symbol.
    std::optional<double> ring{};
    /// The rule's setting as the row writes it ("+30%", "−15%"); may be empty.
    std::string setting{};
    std::string shortText{};
    /// The short status in semibold loss ink (a stop, an unsettled act), else regular muted.
    bool urgent = false;
    std::string status{};
    /// The limit bar: its filled share (0 to 1) and colour; none without one.
    std::optional<double> bar{};
    PaletteColor barColor = PaletteColor::chart;
    /// The dots in their order, positions past the line first: true for one past it.
    std::vector<bool> dots{};
    /// The colour of a dot past the line: loss, or muted once every position has a note.
    PaletteColor pastDot = PaletteColor::loss;
    bool operator==(const Look&) const = default;
  };
  /// `positions`: the ids of the open positions the rule watches; `settled`: the rule is past
  /// its line and every position concerned has a note.
  static Look look(const Standing& standing, Date now, bool settled, const std::vector<std::string>& positions);
  /// The seconds of a wait ending at `until` seen at `now`, rounded up to whole minutes; 0
  /// once its end has passed.
  static double waitSeconds(Date until, Date now);

  MenuRuleRow(const Standing& standing, Date now, bool settled, std::vector<std::string> positions,
              std::function<void()> open, QWidget* parent = nullptr);
  const Look& shown() const { return look_; }
  /// Whether the setting stands on its own line under the name.
  bool settingBelow() const { return settingBelow_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeSetting();
  Look look_;
  QWidget* content_ = nullptr;
  QBoxLayout* top_ = nullptr;
  QBoxLayout* below_ = nullptr;
  QLabel* setting_ = nullptr;
  int settingAt_ = 0;
  bool settingBelow_ = false;
};

}  // namespace qx::app
