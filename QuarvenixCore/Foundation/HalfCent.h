#pragma once

namespace qx {

/// Half a cent of a US dollar: the amount under which money rounds to no cents, and the step from
/// which a dollar figure earns a sign, a colour or a line of its own.
///
/// The figures compared are sums and differences of binary fractions, so an amount that is
/// half a cent on paper lands a hair to either side of it: 10.005 − 10 comes to
/// 0.0050000000000008 and 100.005 − 100 to 0.0049999999999955. Every test against half a cent
/// goes through here and allows that much either way, so the two count alike. The allowance is
/// far below a tenth of a cent, so no amount a trader can read changes side.
namespace HalfCent {

inline constexpr double kAmount = 0.005;
/// How far a figure may lie from half a cent and still count as half a cent.
inline constexpr double kSlack = 1e-9;

/// amount ≥ +½¢. False for a figure that is not a number.
constexpr bool atLeast(double amount) { return amount >= kAmount - kSlack; }
/// amount ≤ −½¢. False for a figure that is not a number.
constexpr bool atMostMinus(double amount) { return atLeast(-amount); }
/// |amount| ≥ ½¢: a figure that does not round to zero cents. False for one that is not a
/// number.
constexpr bool away(double amount) { return atLeast(amount) || atMostMinus(amount); }
/// amount > +½¢, half a cent itself not included.
constexpr bool above(double amount) { return amount > kAmount + kSlack; }
/// amount < −½¢, half a cent of loss itself not included.
constexpr bool belowMinus(double amount) { return above(-amount); }

}  // namespace HalfCent

}  // namespace qx
