#pragma once

#include <optional>
#include <string>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Standings/Standing.h"
#include "Theme/Palette.h"

namespace qx::app {

/// The look of the day's overall standing at one moment: what the tray item shows, what heads
/// the standing panel and what the attention list says of the day. A plain value, rebuilt
/// whenever the summary or the moment changes.
struct Overall {
  /// The named symbol of the tray item.
  std::string symbol{};
  /// A short text after the symbol (the wait's time left, the count of positions to decide).
  std::optional<std::string> short_{};
  /// The sentence that heads the standing panel.
  std::string headline{};
  /// The state as one lower-case phrase, read after "Vornacle: ".
  std::string spoken{};
  /// The colour of the badge's symbol.
  PaletteColor tint = PaletteColor::muted;
  /// The named symbol drawn in the badge.
  std::string badge{};
  /// The badge's background.
  PaletteColor fill = PaletteColor::well;

  /// The look of `summary` (none: nothing to stand on yet) at `now`. Durations and times of
  /// day are written in `locale` (empty for the user's current one) with `calendar`.
  Overall(const std::optional<StandingSummary>& summary, Date now, const Calendar& calendar = Calendar::current(),
          std::string_view locale = {});

  /// The seconds a wait ending at `until` still runs at `now`, rounded up to whole minutes; a
  /// wait whose end has passed has none left.
  static double waitLeft(Date until, Date now);

  bool operator==(const Overall&) const = default;
};

}  // namespace qx::app
