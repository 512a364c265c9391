#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Theme/ButtonMetrics.h"
#include "Theme/LimitTrack.h"
#include "Theme/Tabs.h"

namespace qx::app {

/// One row of the attention list, filled by its builder and drawn by `NeedsRow` as given:
/// every text was looked up when the item was built.
struct NeedsItem {
  /// A button of the row; `run` reads the model when pressed, not when the item was built.
  struct Action {
    std::string title{};
    ButtonKind kind{ButtonKind::edged};
    bool disabled{};
    std::optional<std::string> help{};
    std::function<void()> run{};
  };

  /// A position on a track with its lines.
  struct Track {
    double value{};
    std::vector<PositionGauge::Line> lines{};
    bool operator==(const Track&) const = default;
  };
  /// Two counts as a split bar.
  struct Split {
    std::int64_t followed{};
    std::int64_t broken{};
    bool operator==(const Split&) const = default;
  };
  /// A share between 0 and 1.
  struct Progress {
    double value{};
    bool operator==(const Progress&) const = default;
  };
  using Figure = std::variant<Track, Split, Progress>;

  /// Stable within the list: one word per kind of item ("stale", "week", ...), with the
  /// subject after a dot where a kind gives several ("wallet.<address>", "warning.<text>").
  std::string id{};
  /// The platform symbol name of the row's icon.
  std::string icon{};
  CardTone tone{CardTone::neutral};
  std::string title{};
  std::optional<std::string> detail{};
  /// The whole explanation behind the row.
  std::optional<std::string> info{};
  std::optional<Figure> figure{};
  /// Dollars the row shows beside its button, after the words that say what they are when
  /// the row's other texts leave it open.
  std::optional<double> amount{};
  std::optional<std::string> amountWords{};
  std::optional<Action> action{};
  /// Closes the item; the row offers it as a close control.
  std::optional<Action> dismiss{};
  /// A text the row offers to copy.
  std::optional<std::string> copy{};
};

}  // namespace qx::app
