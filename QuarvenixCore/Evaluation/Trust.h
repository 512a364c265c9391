#pragma once
// layer: shared record

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// How far a rule's measured effect can be trusted.
struct Trust {
  /// Coded as its integer raw value: solid 0, shaky 1, luck 2. A lower value is better.
  enum class Grade { solid = 0, shaky = 1, luck = 2 };
};

/// The grade of a raw value; none for 3 or more, or below 0.
std::optional<Trust::Grade> trustGradeFromRaw(long long raw);

void to_json(nlohmann::json& j, Trust::Grade grade);
void from_json(const nlohmann::json& j, Trust::Grade& grade);

}  // namespace qx
