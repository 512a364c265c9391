#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Network.h"
#include "Records/RoundTrip.h"
#include "Records/TripRefs.h"
#include "RuleBooks/TripKeys.h"
#include "Rules/TripTable.h"

namespace qx {

class FactBook;

/// A review's trips split by network once, for the evaluations that look at each finding
/// over the trips of its network: many findings share a network, and every rule replayed
/// over those trips needs the same counted trips and trip ids.
class NetworkTrips {
 public:
  /// The trips of one network (all of them for no network), as `tripsOn` gives them, with
  /// their counted trips as `TripSets::countedClosedSorted` gives them and their ids.
  struct Set {
    TripView trips{};
    /// The counted trips, pointing into the whole list.
    TripRefs counted{};
    TripKeys keys{};
    TripKeys countedKeys{};
    /// For each of `trips`, its place among `counted` (`counted.size()` for a trip that
    /// does not count): a trip found among `trips` is then placed among those that count
    /// without its id looked up again.
    std::vector<std::uint32_t> countedPlace{};
    /// Each of `counted` by its row among `trips`.
    std::vector<std::size_t> countedRows{};
    TripRefs own{};  ///< the network's trips of the whole list, when it is not all of them

    /// The fact book over `trips` as `FactBook::build(trips, calendar, {}, {})` builds it,
    /// shared by every written rule judged over this network's trips; made on first use. It
    /// reads the trips in place (`FactBook::buildInPlace`).
    const FactBook& book(const Calendar& calendar) const;

   private:
    mutable std::shared_ptr<const FactBook> book_{};
  };

  explicit NetworkTrips(const std::vector<RoundTrip>& trips) : all_(trips) {}
  /// With the ids of `trips` as `TripTable::of` numbers them, where the caller has them
  /// (none: made here); a table of another size is not taken.
  NetworkTrips(const std::vector<RoundTrip>& trips, const TripTable* ids) : all_(trips), ids_(ids) {}
  NetworkTrips(const NetworkTrips&) = delete;
  NetworkTrips& operator=(const NetworkTrips&) = delete;

  /// Worked out on first use; the reference, and the views it holds, stay valid as long as
  /// this object and the list it was made of. A set already worked out is only looked up,
  /// so once a caller has asked for every network it needs, several threads may ask at once
  /// (a set's `book` is still made on first use: one thread at a time).
  const Set& on(const std::optional<Network>& network);

 private:
  const std::vector<RoundTrip>& all_;
  const TripTable* ids_ = nullptr;
  std::map<std::optional<Network>, Set> sets_{};
};

}  // namespace qx
