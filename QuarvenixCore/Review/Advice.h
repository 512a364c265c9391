#pragma once
// layer: shared record

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// The advice attached to a rule: the rule sentence, why, and how to tell it works.
struct Advice {
  std::string rule{};
  std::string why{};
  std::string measure{};

  bool operator==(const Advice&) const = default;
};

/// {"rule", "why", "measure"}, all required.
void to_json(nlohmann::json& j, const Advice& advice);
void from_json(const nlohmann::json& j, Advice& advice);

}  // namespace qx
