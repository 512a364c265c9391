#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Insight.h"
#include "Records/Sensitivity.h"
#include "Rules/TripTable.h"

namespace qx {

struct RoundTrip;

/// The sensitivity of proposed rules: each rule replayed at the settings around its fitted
/// one.
namespace NearbySettings {

/// Each finding's sensitivity, by insight id: every nearby setting of its rule replayed
/// over the trips on its network. Findings without a rule, a replay or nearby settings,
/// and those whose fitted setting keeps less than half a cent, have no entry; a later
/// finding with the same id replaces an earlier one. `ids`, where given, are the trips' ids
/// as `TripTable::of` numbers them.
std::map<std::string, Sensitivity> run(const std::vector<RoundTrip>& trips, const std::vector<Insight>& insights,
                                       const Calendar& calendar, Date now, const TripTable* ids = nullptr);
/// The sensitivity of these points, judged around the first fitted one; none when no
/// point is fitted.
std::optional<Sensitivity> make(std::vector<Sensitivity::Point> points);

}  // namespace NearbySettings
}  // namespace qx
