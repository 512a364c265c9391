#include "Evaluation/NetworkTrips.h"

#include "Rules/TripSets.h"

namespace qx {

const NetworkTrips::Set& NetworkTrips::on(const std::optional<Network>& network) {
  if (const auto found = sets_.find(network); found != sets_.end()) return found->second;
  Set& set = sets_[network];
  if (network) {
    set.own = tripsOn(all_, network);
    set.trips = &set.own;
  } else {
    set.trips = &all_;
  }
  // The counted trips as `TripSets::countedClosedSorted` copies them, with their rows kept so
  // that their ids are taken from the whole list's rather than built again.
  set.countedRows = TripSets::countedClosedOrder(*set.trips);
  set.counted.reserve(set.countedRows.size());
  for (const std::size_t row : set.countedRows) set.counted.push_back((*set.trips)[row]);
  set.keys = TripKeys::of(*set.trips);
  set.countedKeys = TripKeys::subset(set.keys, set.countedRows);
  return set;
}

}  // namespace qx
