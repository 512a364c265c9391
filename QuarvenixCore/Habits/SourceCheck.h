#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Habits/Checks.h"
#include "Records/Insight.h"

/// The source habit: tokens from one place where the trader first saw them keep losing.
/// (The report of how each source did, and the marking of origins, are with the review.)
namespace qx::Sources {

/// The source check of the day registry: at most one leak proposing to mute the source.
std::vector<Insight> insight(const Checks::Context& context);

/// The key that loses most among (key, amount) pairs, with its total: a group of at least
/// 8 pairs but not all of them, losing in total and on average worse than the other pairs;
/// the first key in text order among equal totals. None when no group qualifies.
std::optional<std::pair<std::string, double>> worstGroup(const std::vector<std::pair<std::string, double>>& pairs);

}  // namespace qx::Sources
