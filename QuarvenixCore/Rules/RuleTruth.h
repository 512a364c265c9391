#pragma once

#include "Records/RuleProgram.h"

/// Judging a written rule's condition: comparisons with a tolerance, and which facts the
/// condition needs.
namespace qx::RuleTruth {

/// Whether `value` stands in the relation `op` to `literal`, with a tolerance of a
/// billionth of the literal (never less than 1e-9), so that a value a rounding error away
/// from the literal counts as equal to it. A comparison with a value that is not a number
/// never holds.
bool holds(RuleProgram::Op op, double value, double literal);

/// Whether the rule's condition reads a fact of the token being bought (its age, market
/// cap, run-up, launch curve or the place in its line of buyers).
bool readsTokenFacts(const RuleProgram& rule);

}  // namespace qx::RuleTruth
