#pragma once

#include <optional>
#include <vector>

#include "Records/RuleProgram.h"

/// The one setting of a written rule moved to other values: the rule written again at a
/// value, and the rule at the usual values around its own.
namespace qx::RuleSetting {

/// The rule written again with its primary setting at `value` (a signed value, as the
/// primary literal holds it); the rule itself when it is inert or has no primary. Like
/// every rule made from parts, a value that the rule text cannot write exactly, or that
/// the reader refuses (a multiplier of 1 or more), gives an inert rule.
RuleProgram withPrimary(const RuleProgram& rule, double value);
/// The rule at the usual values around its primary setting, in ascending order of the
/// value, the rule itself among them; rules that come out with the same text, or inert,
/// are left out. None without a primary.
std::optional<std::vector<RuleProgram>> variants(const RuleProgram& rule);

/// The condition with the value of its last test that has a literal set to `value`; the
/// fact, operator and unit of that test and every other part of the tree stay.
RuleProgram::ExprPtr replacingLiteral(const RuleProgram::ExprPtr& condition, double value);
/// The values of an ascending grid nearest to `x`: at most the two grid values below it,
/// `x` itself, and at most the two above. A grid value within a millionth of `x` counts as
/// `x` and is not repeated.
std::vector<double> nearby(const std::vector<double>& grid, double x);
/// Half, three quarters, all, one and a half and twice `x`: `x` itself exactly, the others
/// rounded to two significant digits (halves away from zero); a product that is not
/// above 0 gives 0.
std::vector<double> scaled(double x);
/// A positive value rounded to two significant digits, halves away from zero. The value is
/// taken as written in decimals: 0.15 × 1.5, which binary arithmetic makes a hair under
/// 0.225, still rounds up to 0.23. A value that is not above 0 gives 0.
double twoSignificantDigits(double value);

}  // namespace qx::RuleSetting
