#pragma once

#include <optional>
#include <vector>

#include "Records/RuleSpec.h"

/// Nearby settings of a rule, which the sensitivity test replays.
namespace qx::RuleVariants {

/// The rule at the usual settings around its own: one setting varied, the others kept,
/// each with the text the trader sees for it, its own setting flagged; none for the kinds
/// without nearby settings.
std::optional<std::vector<RuleVariant>> of(const RuleSpec& spec);

}  // namespace qx::RuleVariants
