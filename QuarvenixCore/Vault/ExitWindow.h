#pragma once

/// The window of an exit's floor, on both chains: the seller marks the token, and its sale is
/// valued by the prices that stood since that mark, once the mark is `seconds` old and until
/// `slack` seconds later. A price that stood for less than the window moves the floor by no
/// more than its share of it, so moving it costs the attacker holding the price for that long;
/// a genuine fall is sold `seconds` after the mark taken when it tripped.
namespace qx::ExitWindow {

inline constexpr double seconds = 600;
inline constexpr double slack = 300;
/// How often a wait for the window looks at the chain's clock again (real seconds): the chain's
/// clock, not this computer's, says when the window has formed.
inline constexpr double poll = 5;
/// A mark with less than this left of its slack is taken again rather than used: a sale sent
/// then might land after the mark stopped serving.
inline constexpr double margin = 60;

}  // namespace qx::ExitWindow
