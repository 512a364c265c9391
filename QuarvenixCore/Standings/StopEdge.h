#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Foundation/Date.h"
#include "Records/BumpEvent.h"
#include "Standings/Standing.h"

namespace qx {

/// The day's overall standing turning into a stop or out of one between two readings: what
/// runs the trader's stop and end Shortcuts.
struct StopEdge {
  /// The day became a stop that lasts until `until`.
  struct Started {
    Date until{};
    bool operator==(const Started&) const = default;
  };
  /// The day left a stop.
  struct Ended {
    bool operator==(const Ended&) const = default;
  };
  using Case = std::variant<Started, Ended>;

  Case value{Ended{}};

  /// Looks only at whether each reading is a stop: a stop that goes on (even with another
  /// end) is no edge, and moves between wait, act and clear are none either. `before` is
  /// none at the first reading.
  static std::optional<StopEdge> diff(const std::optional<StandingSummary::Overall>& before,
                                      const StandingSummary::Overall& after);

  bool operator==(const StopEdge&) const = default;
};

/// The longest site text a bump event keeps, in bytes: the longest name a domain can have.
inline constexpr std::size_t bumpSiteLimit = 253;

/// A site named by the browser, as a bump event keeps it. The text comes from outside: it is
/// cut to `bumpSiteLimit` bytes at a character boundary, and every control character (C0, DEL,
/// C1, the bidirectional embeddings, overrides and isolates) and every broken UTF-8 sequence
/// becomes U+FFFD, so a log line or a view showing it cannot be rearranged by it.
std::string bumpSite(std::string_view site);

/// The bump event of a site the browser reported (`continued`, `overrode`, `held`): ran
/// nothing, so `ok` is true; the site kept as `bumpSite` gives it.
BumpEvent siteBump(BumpEvent::Kind kind, Date at, std::string_view site);

}  // namespace qx
