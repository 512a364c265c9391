#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/ChainRef.h"
#include "Records/Rotation.h"
#include "Records/TripRefs.h"

namespace qx {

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
/// buy.
void addChains(std::vector<RoundTrip>& trips);

/// The chains of two or more linked trips, newest start first; chains that start at the
/// same instant in order of id, so equal trips always list alike.
std::vector<Chain> chains(const std::vector<RoundTrip>& trips);

}  // namespace Rotation

}  // namespace qx
