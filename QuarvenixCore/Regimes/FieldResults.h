#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/Field.h"
#include "Records/RoundTrip.h"
#include "Records/TradeType.h"

namespace qx::Field {

/// Bootstrap resamples behind every range of a comparison, and the range's level.
inline constexpr std::int64_t resultDraws = 1000;
inline constexpr double resultLevel = 0.9;

/// For each question of the study, in order, the field's entries and the trader's own trips
/// of that type run through the trader's adopted exit rules: one result per question that
/// has a matching type, an own trip that counts and at least one blind return. The exit
/// rules judge each trip at `now` with `calendar`.
std::vector<Result> results(const File& file, const std::vector<RoundTrip>& trips, const std::vector<TypeStats>& types,
                            const std::vector<AdoptedRule>& adopted, const Calendar& calendar, Date now);

/// The adopted exit rules (time stop, price stop, profit target, trailing stop) that apply on
/// `network`: those naming no network, and those naming it. In their given order.
std::vector<AdoptedRule> exits(const std::vector<AdoptedRule>& adopted, const std::optional<Network>& network);

/// The made-up trip of buying one field entry at `size` on `network` and holding it for
/// `horizon` seconds, its price held flat after its last point; none without two points
/// inside the horizon with a price above 0.
std::optional<RoundTrip> blindTrip(const Entry& entry, double size, const Network& network, double horizon);

/// The returns' count, mean and 90 % bootstrap range of the mean, seeded by the key; none
/// for no returns.
std::optional<Spread> spread(const std::vector<double>& returns, const std::string& key);

}  // namespace qx::Field
