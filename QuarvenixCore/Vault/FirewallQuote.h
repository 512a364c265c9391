#pragma once

#include <cstdint>

#include "Foundation/UInt128.h"

namespace qx::FirewallQuote {

/// The least acceptable output of a swap: ⌊amount × (10000 − slip) ÷ 10000⌋, nothing when the
/// slippage is above 10000 basis points. The product is formed wide enough never to overflow.
std::uint64_t floor(std::uint64_t amount, std::uint16_t slipBps);
UInt128 floor(UInt128 amount, std::uint16_t slipBps);

}  // namespace qx::FirewallQuote
