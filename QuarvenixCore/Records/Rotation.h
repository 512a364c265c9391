#pragma once
// layer: shared record

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/ChainRef.h"

namespace qx {

struct RoundTrip;

/// One transfer of money from a sale into a later buy.
struct ChainEdge {
  std::string from{};  ///< id of the trip whose sale provided the money
  std::string to{};    ///< id of the trip whose buy used it
  double usd{};        ///< dollars moved, always above the money floor

  bool operator==(const ChainEdge&) const = default;
};

/// One rotation chain as listed for the trader: trips linked by reused proceeds, with the
/// chain's money figures.
struct Chain {
  std::string id{};  ///< id of the chain's earliest opened trip
  Network network{};
  std::vector<std::string> trips{};  ///< ids ordered by open time, then id
  std::vector<ChainEdge> edges{};    ///< transfers inside the chain, in linking order
  double stake{};     ///< money brought in from outside the chain
  double pnl{};       ///< total realised result of the chain's scored trips
  double toll{};      ///< fees plus trading tolls of every fill of every trip
  double drawdown{};  ///< deepest fall of the running result below its best level (≥ 0)
  std::int64_t panicHops{};  ///< later trips held under `Rotation::panicHold` and closed at a loss
  Date start{};
  std::optional<Date> end{};  ///< the latest close; none while any trip is open

  std::int64_t hops() const { return static_cast<std::int64_t>(trips.size()) - 1; }

  bool operator==(const Chain&) const = default;
};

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
Links link(const std::vector<RoundTrip>& trips, std::optional<Date> moment = std::nullopt);

/// The chain a buy on `network` at `at` would join: none when no proceeds above the money
/// floor from a sale at most `window` seconds before (and strictly before `at`) are waiting.
std::optional<ChainRef> joining(const std::vector<RoundTrip>& trips, const Network& network, Date at);

/// Sets every trip's `chain` from one linking of all of them; none for trips that gave no
/// buy.
void addChains(std::vector<RoundTrip>& trips);

/// The chains of two or more linked trips, newest start first; chains that start at the
/// same instant in order of id, so equal trips always list alike.
std::vector<Chain> chains(const std::vector<RoundTrip>& trips);

}  // namespace Rotation

/// {"from", "to", "usd"}, all required.
void to_json(nlohmann::json& json, const ChainEdge& edge);
void from_json(const nlohmann::json& json, ChainEdge& edge);
/// Keys are the field names, the network as its id, "end" left out while open; dates in the
/// carrier's DateFormScope. Writing refuses numbers that are not finite.
void to_json(nlohmann::json& json, const Chain& chain);
void from_json(const nlohmann::json& json, Chain& chain);

}  // namespace qx

template <>
struct std::hash<qx::ChainEdge> {
  std::size_t operator()(const qx::ChainEdge& edge) const noexcept;
};
