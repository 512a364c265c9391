#include "Records/BudgetRaise.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

BudgetInForce BudgetRaise::apply(std::int64_t current, const std::optional<BudgetRaise>& raise,
                                 std::optional<std::int64_t> wanted, Date now, const Calendar& calendar) {
  BudgetInForce result{current, raise};
  if (result.raise && now >= result.raise->from) result = BudgetInForce{result.raise->to, std::nullopt};
  if (!wanted) return result;
  if (*wanted <= result.budget) return BudgetInForce{*wanted, std::nullopt};
  // Raising waits for the next week, so a week's budget never grows while it is spent.
  const auto start = weekStart(now, calendar);
  const auto nextMonday = start ? calendar.addingDays(*start, 7) : std::nullopt;
  // Without a week to wait for (a time that is not finite) the raise cannot be placed; the
  // budget in force stays and any pending raise with it.
  if (!nextMonday) return result;
  return BudgetInForce{result.budget, BudgetRaise{*wanted, calendar.startOfDay(*nextMonday)}};
}

void to_json(nlohmann::json& j, const BudgetRaise& raise) {
  j = nlohmann::json{{"to", raise.to}, {"from", json_coding::encodeDate(raise.from)}};
}

void from_json(const nlohmann::json& j, BudgetRaise& raise) {
  raise = BudgetRaise{json_coding::integer(j, "to"), json_coding::date(j, "from")};
}

}  // namespace qx
