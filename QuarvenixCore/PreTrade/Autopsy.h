#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Evaluation/ShadowReport.h"
#include "Foundation/Date.h"
#include "Records/Rotation.h"
#include "Records/RoundTrip.h"
#include "Records/TradePlan.h"

namespace qx {

/// The last finished trading session taken apart: its trades and result, how its stamped
/// trades kept their lines, the buys at a high drift, the long rotation chains it fed, and
/// what the trader's own rules would have changed.
struct Autopsy {
  Date start{};  ///< the opening of the session's first trade
  Date end{};    ///< the latest close among its trades
  std::int64_t trades{};
  double pnl{};
  std::int64_t kept{};
  std::int64_t broke{};
  std::int64_t creep{};
  std::int64_t lucky{};
  /// Trades bought with a drift of 1.5 or more.
  std::int64_t drifted{};
  /// Rotation chains of 3 or more trades with a trade in the session.
  std::int64_t chains{};
  /// USD the adopted rules would have kept (negative: cost) over the session; none without
  /// a replay of them.
  std::optional<double> rules{};

  /// The last session of scored trips once `gap` seconds have passed since its last close and
  /// no position opened during it is still open; none otherwise. `shadows` may be null.
  static std::optional<Autopsy> last(const std::vector<RoundTrip>& trips, const std::vector<TradePlan>& plans,
                                     const std::vector<Chain>& chains, const ShadowReport* shadows,
                                     double gap, Date now);

  /// One sentence per finding, the count and result first.
  std::vector<std::string> lines() const;

  bool operator==(const Autopsy&) const = default;
};

}  // namespace qx
