/*
 * Computes what is left of an order in escrow and hashes orders field by field.
 */
#include "Records/OrderFills.h"

#include <algorithm>
#include <functional>

namespace qx {

// Clamped at zero: with qty 100, filled 60 and returned 45 the difference is -5, and the result is
// 0.
double OrderFills::Order::resting() const { return std::max(qty - filled - returned, 0.0); }

}  // namespace qx

std::size_t std::hash<qx::OrderFills::Order>::operator()(const qx::OrderFills::Order& order) const noexcept {
  std::size_t seed = std::hash<std::string>{}(order.txID);
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(std::hash<qx::AssetID>{}(order.asset));
  mix(std::hash<double>{}(order.placedAt));
  mix(std::hash<double>{}(order.qty));
  mix(std::hash<double>{}(order.filled));
  // An absent last fill still mixes in a fixed value, so each order goes through the same number
  // of steps.
  mix(order.lastFill ? std::hash<double>{}(*order.lastFill) : 7);
  mix(std::hash<double>{}(order.returned));
  return seed;
}
