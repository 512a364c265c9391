#include "Evaluation/NetworkTrips.h"

#include "Rules/FactBook.h"
#include "Rules/TripSets.h"

namespace qx {

const NetworkTrips::Set& NetworkTrips::on(const std::optional<Network>& network) {
  if (const auto found = sets_.find(network); found != sets_.end()) return found->second;
  Set& set = sets_[network];
  if (network) {
    // The network's trips in the whole list's order, as `tripsOn` picks them, pointed at.
    for (const RoundTrip& trip : all_)
      if (trip.asset.network == *network) set.own.push_back(trip);
    set.trips = set.own;
  } else {
    set.trips = all_;
  }
  // The counted trips as `TripSets::countedClosedSorted` orders them, as views, with their
  // ids taken from the whole list's rather than built again.
  const std::vector<std::size_t> rows = TripSets::countedClosedOrder(set.trips);
  set.counted.reserve(rows.size());
  for (const std::size_t row : rows) set.counted.push_back(set.trips[row]);
  set.keys = TripKeys::of(set.trips);
  set.countedKeys = TripKeys::subset(set.keys, rows);
  return set;
}

const FactBook& NetworkTrips::Set::book(const Calendar& calendar) const {
  if (!book_) book_ = FactBook::build(trips, calendar, {}, {});
  return *book_;
}

}  // namespace qx
