#pragma once

#include <cstddef>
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
#include "Records/People.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Regimes/PopulationFile.h"

namespace qx {

/// The trader set against the reference population: the public wallets that trade like
/// the trader (the twins), how they fared and which habits set the profitable ones apart,
/// and for each proposed rule a prior from the twins' fitted settings, the trader's setting
/// blended with it, and whether the evidence together supports the rule. Pure functions.
namespace PublicTwins {

/// How a habit's value is written in a sentence.
enum class Written { share, duration, rate, ratio, count };

/// One direction of a habit: the sentence (a key with the profitable twins' value and the
/// others' as its two placeholders) and the rule that addresses it.
struct Direction {
  const char* sentence{};
  RuleSpec rule{};
};

/// One habit the twins are compared on.
struct Habit {
  std::string key{};
  Written written{};
  std::optional<Direction> lower{};   ///< profitable twins lower than the others
  std::optional<Direction> higher{};  ///< profitable twins higher
};

/// The habits, in the order they are tested.
const std::vector<Habit>& habits();

/// The whole comparison at the end of a review; none without a population, without a
/// fingerprint of the trader's last 60 days, or with fewer than 100 usable comparable
/// rows. `ranges` are the review's effect ranges by insight id (USD over the trader's
/// counted history).
std::optional<People> make(const std::vector<RoundTrip>& trips, const Population* population,
                           const std::vector<Insight>& insights, const std::map<std::string, Estimate>& ranges,
                           const Calendar& calendar, Date now);

/// The twins at `indices` of the population's rows, against the trader's fingerprint values.
Twins twins(const std::vector<std::optional<double>>& mine, std::span<const std::size_t> indices,
            const Population& population);

/// Up to three habits that separate the profitable twins from the others, largest first.
std::vector<Twins::Difference> findDifferences(const std::vector<std::optional<double>>& mine,
                                               std::span<const Population::Row* const> rows,
                                               const Population::Header& header);

/// The 90% Wilson score interval of k successes in n; share 0 from 0 to 1 for no count.
Twins::Share wilson(std::int64_t k, std::int64_t n);

/// The prior of kind `kind` (a position in the header's kinds) from the twins' fits; none
/// with fewer than 30 fits or a header without that kind's entries.
std::optional<Prior> prior(std::size_t kind, std::span<const Population::Row* const> rows,
                           const Population::Header& header);

/// The weight of the trader's own setting against the prior for `trades` counted trips:
/// tau2 ÷ (s2 × n0 ÷ trades + tau2); 1 for a kind the header does not hold.
double weight(const Prior& prior, std::int64_t trades, const Population::Header& header);

}  // namespace PublicTwins
}  // namespace qx
