#pragma once

// The swap calls of EVM routers, read from a transaction's call data: which calls are
// swaps, what they pay in and take out, and the minimum output they accept.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Records/OrderIntent.h"

namespace qx::SwapCalls {

/// Router functions of pair-pool routers, by selector text ("0x" + 8 hex digits), with
/// the position of their minimum-output argument. Selectors are computed once from the
/// signatures.
const std::map<std::string, int>& pairRouterCalls();

/// The selector texts of the universal router's two `execute` entry points.
const std::set<std::string>& executeCalls();

/// The minimum output an EVM router call demands, in the output token's base units;
/// nothing when the call is not a single recognised swap.
std::optional<double> minimumOut(std::string_view callData);

/// Recognises the swap calls of pair-pool routers and of the universal router from a
/// transaction's input ("0x" + selector + arguments) and its native value in wei, which
/// is the amount paid in by calls that pay the native coin. Never fails: input it does
/// not recognise gives nothing.
std::optional<SwapReading> fromCalldata(std::string_view input, double value);

/// "0x" and two lowercase hex digits per byte.
std::string hexText(std::span<const std::uint8_t> bytes);

/// An ABI `address[]` (at most 16 entries) whose length word sits at `offset`.
std::optional<std::vector<std::string>> abiWords(std::span<const std::uint8_t> data, std::size_t offset);

}  // namespace qx::SwapCalls
