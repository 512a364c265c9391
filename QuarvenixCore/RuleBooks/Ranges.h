#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Estimate.h"
#include "Records/Insight.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"

/// The ranges of what sets of rules would have done to the past trades: the change of each
/// closed trade's result, summed per closing day, with the days resampled together for
/// every set. Seeded, so the same trades and replays always give the same ranges.
namespace qx {
class TripTable;
}  // namespace qx

namespace qx::Ranges {

/// One estimate per set of replays, in the order of the sets; none for every set while the
/// closed trips span fewer than 2 days.
std::vector<std::optional<Estimate>> estimates(const std::vector<std::vector<Replay>>& sets,
                                               const std::vector<RoundTrip>& trips, const Calendar& calendar, Date now);

/// The estimate of each insight that carries a replay, by insight id (the first of two
/// insights with one id keeps its estimate). `ids`, where given, is `TripTable::of(trips)`:
/// the closed trips' ids are then taken from it rather than built again. `idNos`, where
/// given with `ids`, holds for each insight `ids->idNosOf` of its replay (empty for one
/// without): the replays' trips are then found by those numbers, their ids not looked up.
std::map<std::string, Estimate> namedEstimates(const std::vector<Insight>& insights, const std::vector<RoundTrip>& trips,
                                               const Calendar& calendar, Date now, const TripTable* ids = nullptr,
                                               std::span<const std::span<const std::uint32_t>> idNos = {});

}  // namespace qx::Ranges
