#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Records/TradePlan.h"

namespace qx {

/// One part of a plan judged against one closed trip.
struct PlanLine {
  /// The trip kept this part of its plan.
  bool kept{};
  /// The sentence shown to the trader.
  std::string text{};
  /// USD, absent for a kept part: the trip's result had the part been kept minus its real
  /// result, positive when breaking the part cost money.
  std::optional<double> cost{};
  bool operator==(const PlanLine&) const = default;
};

/// How trips kept the plans written before them: which plan belongs to which trip, and part by
/// part what breaking it cost. Pure functions of their arguments.
namespace Plans {

/// A plan belongs to a trip of its token opened at or after it was made and less than this many
/// seconds later.
inline constexpr double window = 86'400;

/// The plans that belong to a trip, each under that trip's id. Oldest plan first (a stable
/// order), each claims the earliest opened trip of its token in its window that no older plan
/// claimed; a plan that finds none is left out.
std::map<std::string, TradePlan> attach(const std::vector<TradePlan>& plans, const std::vector<RoundTrip>& trips);

/// One line per rule of the plan (`TradePlan::rules`), in that order; empty while the trip is
/// open.
std::vector<PlanLine> report(const TradePlan& plan, const RoundTrip& trip, const Calendar& calendar = Calendar::current(),
                             Date now = Clock::system().now());

/// One rule of the plan against the closed trip. A level touched in the trip's last second or
/// after its sale keeps the stop and the target; a sale at most 3 points past the stop, where the
/// path shows no crossing, keeps the stop.
PlanLine line(const RuleSpec& rule, const TradePlan& plan, const RoundTrip& trip,
              const Calendar& calendar = Calendar::current(), Date now = Clock::system().now());

/// What follows a broken part's sentence: " That cost $X." above half a cent, " It gave $X
/// more." below minus half a cent, else nothing.
std::string costText(double cost);

}  // namespace Plans
}  // namespace qx
