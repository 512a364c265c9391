#pragma once

// How the scored trades made under a sealed plan fared against the other scored trades.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "Records/Seal.h"
#include "Records/SealReport.h"
#include "Records/TradePlan.h"

namespace qx::SealReports {

/// Each group needs this many trades before the gap between them is given.
inline constexpr std::size_t minimumPerSide = 5;
/// The resamples of the gap's range, its level, and the text its seed is made from.
inline constexpr std::int64_t draws = 1'000;
inline constexpr double level = 0.9;
inline constexpr std::string_view seedKey = "sealed";

/// The report over the trips, the trader's plans and the seals (any order, any kinds). A plan
/// counts as sealed when some plan seal's `ref` is its id as text, whatever the seal's state
/// (the first such seal decides whether it is anchored); each sealed plan belongs to the trip
/// `Plans::attach` gives it. Only scored trips count: a sealed trip is one whose id has a plan,
/// every other scored trip is in `none`. The gap (mean per sealed trip less mean per other
/// trip, with its 90 % resampled range) is given only with at least `minimumPerSide` trips on
/// each side, and the same inputs always give the same range. `kept` and `parts` count the
/// plan lines of `Plans::report` over the sealed trips. None when not one scored trip carries
/// a sealed plan. Pure; never throws.
std::optional<SealReport> make(const std::vector<RoundTrip>& trips, const std::vector<TradePlan>& plans,
                               const std::vector<Seal>& seals, const Calendar& calendar = Calendar::current(),
                               Date now = Clock::system().now());

}  // namespace qx::SealReports
