#pragma once

#include <map>
#include <optional>
#include <string_view>

#include "Foundation/Date.h"
#include "Foundation/UUID.h"
#include "Unwind/UnwindRecords.h"

namespace qx {

/// The running veto countdowns before vault sales, one per armed position. A plain value
/// without a clock: its owner starts a countdown when a guard trips, waits, and ends it; the
/// execution card draws the countdown of its token from the same value.
struct UnwindCountdowns {
  struct Countdown {
    /// The position as it stood when its guard tripped.
    ArmedPosition position;
    UnwindGuard tripped;
    UnwindReading reading;
    /// When the vault sells.
    Date ends = 0;
    /// The trader chose to hold; the only field that changes after the start.
    bool vetoed = false;

    /// The whole seconds left at `now`, rounded up; 0 once `ends` has passed.
    long long secondsLeft(Date now) const;
    bool operator==(const Countdown&) const = default;
  };

  std::map<UUID, Countdown> all{};

  bool isEmpty() const { return all.empty(); }
  /// The countdown of a position; none when it has none.
  std::optional<Countdown> operator[](const UUID& id) const;
  /// A countdown ending `Unwind::countdown` seconds after `start`, running again when the
  /// position had one.
  void start(const ArmedPosition& position, const UnwindGuard& tripped, const UnwindReading& reading, Date start);
  /// The countdown to show for a token (exact text): a running one before a vetoed one, then
  /// the one that ends first; on a full tie the first in the table.
  std::optional<Countdown> on(std::string_view token) const;
  /// True when this call vetoed a running countdown.
  bool veto(const UUID& id);
  /// Removes the countdown and answers whether to sell: false only when it was vetoed, so a
  /// countdown never started never blocks a sale.
  bool end(const UUID& id);

  bool operator==(const UnwindCountdowns&) const = default;
};

}  // namespace qx
