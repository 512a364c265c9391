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
  set.counted = TripSets::countedClosedSorted(*set.trips);
  set.keys = TripKeys::of(*set.trips);
  set.countedKeys = TripKeys::of(set.counted);
  return set;
}

}  // namespace qx
