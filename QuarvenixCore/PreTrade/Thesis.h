#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Records/RoundTrip.h"
#include "Records/ThesisClass.h"
#include "Records/TradePlan.h"

namespace qx {

/// One closed trade held against the thesis stamped before its buy.
struct ThesisGrade {
  std::string tripID{};
  ThesisClass thesis{};
  /// The stamp's anchor, or the kind's default when the stamp had none.
  ThesisAnchor anchor{};
  /// The trader sold when the anchor said the thesis was wrong.
  bool kept{};
  /// The hold ran far past what the kind (or a time anchor) allows.
  bool creep{};
  double pnl{};   ///< the trip's realised result, USD
  double hold{};  ///< seconds from opening to closing

  /// The line was broken and the trade still made money.
  bool lucky() const { return !kept && pnl > 0; }
  /// "Scalp, wrong after 15 minutes. Held 20 minutes: +$12.00. Thesis creep. A lucky break: a
  /// rule was broken."
  std::string line() const;

  bool operator==(const ThesisGrade&) const = default;
};

/// Thesis stamps and their grades. Pure functions of their arguments.
namespace Thesis {

/// How long after it is made a stamp lets a buy of its token through, in seconds.
inline constexpr double fresh = 600;
/// The fewest scored own trades of a kind before the anchor is suggested from them.
inline constexpr std::int64_t minOwn = 10;

/// A trip with the stamped plan that belongs to it.
struct Stamped {
  RoundTrip trip;
  TradePlan plan;
};

/// The trips that have a stamped plan, with that plan, in the order of the trips.
std::vector<Stamped> stamped(const std::vector<TradePlan>& plans, const std::vector<RoundTrip>& trips);

/// The anchor to offer with `thesis`, from the trader's own scored trades of that kind: the
/// kind's default until there are `minOwn` of them; then the median loss for price anchors
/// (to the nearest 5 points, from −3 % to −50 %) and the third-quartile winning hold for
/// scalps (on the duration ladder, at most 15 minutes).
ThesisAnchor suggest(ThesisClass thesis, const std::vector<Stamped>& stamped);

/// The trip against its plan; none without a thesis, for a trip that is not scored or not
/// closed, and for a room-exit anchor on a trip without room data.
std::optional<ThesisGrade> grade(const RoundTrip& trip, const TradePlan& plan);

/// Every stamped trip that can be graded, in the order of the trips.
std::vector<ThesisGrade> grades(const std::vector<TradePlan>& plans, const std::vector<RoundTrip>& trips);

}  // namespace Thesis
}  // namespace qx
