#pragma once

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// The trader's own stop for today: no trading from `setAt` until `until` (not at it).
struct ManualStop {
  Date setAt{};
  Date until{};

  bool operator==(const ManualStop&) const = default;
};

/// {"setAt": <date>, "until": <date>}, both required; dates in the current DateForm
/// (Foundation/JsonCoding.h).
void to_json(nlohmann::json& j, const ManualStop& stop);
void from_json(const nlohmann::json& j, ManualStop& stop);

}  // namespace qx
