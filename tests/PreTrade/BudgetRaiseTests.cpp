// The weekly override budget in force: lowering takes effect at once, raising from the next
// ISO week's Monday in the calendar's time zone.
#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/JsonCoding.h"
#include "Records/BudgetRaise.h"

namespace qx {
namespace {
namespace budget_raise_tests {

// 2024-11-18 00:00 UTC, a Monday; Berlin's Monday began an hour earlier.
constexpr Date kMonday = 1'731'888'000;
constexpr Date kDay = 86'400;
// Berlin is an hour ahead of UTC in November. This instant is therefore Monday 00:00 there but
// still Sunday 23:00 in UTC, which the last check of the first test relies on.
constexpr Date kBerlinMonday = kMonday - 3'600;

TEST(BudgetRaise, ApplyGivesTheBudgetInForceAndTheRaiseStillWaiting) {
  const Calendar berlin("Europe/Berlin");
  const Date wednesday = kBerlinMonday + 2 * kDay + 10 * 3'600;
  // Sunday 22:00 in Berlin, two hours before the next week begins.
  const Date lateSunday = kBerlinMonday + 7 * kDay - 2 * 3'600;
  const BudgetRaise pendingFive{5, kBerlinMonday + 7 * kDay};
  const BudgetRaise maturedFive{5, wednesday - 60};
  // Starts at the very instant of the check, so it pins the comparison as inclusive: a raise is in
  // force from its first second.
  const BudgetRaise dueNowFive{5, wednesday};
  struct Case {
    const char* name;
    std::int64_t current;
    std::optional<BudgetRaise> raise;
    std::optional<std::int64_t> wanted;
    Date now;
    BudgetInForce expected;
  };
  // A matured raise is folded in first, and the wanted budget is then compared with the result.
  // With 3 stored and a matured 5, wanting 4 is a lowering and holds at once, although 4 is more
  // than 3; wanting 7 gives 5 now and 7 from Monday. There is one waiting raise at most, so a
  // newer one overwrites it instead of queueing.
  const Case cases[] = {
      {"nothing pending, nothing wanted", 3, std::nullopt, std::nullopt, wednesday, {3, std::nullopt}},
      {"a matured raise, nothing wanted", 3, maturedFive, std::nullopt, wednesday, {5, std::nullopt}},
      {"a raise whose from is now is in force", 3, dueNowFive, std::nullopt, wednesday, {5, std::nullopt}},
      {"a raise still ahead, nothing wanted", 3, pendingFive, std::nullopt, wednesday, {3, pendingFive}},
      {"lowering takes effect and drops the raise", 3, pendingFive, 1, wednesday, {1, std::nullopt}},
      {"wanting the budget in force drops the raise", 3, pendingFive, 3, wednesday, {3, std::nullopt}},
      {"raising on a Wednesday waits for Monday", 3, std::nullopt, 5, wednesday,
       {3, BudgetRaise{5, kBerlinMonday + 7 * kDay}}},
      {"raising late on Sunday waits a few hours", 3, std::nullopt, 5, lateSunday,
       {3, BudgetRaise{5, kBerlinMonday + 7 * kDay}}},
      {"raising at Monday 00:00 waits a full week", 3, std::nullopt, 5, kBerlinMonday,
       {3, BudgetRaise{5, kBerlinMonday + 7 * kDay}}},
      {"a matured raise, then a lower budget", 3, maturedFive, 4, wednesday, {4, std::nullopt}},
      {"a matured raise, then a higher one", 3, maturedFive, 7, wednesday,
       {5, BudgetRaise{7, kBerlinMonday + 7 * kDay}}},
      {"a newer raise replaces the pending one", 3, pendingFive, 6, wednesday,
       {3, BudgetRaise{6, kBerlinMonday + 7 * kDay}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BudgetRaise::apply(c.current, c.raise, c.wanted, c.now, berlin), c.expected) << c.name;

  // The week is the calendar's: the same instant is still last week in UTC.
  EXPECT_EQ(BudgetRaise::apply(3, std::nullopt, 5, kBerlinMonday, Calendar::utc()).raise,
            (BudgetRaise{5, kMonday}));
}

TEST(BudgetRaise, ARaiseFromTheSecondMondayOf2001IsStoredAs604800) {
  const Date secondMonday = dateFromReferenceSeconds(604'800);  // 2001-01-08 00:00 UTC
  // Three days before that Monday is Friday 5 January, so the raise has to wait for the 8th.
  const auto applied = BudgetRaise::apply(2, std::nullopt, 4, secondMonday - 3 * kDay, Calendar::utc());
  ASSERT_TRUE(applied.raise.has_value());
  // The stored number counts from 2001-01-01, itself a Monday, so the second Monday is exactly 7 ×
  // 86,400 seconds on.
  EXPECT_EQ(nlohmann::json(*applied.raise)["from"], 604'800.0);
}

}  // namespace budget_raise_tests
}  // namespace
}  // namespace qx
