#pragma once

#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"

namespace qx::Standings {

/// The realised result of `now`'s calendar day.
struct DayResult {
  /// The trips of `closed` closed on `now`'s day, in the order given.
  std::vector<RoundTrip> trips{};
  /// "You're down $150.00 today.", "You're up …" or "You're at breakeven today.".
  std::string line{};
  /// The sum of the trips' realised results, US dollars.
  double result = 0;
};

/// The day's result over `closed` (the counted closed trips up to `now`).
DayResult dayResult(const std::vector<RoundTrip>& closed, const Calendar& calendar, Date now);

}  // namespace qx::Standings
