#pragma once

#include <string_view>

namespace qx {

/// The function selectors of the pool and token contract reads, as the call data of an
/// eth_call without arguments.
namespace PoolCalls {

inline constexpr std::string_view token0 = "0x0dfe1681";       ///< token0()
inline constexpr std::string_view token1 = "0xd21220a7";       ///< token1()
inline constexpr std::string_view getReserves = "0x0902f1ac";  ///< getReserves()
inline constexpr std::string_view slot0 = "0x3850c7bd";        ///< slot0()
inline constexpr std::string_view liquidity = "0x1a686502";    ///< liquidity()
inline constexpr std::string_view fee = "0xddca3f43";          ///< fee()
inline constexpr std::string_view decimals = "0x313ce567";     ///< decimals()

}  // namespace PoolCalls
}  // namespace qx
