#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Records/Origin.h"
#include "Records/Regime.h"
#include "Records/RoundTrip.h"
#include "Records/ThesisClass.h"
#include "Standings/StateReport.h"

namespace qx {

/// The trader's own closed trades that share what is known of a buy: where the token was
/// found, the stamped kind, whether its maker is linked to earlier losses, the market regime
/// and the drift band. (The review's expected-value report has a record of its own, a trade
/// with its controls; this one is the track record a buy is held against.)
struct TrackRecord {
  /// One thing a buy and a past trade share. The alternatives stand in the order in which
  /// dimensions are built and dropped.
  struct Dimension {
    enum class Case { origin = 0, thesis = 1, seller = 2, regime = 3, drift = 4 };
    /// seller: whether the token's maker is linked to the trader's losses.
    std::variant<Origin, ThesisClass, bool, Regime, StateReport::Band> value;

    Case kind() const { return static_cast<Case>(value.index()); }
    /// Whether `trip` shares this dimension; `stamps` gives the stamped kind of each trip id.
    bool matches(const RoundTrip& trip, const std::map<std::string, ThesisClass>& stamps) const;
    /// "from pump.fun", "stamped scalp", "with no known maker", "in chop", "with high drift".
    std::string phrase() const;

    /// Same case and value; an origin's label counts.
    bool operator==(const Dimension&) const = default;
  };

  /// The fewest matching trips a record may hold.
  static constexpr std::size_t enough = 5;

  /// The dimensions kept, in their fixed order; empty for the whole scored history.
  std::vector<Dimension> dimensions{};
  /// The matching trips' ids, in order of closing.
  std::vector<std::string> trips{};
  double pnl{};
  /// Each matching trip's realised result, in the order of `trips`.
  std::vector<double> results{};

  /// The scored trips that share every given dimension; when fewer than 5 do, the last
  /// dimension is let go and the rest tried again, down to none. None with fewer than 5
  /// scored trips in all. An absent argument adds no dimension.
  static std::optional<TrackRecord> match(const std::vector<RoundTrip>& trips,
                                          const std::map<std::string, ThesisClass>& stamps,
                                          const std::optional<Origin>& origin, std::optional<ThesisClass> thesis,
                                          std::optional<bool> linked, std::optional<Regime> regime,
                                          std::optional<double> drift);

  /// One phrase per dimension, in order.
  std::vector<std::string> kinds() const;
  /// "Your trades from pump.fun, stamped scalp: 6 trades, −$40.00."
  std::string line() const;

  bool operator==(const TrackRecord&) const = default;
};

}  // namespace qx

template <>
struct std::hash<qx::TrackRecord::Dimension> {
  std::size_t operator()(const qx::TrackRecord::Dimension& dimension) const noexcept;
};
