#pragma once
// layer: shared record

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"

namespace qx {

/// A random-day test schedule of a rule: from `start`, one entry per day telling whether
/// the rule is on that day, drawn from `seed`.
struct Experiment {
  Date start{};
  std::vector<bool> on{};
  std::uint64_t seed{};

  bool operator==(const Experiment&) const = default;
};

/// {"start": <date>, "on": [<bool>, ...], "seed": <unsigned integer>}, all required; the
/// date in the current DateForm.
void to_json(nlohmann::json& j, const Experiment& experiment);
void from_json(const nlohmann::json& j, Experiment& experiment);

}  // namespace qx
