#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "Records/SoldNear.h"

namespace qx {

/// A buy's place in its token's line of buyers.
struct LineInfo {
  /// Trades of the launch market before the buy; absent when no reader could count them.
  std::optional<std::int64_t> count{};
  /// `count` is only a lower bound (the count hit its cap, or covers only the curve).
  bool atLeast{};
  /// Who sold shortly after the buy; absent when not read or when the window was too busy.
  std::optional<SoldNear> soldNear{};

  bool operator==(const LineInfo&) const = default;
};

// Coding: "count" and "soldNear" are left out when absent and read as absent when missing
// or null; "atLeast" is always written and required.
void to_json(nlohmann::json& json, const LineInfo& line);
void from_json(const nlohmann::json& json, LineInfo& line);

}  // namespace qx
