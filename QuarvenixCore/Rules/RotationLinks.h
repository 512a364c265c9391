#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/ChainRef.h"
#include "Records/Rotation.h"
#include "Records/TripRefs.h"

namespace qx {

class TripTable;

struct RoundTrip;

/// Linking of buys to the unspent proceeds of earlier sales on the same network. Pure
/// functions: every call links the trips it is given from scratch, and the caller decides
/// which trips count.
namespace Rotation {

/// Seconds the proceeds of a sale stay available to later buys.
inline constexpr double window = 1800;
/// A chain trade held less than this many seconds and closed at a loss is a panic hop.
inline constexpr double panicHold = 600;
/// Proceeds, a need, a transfer or a remainder of this many dollars or less counts as none.
inline constexpr double moneyFloor = 0.01;

/// Unspent proceeds of one sale.
struct Pending {
  std::string id{};  ///< the selling trip's id
  double left{};     ///< dollars not yet used
  Date at{};         ///< the sale's close time

  bool operator==(const Pending&) const = default;
};

/// The kind of a linking event; at one instant sales come before buys.
enum class Kind { sale = 0, buy = 1 };

/// What one linking pass found.
struct Links {
  std::vector<ChainEdge> edges{};  ///< every transfer, in creation order
  /// For each buy trip: the ids of every trip upstream of it (ordered, so sums over it run
  /// in one fixed order).
  std::map<std::string, std::set<std::string>> upstream{};
  std::map<std::string, ChainRef> refs{};  ///< for each buy trip: its place in its chain
  std::map<Network, std::vector<Pending>> pending{};  ///< unspent proceeds per network, oldest first
  std::map<std::string, std::string> roots{};  ///< for each buy trip: the id of its chain
};

/// Links the trips' buys to the proceeds of earlier sales on the same network; with a
/// moment, only events strictly before it count. An open or close time that is not a
/// finite number gives no event.
Links link(TripView trips, std::optional<Date> moment = std::nullopt);

/// For each buy trip's id, its place in its chain: `link(trips).refs` without the upstream
/// sets and roots, which a long chain makes large.
std::unordered_map<std::string, ChainRef> refs(TripView trips);

/// Each buy trip's place in its chain from one linking of a list, as `refs` gives it, read
/// by the trip's place in the list or by id. It keeps one number per trip and three per id,
/// and writes out a place only when asked: a book asks for its own trips' places, which need
/// no id worked out and no table of every buy by its text.
class ChainPlaces {
 public:
  ChainPlaces() = default;
  /// `table`, where given, is the trips' table (`TripTable::of(trips)`, or a subset's of
  /// the list they were picked from): the linking ranks the trips by its shared text ranks
  /// instead of building and sorting every id again.
  explicit ChainPlaces(TripView trips, const TripTable* table = nullptr);

  /// The place of the id of the trip at `position` in the list: `refs(trips)` at its id.
  std::optional<ChainRef> at(std::size_t position) const;
  /// `at(position)` with the chain's id left empty: the hop and the result before alone, for
  /// a reader of those that would copy the id's text for nothing.
  std::optional<ChainRef> standingAt(std::size_t position) const;
  /// The place of a trip in the list, found by where it lies in memory; none when it is
  /// not one of the list's own (a copy with the same id is asked by id).
  std::optional<std::size_t> positionOf(const RoundTrip* trip) const;
  /// `refs(trips)` at `id`: none for an id that bought nothing or is not in the list.
  std::optional<ChainRef> of(std::string_view id) const;

 private:
  static constexpr std::uint32_t kNoPlace = std::numeric_limits<std::uint32_t>::max();
  struct Place {
    std::uint32_t chain = kNoPlace;  ///< the rank of the chain's root; kNoPlace for an id that bought nothing
    std::int64_t hop{};
    double before{};
  };
  std::optional<ChainRef> placeOf(std::uint32_t rank) const;
  std::size_t idCount() const;
  /// The id of a rank; the ranks order as their ids do.
  std::string_view idOf(std::uint32_t rank) const;

  /// Where the linking had the trips' table: by rank, the table's numbers of the ids, read
  /// from a copy of it that shares its texts with copies of these places.
  std::vector<std::uint32_t> idNumbers_{};
  std::shared_ptr<const TripTable> table_{};
  /// Otherwise by rank: the ids' texts, shared by copies.
  std::shared_ptr<const std::vector<std::string>> owned_{};
  std::vector<std::uint32_t> rankOf_{};  ///< by position
  std::vector<Place> places_{};          ///< by rank
  TripPositions positions_{};
};

/// The unspent proceeds per network left by the events strictly before `moment`:
/// `link(trips, moment).pending` without the buys' places.
std::map<Network, std::vector<Pending>> pending(TripView trips, Date moment);

/// The chain a buy on `network` at `at` would join: none when no proceeds above the money
/// floor from a sale at most `window` seconds before (and strictly before `at`) are waiting.
std::optional<ChainRef> joining(TripView trips, const Network& network, Date at);
/// The same two over a list written out in place.
inline Links link(const std::vector<RoundTrip>& trips, std::optional<Date> moment = std::nullopt) {
  return link(TripView(trips), moment);
}
inline std::optional<ChainRef> joining(const std::vector<RoundTrip>& trips, const Network& network, Date at) {
  return joining(TripView(trips), network, at);
}

/// Sets every trip's `chain` from one linking of all of them; none for trips that gave no
/// buy. `table`, where given, is `TripTable::of(trips)`: the linking orders the trips by the
/// table's shared text ranks instead of building and sorting every id again.
void addChains(std::vector<RoundTrip>& trips, const TripTable* table = nullptr);

/// The chains of two or more linked trips, newest start first; chains that start at the
/// same instant in order of id, so equal trips always list alike. `table` as for `addChains`.
std::vector<Chain> chains(const std::vector<RoundTrip>& trips, const TripTable* table = nullptr);

/// `addChains` and then `chains` of the same list, from one linking: the chains read none of
/// the places `addChains` sets, so they come out as the two calls make them.
std::vector<Chain> addChainsListed(std::vector<RoundTrip>& trips, const TripTable* table = nullptr);

}  // namespace Rotation

}  // namespace qx
