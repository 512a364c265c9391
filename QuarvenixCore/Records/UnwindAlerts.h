#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/AssetID.h"
#include "Records/Alert.h"
#include "Records/RoundTrip.h"

namespace qx {

/// Warnings for positions held outside the vault when their pool loses its cash or their
/// largest holders sell.
struct UnwindAlerts {
  /// The first reading taken of a watched position; later readings are held against it.
  struct First {
    /// The cash side of the position's pool.
    double poolCash{};
    /// The holding of the token's largest holders, when it was known.
    std::optional<double> holders{};

    bool operator==(const First&) const = default;
  };

  /// The alerts for the open positions outside the vault (`armed` holds the token addresses
  /// of the armed ones) whose pool lost 30 % of its cash, or whose largest holders sold 20 %,
  /// since their first reading. The first reading of a position is taken into `firsts` and
  /// never alerts; positions no longer watched lose theirs. (Made by the unwind watch.)
  static std::vector<Alert> check(const std::vector<RoundTrip>& trips,
                                  const std::unordered_map<AssetID, double>& holders,
                                  std::map<std::string, First>& firsts, const std::set<std::string>& armed);
};

/// {"poolCash": <number>, "holders": <number>}; "holders" only when present.
void to_json(nlohmann::json& j, const UnwindAlerts::First& first);
void from_json(const nlohmann::json& j, UnwindAlerts::First& first);

}  // namespace qx
