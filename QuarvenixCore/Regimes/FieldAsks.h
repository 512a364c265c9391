#pragma once

#include <optional>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/Field.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"
#include "Records/TradeType.h"

namespace qx {

class FactBook;

namespace Field {

/// Gap between two of the trader's trades that starts a new session, in seconds.
inline constexpr double sessionGap = 3600;
/// Step of the walk through a session that tests the window conditions, in seconds.
inline constexpr double probeStep = 60;
/// The shortest and longest horizon a question follows the field's prices for, in seconds.
inline constexpr double shortestHorizon = 900;
inline constexpr double longestHorizon = 86'400;
/// The most windows one question carries; the latest are kept.
inline constexpr std::size_t maxWindows = 200;

/// The questions of a study: one per trade type that yields one, in the order of `types`.
/// A type without scored trips, on a network Dune does not carry, or whose window
/// conditions never held during the trader's sessions gives none.
std::vector<Ask> asks(const std::vector<RoundTrip>& trips, const std::vector<TypeStats>& types,
                      const Calendar& calendar);

/// The question of one trade type; none as `asks` says.
std::optional<Ask> ask(const std::vector<RoundTrip>& trips, const TypeStats& stats, const Calendar& calendar);

/// Whether a condition on this fact describes the trader's own timing, and so becomes time
/// windows rather than a bound: "hour", "since.loss", "since.trade", "open.count" and
/// "day.trades".
bool isWindowFact(const Fact& fact);

/// When all the window conditions held during the trader's sessions of `scored` (cut at
/// gaps of an hour), read a minute apart from `book`; widened to whole hours of the
/// calendar, merged so that none overlap or touch, by start, the latest 200 at most.
std::vector<Window> windows(TripView scored, const std::vector<TradeType::Condition>& conditions, const FactBook& book,
                            const Calendar& calendar);

/// The horizon for trips held this long (seconds, any order): the 90th percentile hold,
/// held within 900 s to one day, rounded up to a whole minute; the shortest for no holds.
double horizon(std::vector<double> holds);

}  // namespace Field
}  // namespace qx
