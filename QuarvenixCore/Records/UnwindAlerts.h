#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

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
};

/// {"poolCash": <number>, "holders": <number>}; "holders" only when present.
void to_json(nlohmann::json& j, const UnwindAlerts::First& first);
void from_json(const nlohmann::json& j, UnwindAlerts::First& first);

}  // namespace qx
