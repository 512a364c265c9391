#pragma once

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "Foundation/Network.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/TripKeys.h"

namespace qx {

/// A review's trips split by network once, for the evaluations that look at each finding
/// over the trips of its network: many findings share a network, and every rule replayed
/// over those trips needs the same counted trips and trip ids.
class NetworkTrips {
 public:
  /// The trips of one network (all of them for no network), as `tripsOn` gives them, with
  /// their counted trips as `TripSets::countedClosedSorted` gives them and their ids.
  struct Set {
    const std::vector<RoundTrip>* trips = nullptr;
    std::vector<RoundTrip> counted{};
    /// Where each counted trip stands in `*trips`.
    std::vector<std::size_t> countedRows{};
    TripKeys keys{};
    TripKeys countedKeys{};
    std::vector<RoundTrip> own{};  ///< the network's copy, when it is not the whole list

    /// `keys.deltaOfHits` of hits that point into `*trips` or into `counted`.
    double deltaOfHits(std::span<const TripKeys::Hit> hits) const {
      return keys.deltaOfHits(hits, *trips, counted, countedRows);
    }
  };

  explicit NetworkTrips(const std::vector<RoundTrip>& trips) : all_(trips) {}
  NetworkTrips(const NetworkTrips&) = delete;
  NetworkTrips& operator=(const NetworkTrips&) = delete;

  /// Worked out on first use; the reference stays valid as long as this object.
  const Set& on(const std::optional<Network>& network);

 private:
  const std::vector<RoundTrip>& all_;
  std::map<std::optional<Network>, Set> sets_{};
};

}  // namespace qx
