#pragma once

// What failed buys cost, and how trades that took several tries fared against trades
// whose first buy went through at once.

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Foundation/Boxed.h"
#include "Records/Attempt.h"
#include "Records/AttemptReport.h"
#include "Records/Try.h"

namespace qx {

struct RoundTrip;

namespace FailedBuyReport {

/// The report over the trips (after `Attempts::addTries`), every failed try read (none of
/// them empty) and the attempts made of them, which the report's given-up list shares;
/// `price` gives the USD price of the try's network coin at its time, or none. None when
/// there are no tries and no trip with a known number of tries. `ids` are the trips' ids by
/// their place in the list, as a review already holds them, so that no id is built here
/// again; where there is not one for each trip, each is built.
std::optional<AttemptReport> make(const std::vector<RoundTrip>& trips, const std::vector<Boxed<Try>>& tries,
                                  const std::vector<Boxed<Attempt>>& attempts,
                                  const std::function<std::optional<double>(const Try&)>& price,
                                  std::span<const std::string_view> ids = {});

}  // namespace FailedBuyReport
}  // namespace qx
