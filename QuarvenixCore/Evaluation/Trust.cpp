/*
 * Writes a grade to JSON as its integer and reads it back through one range check.
 */
#include "Evaluation/Trust.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

std::optional<Trust::Grade> trustGradeFromRaw(long long raw) {
  // The cast accepts any number, so this bound must grow with the enum.
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<Trust::Grade>(raw);
}

void to_json(nlohmann::json& j, Trust::Grade grade) { j = static_cast<int>(grade); }

void from_json(const nlohmann::json& j, Trust::Grade& grade) {
  auto raw = json_coding::toInt(j, "grade");
  auto parsed = trustGradeFromRaw(raw);
  // Throwing before the assignment leaves the caller's grade unchanged.
  if (!parsed) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Grade from invalid Int value " + std::to_string(raw));
  grade = *parsed;
}

}  // namespace qx
