#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AppGroup/Snapshot.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Standings/Standing.h"

namespace qx {

/// What the standing widget shows for one instant: the overall state, its headline, up to
/// three rule lines with a mark each, and when the wallets behind it were read.
struct WidgetStanding {
  using Wait = Standing::Wait;
  using Stop = Standing::Stop;
  /// Nothing to show: no usable snapshot, or no rules and no stop.
  struct Empty {
    bool operator==(const Empty&) const = default;
  };
  struct Clear {
    bool operator==(const Clear&) const = default;
  };
  /// Open positions call for a decision.
  struct Act {
    bool operator==(const Act&) const = default;
  };
  using Kind = std::variant<Wait, Stop, Empty, Clear, Act>;

  struct Line {
    enum class Mark { clear, wait, stop, act, caution, standing };
    std::string id{};
    std::string name{};
    Mark mark{Mark::clear};
    std::string detail{};
    bool operator==(const Line&) const = default;
  };

  /// At most this many rule lines.
  static constexpr std::size_t lineLimit = 3;

  Kind kind{Empty{}};
  std::string headline{};
  std::vector<Line> lines{};
  std::optional<Date> readAt{};

  /// The content for `now` from the snapshot: empty without a snapshot, for an empty one or
  /// one without a standing; otherwise the overall state's headline and the first three
  /// standings' lines. Times of day in the calendar's time zone, in the current locale.
  static WidgetStanding make(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar);

  bool operator==(const WidgetStanding&) const = default;
};

}  // namespace qx
