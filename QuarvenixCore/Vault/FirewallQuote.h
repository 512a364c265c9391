#pragma once

#include <cstdint>

#include "Foundation/UInt128.h"

namespace qx::FirewallQuote {

/// The least acceptable output of a swap: ⌊amount × (10000 − slip) ÷ 10000⌋, nothing when the
/// slippage is above 10000 basis points. The product is formed wide enough never to overflow.
std::uint64_t floor(std::uint64_t amount, std::uint16_t slipBps);
UInt128 floor(UInt128 amount, std::uint16_t slipBps);

/// The output of a constant-product swap putting `amount` into the side holding `from` and
/// taking from the side holding `to`, after the fee (a fraction) on the input. Exact in 256
/// bits; a fee that is negative or not finite gives 0.
UInt128 out(UInt128 amount, UInt128 from, UInt128 to, double fees);

}  // namespace qx::FirewallQuote
