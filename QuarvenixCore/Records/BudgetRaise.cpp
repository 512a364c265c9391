#include "Records/BudgetRaise.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const BudgetRaise& raise) {
  j = nlohmann::json{{"to", raise.to}, {"from", json_coding::encodeDate(raise.from)}};
}

void from_json(const nlohmann::json& j, BudgetRaise& raise) {
  raise = BudgetRaise{json_coding::integer(j, "to"), json_coding::date(j, "from")};
}

}  // namespace qx
