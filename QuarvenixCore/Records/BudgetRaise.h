#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// A raise of the weekly override budget waiting for the next week.
struct BudgetRaise {
  /// The budget in force once the raise takes effect.
  std::int64_t to{};
  /// When it takes effect: the Monday 00:00 after the week it was asked in.
  Date from{};

  bool operator==(const BudgetRaise&) const = default;
};

/// {"to": <integer>, "from": <date>}, both required.
void to_json(nlohmann::json& j, const BudgetRaise& raise);
void from_json(const nlohmann::json& j, BudgetRaise& raise);

}  // namespace qx
