#pragma once
// layer: shared record

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Standings/Pulse.h"

namespace qx {

/// One day of body readings, as the phone delivers them and the settings keep them.
struct BodyDay {
  /// Days of body readings that producers are asked to keep; nothing here applies it.
  static constexpr int keep = 14;

  std::vector<Pulse> pulses{};

  bool operator==(const BodyDay&) const = default;
};

/// {"pulses": [<pulse>, ...]}, the key required.
void to_json(nlohmann::json& j, const BodyDay& day);
void from_json(const nlohmann::json& j, BodyDay& day);

}  // namespace qx
