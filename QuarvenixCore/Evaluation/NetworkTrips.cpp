#include "Evaluation/NetworkTrips.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Rules/FactBook.h"
#include "Rules/TripSets.h"
#include "Rules/TripTable.h"

namespace qx {

const NetworkTrips::Set& NetworkTrips::on(const std::optional<Network>& network) {
  if (const auto found = sets_.find(network); found != sets_.end()) return found->second;
  // A network's ids are the whole list's, taken from its keys rather than built again: the
  // evaluations ask for the whole list and its networks alike.
  const TripKeys* whole = network ? &on(std::nullopt).keys : nullptr;
  Set& set = sets_[network];
  if (network) {
    // The network's trips in the whole list's order, as `tripsOn` picks them, pointed at.
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < all_.size(); ++row) {
      if (!(all_[row].asset.network == *network)) continue;
      rows.push_back(row);
      set.own.push_back(all_[row]);
    }
    set.trips = set.own;
    set.keys = TripKeys::subset(*whole, rows, set.trips);
  } else {
    set.trips = all_;
    set.keys = ids_ && ids_->size() == all_.size() ? TripKeys::of(*ids_) : TripKeys::of(set.trips);
  }
  // The counted trips as `TripSets::countedClosedSorted` orders them, as views, with their
  // ids taken from the whole list's rather than built again.
  const std::vector<std::size_t> rows = TripSets::countedClosedOrder(set.trips);
  set.counted.reserve(rows.size());
  for (const std::size_t row : rows) set.counted.push_back(set.trips[row]);
  set.countedKeys = TripKeys::subset(set.keys, rows);
  set.countedPlace.assign(set.trips.size(), static_cast<std::uint32_t>(rows.size()));
  for (std::size_t place = 0; place < rows.size(); ++place) set.countedPlace[rows[place]] = static_cast<std::uint32_t>(place);
  set.countedRows = rows;
  return set;
}

const FactBook& NetworkTrips::Set::book(const Calendar& calendar) const {
  if (!book_) book_ = FactBook::buildInPlace(trips, calendar);
  return *book_;
}

}  // namespace qx
