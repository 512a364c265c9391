#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Records/Replay.h"
#include "Records/RuleHits.h"
#include "Rules/TripTable.h"
#include "Records/TripRefs.h"

namespace qx {

struct RoundTrip;

/// The ids of one list of trips, worked out once for a caller that weighs many replays over
/// that list: each trip's id by position, and the position of each id when no two trips share
/// one. Replays are then weighed from their own effects rather than from every trip.
class TripKeys {
 public:
  static TripKeys of(TripView trips);
  /// The keys of the list a table was made of, from the table's ids.
  static TripKeys of(TripTable table);
  /// The keys `of` gives for the list of `whole`'s trips at these positions (a list of copies
  /// of them, such as the counted trips), from the ids `whole` already holds.
  static TripKeys subset(const TripKeys& whole, std::span<const std::size_t> rows);
  /// The same for `trips`, the list that points at those trips in place: a hit pointing into
  /// it is then placed by its address, as `of(trips)` places it, rather than by its id.
  static TripKeys subset(const TripKeys& whole, std::span<const std::size_t> rows, TripView trips);

  TripKeys() = default;
  // The positions point into the ids, so a copy would point into the wrong list.
  TripKeys(const TripKeys&) = delete;
  TripKeys& operator=(const TripKeys&) = delete;
  TripKeys(TripKeys&&) = default;
  TripKeys& operator=(TripKeys&&) = default;

  /// `trips[position].id()` of the list the keys were made of.
  const std::string& id(std::size_t position) const { return table_.id(position); }
  /// The list's ids as a table.
  const TripTable& table() const { return table_; }
  /// Whether no two trips of the list share an id; only then does `find` answer.
  bool distinct() const { return table_.distinct(); }
  /// The position of the trip with this id; none when no trip has it or ids repeat.
  std::optional<std::size_t> find(std::string_view id) const { return table_.find(id); }

  /// `ReplayResults::apply` and `ReplayResults::delta` over `trips`, the list these keys were made of.
  std::map<std::string, double> apply(const std::vector<Replay>& replays, TripView trips) const;
  double delta(const std::vector<Replay>& replays, TripView trips) const;
  /// The same for one replay, without putting it in a list.
  std::map<std::string, double> applyOf(const Replay& replay, TripView trips) const;
  double deltaOf(const Replay& replay, TripView trips) const;
  /// A rule's hits (`RuleChecker::hits`, pointing into `trips` or into trips with the same
  /// ids) weighed as the replay `RuleChecker::replayOf` makes of them, without writing out
  /// the ids of that replay.
  using Hit = RuleHits::value_type;
  double deltaOfHits(const RuleHits& hits, TripView trips) const;

  /// A replay's effects placed among the trips: each effect whose id a trip has, with that
  /// trip's position, in the order of the replay's ids.
  using Placed = std::vector<std::pair<std::size_t, const Replay::Effect*>>;
  /// The replay's effects placed by their ids, each looked up once, for a caller that reads
  /// them more than one way; none when ids repeat (no id names one position then).
  std::optional<Placed> placesOf(const Replay& replay) const;
  /// `placesOf(replay)` from the numbers `TripTable::idNosOf` gave its ids in a table these
  /// keys share ids with (`table().sharesIDs`): the ids not looked up again.
  std::optional<Placed> placesOf(const Replay& replay, std::span<const std::uint32_t> idNos) const;
  /// `deltaOf(replay, trips)` from `placesOf(replay)`, the ids not looked up again.
  static double deltaOfPlaced(Placed placed, TripView trips);

 private:
  /// Each touched trip's effects, by position, the replays' effects in their order; only for
  /// distinct ids.
  std::map<std::size_t, std::vector<Replay::Effect>> touched(std::span<const Replay> replays) const;
  std::map<std::string, double> applyAll(std::span<const Replay> replays, TripView trips) const;
  double deltaAll(std::span<const Replay> replays, TripView trips) const;

  TripTable table_{};
  bool ascendingRefs_ = false;  ///< made of a list of pointers in address order
};

}  // namespace qx
