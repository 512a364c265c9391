#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// A buy's place in a rotation chain: a run of trades on one network in which the proceeds
/// of a sale go into the next buy.
struct ChainRef {
  std::string id{};     ///< the chain's id: the id of its root trip as the linking found it
  std::int64_t hop{}; ///< distinct trips upstream of this buy; 0 when it used no proceeds
  double before{};    ///< the total realised result of those upstream trips, in USD

  bool operator==(const ChainRef&) const = default;
};

/// {"id", "hop", "before"}, all required; writing refuses a result that is not finite.
void to_json(nlohmann::json& json, const ChainRef& ref);
void from_json(const nlohmann::json& json, ChainRef& ref);

}  // namespace qx

template <>
struct std::hash<qx::ChainRef> {
  std::size_t operator()(const qx::ChainRef& ref) const noexcept;
};
