#pragma once

#include <optional>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/Drift.h"
#include "Records/RoundTrip.h"

/// Whether the trader's recent trades favour another nearby setting of a followed rule. It
/// replays the rule's settings as the sensitivity test does, so it sits with the rule
/// evaluation rather than with the trade reports below the rule language.
namespace qx::DriftFinder {

/// A drift when enough recent trades compare, the best other setting wins by at least half
/// a cent, holds up at its neighbours and a seeded day-level bootstrap keeps its advantage
/// above zero; none otherwise. The same inputs always give the same answer.
std::optional<Drift> find(const AdoptedRule& rule, const std::vector<RoundTrip>& trips, const Calendar& calendar,
                          Date now);

/// The drift's rule moved to its new setting, adopted at `at`.
AdoptedRule adopted(const Drift& drift, Date at);

}  // namespace qx::DriftFinder
