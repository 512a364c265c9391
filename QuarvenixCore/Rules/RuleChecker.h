#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"
#include "Rules/TripTable.h"
#include "Records/RuleSpec.h"

namespace qx {
class FactBook;
}

/// The rule checker: what a rule means over past round trips. Days, hours and weekdays are
/// those of the caller's calendar; `now` is read by the position-age rule only.
namespace qx::RuleChecker {

/// The trips that break the rule, each with what the rule would have changed (or no
/// effect when the rule only flags the trip), without repeats, in the order of the
/// counted trips unless the kind says otherwise.
RuleSpec::Violations violations(const RuleSpec& spec, TripView trips, const Calendar& calendar,
                                Date now);
/// The same, with `counted` already worked out as `TripSets::countedClosedSorted(trips)`
/// by a caller that asks many rules about one set of trips.
RuleSpec::Violations violations(const RuleSpec& spec, TripView trips,
                                TripView counted, const Calendar& calendar, Date now);
/// The same violations pointing at their trips, in `counted` (in `trips` for the
/// position-age rule), for readers that need no copies; valid while those lists are.
RuleSpec::Hits hits(const RuleSpec& spec, TripView trips, TripView counted,
                    const Calendar& calendar, Date now);
/// The same, with a written rule judged over the book `bookOf` gives: one built over
/// `trips` as `FactBook::build(trips, calendar, {}, {})` builds it, asked for only when the
/// rule is a written one. For a caller that keeps one book for many rules over one list.
RuleSpec::Hits hits(const RuleSpec& spec, TripView trips, TripView counted,
                    const Calendar& calendar, Date now, const std::function<const FactBook&()>& bookOf);
/// Whether `hits` judges each counted trip of a rule of this kind by itself alone (its own
/// fields, its path, the calendar, or the facts of a book over all the trips), so that its
/// hits over some of the counted trips are its hits over all of them kept to those, in the
/// same order. Kinds that weigh a trip against others (losses before it, its day, its
/// session, its token's waits, the positions open beside it) are not.
bool judgesEachTripAlone(const RuleSpec& spec);
/// The violations that carry an effect, as a replay with the rule's hold and loss limits;
/// none for the kinds that cannot be replayed (hold rule, position age, reload wait,
/// allowance, and a written rule that is inert or not about buys).
std::optional<Replay> replay(const RuleSpec& spec, TripView trips, const Calendar& calendar,
                             Date now);
/// The same, with the counted trips worked out once by the caller (see `violations`).
std::optional<Replay> replay(const RuleSpec& spec, TripView trips,
                             TripView counted, const Calendar& calendar, Date now);
/// Whether `replay` gives the rule a replay at all (see there for the kinds that have none).
bool replays(const RuleSpec& spec);
/// The same replay from the rule's hits as `hits` gives them, asked of `hitsOf` only for a
/// kind that can be replayed: for a caller that keeps the hits of its rules.
std::optional<Replay> replayOf(const RuleSpec& spec, const std::function<const RuleSpec::Hits&()>& hitsOf);
/// The same replay by rows of `rows`, into which every hit must point: each touched row
/// once, ascending, with the effect of its first hit. Over rows of distinct ids it is
/// `replayOf`'s replay without an id written out (`replayOfRows` writes them).
std::optional<RowReplay> rowReplayOf(const RuleSpec& spec, const std::function<const RuleSpec::Hits&()>& hitsOf,
                                     std::span<const RoundTrip> rows);
/// The same with the rows of the hits `hitsOf` gives, in their order, as `rowsOf` gives
/// them: for rows read in place through pointers.
std::optional<RowReplay> rowReplayOf(const RuleSpec& spec, const std::function<const RuleSpec::Hits&()>& hitsOf,
                                     const std::function<std::vector<std::uint32_t>(const RuleSpec::Hits&)>& rowsOf);

/// The replays of the trailing stops at every pair of `trails` and `arms`, each path read
/// once for all of them: the replay of TrailingStop{trails[i], arms[j]} at
/// [j × trails.size() + i], as `replay` gives it over these counted trips.
std::vector<Replay> trailingStopReplays(std::span<const double> trails, std::span<const double> arms,
                                        TripView counted);
/// The same replays by rows, a row being a trip's place in `counted`.
std::vector<RowReplay> trailingStopRows(std::span<const double> trails, std::span<const double> arms,
                                        TripView counted);

/// The hits of the open limits at each of `positions` over these trips and counted trips,
/// the open positions counted once for all of them: `hits` of OpenLimit{positions[k]} at [k].
std::vector<RuleSpec::Hits> openLimitHits(std::span<const std::int64_t> positions, TripView trips, TripView counted);

/// The hits of a session rule (trades per session or session length) over the counted
/// trips cut into `sessions`, the sessions `TripSets::sessionOrder(counted, gap)` gives at
/// the rule's gap: for a caller that weighs many session rules over one cut. Empty for a
/// rule of another kind.
RuleSpec::Hits sessionHits(const RuleSpec& spec, TripView counted, const std::vector<std::vector<std::size_t>>& sessions);
/// The hits of the token waits at each of `windows`, the counted trips' tokens and losses
/// gathered once for all of them: `hits` of TokenWait{windows[k]} at [k].
std::vector<RuleSpec::Hits> tokenWaitHits(std::span<const double> windows, TripView counted);
/// The same for the token limits at each of `losses`: `hits` of TokenLimit{losses[k]} at [k].
std::vector<RuleSpec::Hits> tokenLimitHits(std::span<const std::int64_t> losses, TripView counted,
                                           const Calendar& calendar);
/// The same for the profit locks at each of `amounts`, the days' running results worked out
/// once: `hits` of ProfitLock{amounts[k]} at [k]. With `daysReached`, also how many days
/// reached each amount (`TripSets::byDay(counted, calendar, amounts[k]).size()`).
std::vector<RuleSpec::Hits> profitLockHits(std::span<const double> amounts, TripView counted, const Calendar& calendar,
                                           std::vector<std::int64_t>* daysReached = nullptr);

/// The replays of the take-profits at each of `targets`, each path read once for all of
/// them: the replay of TakeProfit{targets[k]} at [k], as `replay` gives it over these
/// counted trips, by rows, a row being a trip's place in `counted`.
std::vector<RowReplay> takeProfitRows(std::span<const double> targets, TripView counted);

/// The waiting window and bad-day loss of a rule that holds back new deposits.
std::optional<RuleSpec::Reload> reload(const RuleSpec& spec, TripView trips,
                                       const Calendar& calendar);

/// For each counted trip, how many losing trades on its token that closed on the calendar
/// day it opened closed before it opened; none where the token lost nothing that day. What
/// the token-limit rule counts, for a caller that weighs many limits at once.
std::vector<std::optional<std::int64_t>> tokenDayLossesBefore(TripView counted, const Calendar& calendar);

/// A time stop's effect on a closed trip held longer than `limit`: an exit at the path's
/// return at entry + `limit`, or, without a path, the kept share of the hold.
std::optional<Replay::Effect> timeStopEffect(const RoundTrip& trip, double limit);
/// The same, reading the path from the sample `from` a previous, smaller limit on the same
/// trip stopped at, so a grid of growing limits reads each path once.
std::optional<Replay::Effect> timeStopEffect(const RoundTrip& trip, double limit, std::size_t& from);
/// A price stop's effect: an exit booked at exactly −`stop` at the first sample at or
/// below it (whether or not that lies after the sale), or, without such a sample, a floor
/// on a loss deeper than the stop.
std::optional<Replay::Effect> priceStopEffect(const RoundTrip& trip, double stop);
/// The same, reading the path from the sample `from` a previous, shallower stop on the same
/// trip stopped at, so a grid of deepening stops reads each path once.
std::optional<Replay::Effect> priceStopEffect(const RoundTrip& trip, double stop, std::size_t& from);
/// The closed trip's result without the buys made `drop` or more below the average
/// entry: (gross, cost of what was sold, fees); none when no buy averaged down.
std::optional<Replay::Trimmed> addToLoserTrim(const RoundTrip& trip, double drop);

}  // namespace qx::RuleChecker
