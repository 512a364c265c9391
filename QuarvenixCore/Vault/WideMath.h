#pragma once

#include <compare>
#include <cstdint>

#include "Foundation/UInt128.h"

/// Products of 128-bit amounts that may not fit 128 bits, for the vault's exact comparisons.
namespace qx::WideMath {

/// A 256-bit whole number as two 128-bit halves.
struct UInt256 {
  UInt128 high = 0;
  UInt128 low = 0;
  auto operator<=>(const UInt256&) const = default;
};

/// The full product of a 128-bit and a 64-bit number.
UInt256 multiply(UInt128 a, std::uint64_t b);
/// The full product of two 128-bit numbers.
UInt256 multiply(UInt128 a, UInt128 b);
/// The sum of two 128-bit numbers, which may carry into bit 128.
UInt256 add(UInt128 a, UInt128 b);
/// ⌊n ÷ d⌋ for d > 0, saturated to 2^128 − 1 when the quotient does not fit; 0 for d = 0.
UInt128 divide(const UInt256& n, const UInt256& d);
/// ⌊a × b ÷ d⌋ for d > 0, saturated to 2^128 − 1 when the quotient does not fit.
UInt128 mulDiv(UInt128 a, std::uint64_t b, std::uint64_t d);

}  // namespace qx::WideMath
