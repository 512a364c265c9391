#pragma once

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Records/HoldReport.h"

namespace qx {

struct RoundTrip;

/// The hold map of a review: its moments graded against look-alike moments of earlier
/// trades, stepped through along the trade list and explained tick by tick.
namespace HoldMap {

/// The report over the review's trips (open and closed, every network); none when no
/// trip qualifies. The reads of one network run on up to `workers` threads (0: as many as
/// the machine has); the result does not depend on their number. A stop ends the reads at
/// the next trip with the cancellation (TransportError, cancelled), every worker joined.
std::optional<HoldReport> make(const std::vector<RoundTrip>& trips, std::size_t workers = 0,
                               std::stop_token stop = {});

/// The moment of the report to inspect after (`forward`) or before `from` among the
/// moments of the listed rows, in row order and then tick order; without `from` among them,
/// the first moment at or below the selected row (forward) or the last at or above it
/// (backward). None at either end: the caller keeps its moment.
std::optional<HoldReport::Moment> step(const HoldReport& report, const std::optional<HoldReport::Moment::ID>& from,
                                       const std::optional<std::string>& cursor, const std::vector<std::string>& rows,
                                       bool forward);

/// The sentences that explain one tick, in the trader's language: one without a read,
/// four or five with one.
std::vector<std::string> lines(const HoldReport::Tick& tick);

}  // namespace HoldMap
}  // namespace qx
