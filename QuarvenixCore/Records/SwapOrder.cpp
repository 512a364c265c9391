/*
 * Codes a swap order's two optional settings as JSON and hashes them.
 */
#include "Records/SwapOrder.h"

#include <functional>

#include <nlohmann/json.hpp>

namespace qx {

void to_json(nlohmann::json& json, const SwapOrder& order) {
  json = nlohmann::json::object();
  if (order.router) json["router"] = *order.router;
  if (order.tolerance) json["tolerance"] = *order.tolerance;
}

void from_json(const nlohmann::json& json, SwapOrder& order) {
  // Resetting first means a missing or null key reads as absent instead of keeping the value the
  // caller's object held before.
  order = SwapOrder{};
  if (!json.is_object()) throw nlohmann::json::type_error::create(302, "a swap order is a JSON object", &json);
  if (const auto it = json.find("router"); it != json.end() && !it->is_null()) order.router = it->get<std::string>();
  if (const auto it = json.find("tolerance"); it != json.end() && !it->is_null()) order.tolerance = it->get<double>();
}

}  // namespace qx

std::size_t std::hash<qx::SwapOrder>::operator()(const qx::SwapOrder& order) const noexcept {
  // Absent fields hash to fixed constants, so equal orders hash equally. A present value that
  // happens to share such a hash is still told apart by operator==.
  std::size_t seed = order.router ? std::hash<std::string>{}(*order.router) : 0x51ed;
  const std::size_t tolerance = order.tolerance ? std::hash<double>{}(*order.tolerance) : 0x7a3;
  return seed ^ (tolerance + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
