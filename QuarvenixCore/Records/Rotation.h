#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/Network.h"

namespace qx {

/// One transfer of money from a sale into a later buy.
struct ChainEdge {
  std::string from{};  ///< id of the trip whose sale provided the money
  std::string to{};    ///< id of the trip whose buy used it
  double usd{};        ///< dollars moved, always above the money floor

  bool operator==(const ChainEdge&) const = default;
};

/// One rotation chain as listed for the trader: trips linked by reused proceeds, with the
/// chain's money figures.
struct Chain {
  std::string id{};  ///< id of the chain's earliest opened trip
  Network network{};
  std::vector<std::string> trips{};  ///< ids ordered by open time, then id
  std::vector<ChainEdge> edges{};    ///< transfers inside the chain, in linking order
  double stake{};     ///< money brought in from outside the chain
  double pnl{};       ///< total realised result of the chain's scored trips
  double toll{};      ///< fees plus trading tolls of every fill of every trip
  double drawdown{};  ///< deepest fall of the running result below its best level (≥ 0)
  std::int64_t panicHops{};  ///< later trips held under `Rotation::panicHold` and closed at a loss
  Date start{};
  std::optional<Date> end{};  ///< the latest close; none while any trip is open

  std::int64_t hops() const { return static_cast<std::int64_t>(trips.size()) - 1; }

  bool operator==(const Chain&) const = default;
};

/// {"from", "to", "usd"}, all required.
void to_json(nlohmann::json& json, const ChainEdge& edge);
void from_json(const nlohmann::json& json, ChainEdge& edge);
/// Keys are the field names, the network as its id, "end" left out while open; dates in the
/// carrier's DateFormScope. Writing refuses numbers that are not finite.
void to_json(nlohmann::json& json, const Chain& chain);
void from_json(const nlohmann::json& json, Chain& chain);

}  // namespace qx

template <>
struct std::hash<qx::ChainEdge> {
  std::size_t operator()(const qx::ChainEdge& edge) const noexcept;
};
