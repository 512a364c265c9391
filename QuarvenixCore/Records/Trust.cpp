#include "Records/Trust.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"

namespace qx {

std::vector<std::string> Trust::reasons() const {
  std::vector<std::string> texts;
  texts.reserve(checks.size());
  for (const Check& check : checks) texts.push_back(check.text);
  return texts;
}

std::string Trust::name(Grade grade) {
  switch (grade) {
    case Grade::solid:
      // Translator: how far to trust a rule
      return L10n("Strong");
    case Grade::shaky:
      // Translator: how far to trust a rule
      return L10n("Weak");
    case Grade::luck:
      break;
  }
  // Translator: how far to trust a rule: its result is probably luck
  return L10n("Luck");
}

std::optional<Trust::Grade> trustGradeFromRaw(long long raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<Trust::Grade>(raw);
}

void to_json(nlohmann::json& j, Trust::Grade grade) { j = static_cast<int>(grade); }

void from_json(const nlohmann::json& j, Trust::Grade& grade) {
  auto raw = json_coding::toInt(j, "grade");
  auto parsed = trustGradeFromRaw(raw);
  if (!parsed) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Grade from invalid Int value " + std::to_string(raw));
  grade = *parsed;
}

}  // namespace qx
