#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/Alert.h"
#include "Records/CapitalFlows.h"
#include "Records/RoundTrip.h"
#include "Standings/Standing.h"

// What reaches the trader outside the window: which alerts were not posted yet, how many
// trade alerts fold into one, the remembered ids, the words of a stop, and the alerts the
// standing watch makes from what changed between two looks. Pure functions; any thread.
namespace qx::Alerts {

/// How many posted ids are remembered.
inline constexpr std::size_t postedKept = 300;
/// The trade count from which the application folds trade alerts into one digest.
inline constexpr std::int64_t digestLimit = 4;

/// The alerts, in order, whose ids are not in `posted`; a `broke` alert is also dropped when
/// the `during` alert of the same rule and trade was posted.
std::vector<Alert> unposted(const std::vector<Alert>& alerts, const std::set<std::string>& posted);
/// The alerts with the `broke` and `closed` ones folded into one `digest` alert at the end
/// when they concern more than `limit` different trades; unchanged otherwise.
std::vector<Alert> digest(const std::vector<Alert>& alerts, std::int64_t limit);
/// `ids` followed by the ids of `alerts`, the newest 300 kept (not de-duplicated).
std::vector<std::string> posted(const std::vector<Alert>& alerts, const std::vector<std::string>& ids);
/// "Stop for today" when `until` is the next local midnight after `now`'s day start, else
/// "Stop until 15:20" with the time of day alone.
std::string done(Date until, const Calendar& calendar, Date now);
/// The seconds from `now` to `until`, rounded up to whole minutes.
double left(Date until, Date now);

/// The trips of `to` that are new (id not in `from`), and those closed now that were open
/// in `from`, both in the order of `to`.
struct Changes {
  std::vector<RoundTrip> newTrips{};
  std::vector<RoundTrip> closed{};
};
Changes changes(const std::vector<RoundTrip>& from, const std::vector<RoundTrip>& to);

/// The alerts of what changed between the summary of the last look and the one now: waits
/// and stops that began, waits that ended, positions that need a decision, new trades
/// opened during a wait or a stop, and touched trades that broke a followed rule. No alerts
/// without a `before`. In the order stop, wait, during, broke, act, clear.
std::vector<Alert> diff(const std::optional<StandingSummary>& before, const StandingSummary& after,
                        const std::vector<RoundTrip>& newTrips, const std::vector<RoundTrip>& closedTrips,
                        const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                        const Calendar& calendar, Date now);

/// The deposits of `current` made within an adopted reload wait that `previous` did not
/// know, one `reload` alert each, rule by rule. Either flows may be null (none).
std::vector<Alert> deposits(const CapitalFlows* previous, const CapitalFlows* current,
                            const std::vector<AdoptedRule>& rules, const std::vector<RoundTrip>& trips,
                            const std::vector<Date>& stopStarts, const Calendar& calendar);
/// "You deposited 8 times shortly after a bad day. Today, the last 6 of these are worth 40%
/// of what you deposited." when the flows' reload finding has deposits worth more than 0.
std::optional<std::string> reloadText(const CapitalFlows& flows);

/// One passive `closed` alert per scored trip of `trips`, earliest close first, asking for
/// tags and naming the followed rule at whose line the trade was sold.
std::vector<Alert> closed(const std::vector<RoundTrip>& trips, const std::vector<AdoptedRule>& rules,
                          const std::vector<RoundTrip>& all, const Calendar& calendar, Date now);

}  // namespace qx::Alerts
