#pragma once

// Small trips and contexts for the habit-check suites.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Habits/Analyst.h"
#include "Habits/Checks.h"
#include "Ledger/LedgerResult.h"
#include "Records/RoundTrip.h"
#include "support/PathOf.h"

namespace qx::test {

constexpr Date kMonday = 1'699'833'600.0;  // 2023-11-13 00:00 UTC
constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

/// A counted closed trip on `token` opened at `open`, held `hold` seconds, bought for
/// `cost` and closed with `result` (no fees).
inline RoundTrip closedTrip(const std::string& token, Date open, double hold, double result, double cost = 100,
                            const Network& network = Network::base()) {
  RoundTrip t;
  t.asset = AssetID{network, token};
  t.symbol = token;
  t.openedAt = open;
  t.closedAt = open + hold;
  t.invested = cost;
  t.costOfSold = cost;
  t.proceeds = cost + result;
  t.peak = 10;
  return t;
}

inline LedgerResult ledgerOf(std::vector<RoundTrip> trips) {
  LedgerResult ledger;
  ledger.trips = std::move(trips);
  return ledger;
}

/// The context the engine builds over the trips, with their statistics.
inline Checks::Context contextOf(const std::vector<RoundTrip>& trips, Date now = kMonday + 400 * kDay,
                                 const Calendar& calendar = Calendar::utc()) {
  return Checks::Context::make(trips, Analyst::stats(ledgerOf(trips), std::nullopt), calendar, now);
}

/// Two lists one after the other.
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

/// The ids of the insights, in order.
inline std::vector<std::string> idsOf(const std::vector<Insight>& insights) {
  std::vector<std::string> ids;
  for (const Insight& insight : insights) ids.push_back(insight.id);
  return ids;
}

}  // namespace qx::test
