#pragma once

// A complete review whose trips closed one a day, on each of the `count` days before the
// harness's today: the journal tests' data.
#include <string>

#include "App/ModelHarness.h"
#include "Standings/TripFixtures.h"

namespace qx::app {

inline Review journalReview(int count) {
  Review review = complete();
  for (int i = 0; i < count; ++i) {
    auto trip = ::qx::test::closedTrip(kNow - (i + 1) * 86'400.0, 5, 600, "0xa" + std::to_string(i));
    trip.symbol = "TOK";
    review.trips.push_back(trip);
  }
  return review;
}

}  // namespace qx::app
