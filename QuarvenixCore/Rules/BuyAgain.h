#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/AdoptedRule.h"
#include "Records/PreTradeCheck.h"
#include "Records/PricePath.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/RuleHits.h"
#include "Records/RuleSpec.h"
#include "Records/TripRefs.h"
#include "Records/TokenFacts.h"

// The buy-again rule: a held position is to be sold once the trader's own token-entry rules
// would not let them buy that token now. Every operation is pure. The calendar is the
// caller's, so results do not depend on the machine's time zone.
namespace qx::BuyAgain {

/// The adopted token-entry rules (`RuleSpec::isTokenEntry`) that apply on `network`: no
/// network, or the same network id; in list order.
std::vector<AdoptedRule> rules(const std::vector<AdoptedRule>& adopted, const Network& network);

/// The rules of a buy-again setting as adopted rules for the check: ids "again.0", "again.1",
/// …, no network, their display names, empty advice, adopted in the distant past, no test.
std::vector<AdoptedRule> adopted(const std::vector<RuleSpec>& rules);

/// The pre-trade lines of the adopted entry rules on the trip's network that refuse a buy of
/// its token now (state `no`), in the check's order; empty for a closed trip or without such
/// rules.
std::vector<PreTradeCheck::Line> check(const RoundTrip& trip, const TokenFacts& facts,
                                       const std::vector<AdoptedRule>& adopted, Date now, const Calendar& calendar);

/// The token's facts at sample `index` (a valid index) of `path`, rebuilt from the trip:
/// age, price, week-ago price within the first day, market cap scaled by the price, and the
/// place in line grown by the tape's swaps since entry. Tries, origin, links and size absent.
TokenFacts factsAt(std::size_t index, const PricePath& path, const RoundTrip& trip);

/// The first moment while a closed trip was held (after its first 60 seconds, before its
/// close) at which `rules` would have refused buying it again: an exit there at the path's
/// return. None without a close, a path or rules, or for a trip entered by a transfer.
std::optional<Replay::Effect> violations(const RoundTrip& trip, const std::vector<RuleSpec>& rules,
                                         const Calendar& calendar);
/// The same with the setting's rules made into adopted rules once by `adopted(rules)`, for a
/// caller that walks many trips with one setting.
std::optional<Replay::Effect> violationsOf(const RoundTrip& trip, const std::vector<AdoptedRule>& adopted,
                                           const Calendar& calendar);
/// `violationsOf` at each of `trips`, each trip with an effect listed with it, in their
/// order. The trips a few places ahead, their paths and tapes are fetched while one is
/// walked: over a long history they lie far outside the cache, and the walk would otherwise
/// wait on each in turn.
RuleHits hitsOf(TripView trips, const std::vector<AdoptedRule>& adopted, const Calendar& calendar);

}  // namespace qx::BuyAgain
