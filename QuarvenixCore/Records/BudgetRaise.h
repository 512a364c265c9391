#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

namespace qx {

struct BudgetInForce;

/// A raise of the weekly override budget waiting for the next week.
struct BudgetRaise {
  /// The budget in force once the raise takes effect.
  std::int64_t to{};
  /// When it takes effect: the Monday 00:00 after the week it was asked in.
  Date from{};

  /// The weekly override budget in force at `now` and the raise still waiting, from the
  /// stored budget `current` and pending `raise`: a raise whose `from` has come (inclusive)
  /// is in force. With a `wanted` budget (the trader's new choice, clamped by the caller):
  /// one at most the budget in force takes effect at once and drops any pending raise; a
  /// higher one waits for the next ISO week, from the Monday 00:00 after the week of `now`
  /// in the calendar's time zone, replacing any pending raise. Pure.
  static BudgetInForce apply(std::int64_t current, const std::optional<BudgetRaise>& raise,
                             std::optional<std::int64_t> wanted, Date now, const Calendar& calendar);

  bool operator==(const BudgetRaise&) const = default;
};

/// What `BudgetRaise::apply` gives.
struct BudgetInForce {
  std::int64_t budget{};
  std::optional<BudgetRaise> raise{};

  bool operator==(const BudgetInForce&) const = default;
};

/// {"to": <integer>, "from": <date>}, both required.
void to_json(nlohmann::json& j, const BudgetRaise& raise);
void from_json(const nlohmann::json& j, BudgetRaise& raise);

}  // namespace qx
