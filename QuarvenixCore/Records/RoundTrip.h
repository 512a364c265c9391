#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Boxed.h"
#include "Foundation/Date.h"
#include "Foundation/SharedList.h"
#include "Records/Attempt.h"
#include "Records/Bill.h"
#include "Records/ChainRef.h"
#include "Records/Fill.h"
#include "Records/LaunchStage.h"
#include "Records/Origin.h"
#include "Records/PoolTape.h"
#include "Records/PricePath.h"
#include "Records/Realizable.h"
#include "Records/Regime.h"
#include "Records/Room.h"
#include "Records/SoldNear.h"
#include "Records/Split.h"
#include "Records/TraderState.h"

namespace qx {

/// One position in one token, from the first buy or receipt to the sale or send that
/// empties it. The ledger run fills the core fields; later stages attach their facts, which
/// stay absent when their stage produced nothing. The fills, the lots and the large facts
/// are shared between copies (written through `fills.edit()`, `lots.edit()`), so a copy of a
/// trip costs little.
struct RoundTrip {
  /// An open quantity and what it cost per token.
  struct Lot {
    double qty = 0;
    double unitCost = 0;
    bool operator==(const Lot&) const = default;
  };

  // The fields the checks and reports read of every trip come first, so that a walk over the
  // trips of a large history, which do not fit the cache, reads as few lines of each as it
  // can: when it opened and closed and the numbers of its result and of whether it is scored
  // (`isScored`, `realizedPnL`, `holdTime`, `returnPct`) fill the first 64 bytes; the rest of
  // its numbers, its flags and its token the next 64. The whole is 576 bytes, nine lines, so
  // that in a vector every trip's first line is its own: a field added goes below, with the
  // size kept a multiple of 64.
  Date openedAt = 0;
  std::optional<Date> closedAt{};
  double costOfSold = 0;
  double proceeds = 0;
  double feeUSD = 0;
  double unmatchedQty = 0;
  double peak = 0;
  double invested = 0;
  double held = 0;
  bool basisFromTransfer = false;
  bool endedByTransfer = false;
  bool lineAtLeast = false;
  AssetID asset{};
  SharedList<Fill> fills{};
  SharedList<Lot> lots{};  ///< oldest first
  std::string symbol{};
  std::optional<double> markPrice{};
  std::optional<double> runUpBeforeEntry{};
  std::optional<double> moveAfterExit{};
  std::optional<double> tokenAgeAtEntry{};
  std::optional<double> marketCapAtEntry{};
  std::optional<double> marketCapAtExit{};
  Boxed<PricePath> path{};
  std::optional<std::int64_t> lineAtEntry{};
  Boxed<SoldNear> soldNear{};
  Boxed<PoolTape> tape{};
  Boxed<Room> room{};
  std::optional<Split> split{};
  std::optional<std::int64_t> tries{};
  Boxed<Attempt> attempt{};
  Boxed<Origin> origin{};
  std::optional<std::int64_t> links{};
  std::optional<ChainRef> chain{};
  Boxed<Realizable> realizableBox{};
  Boxed<TraderState> stateBox{};
  std::optional<Regime> regime{};

  // Copied in many files: the copy, the move and the destructor are compiled once.
  RoundTrip();
  RoundTrip(const RoundTrip&);
  RoundTrip(RoundTrip&&) noexcept;
  RoundTrip& operator=(const RoundTrip&);
  RoundTrip& operator=(RoundTrip&&) noexcept;
  ~RoundTrip();

  /// network id, ":", address, ":", and the open time in seconds since 1970 as the
  /// shortest decimal that reads back to the same value, always with a fraction part.
  std::string id() const;
  bool isClosed() const { return closedAt.has_value(); }
  // Inline: the checks and reports ask these of every trip, millions of times a review.
  /// proceeds − costOfSold − (feeUSD once closed).
  double realizedPnL() const { return proceeds - costOfSold - (isClosed() ? feeUSD : 0); }
  /// Closed by a sale, with a cost, and at most 5 % of the peak sold beyond the held lots.
  bool isScored() const {
    return isClosed() && !endedByTransfer && costOfSold > 0 && unmatchedQty <= peak * 0.05;
  }
  std::optional<double> holdTime() const;
  std::optional<double> returnPct() const;
  /// Σ qty × unitCost over the open lots.
  double remainingCost() const;
  std::optional<double> unrealizedPnL() const;
  std::optional<double> openReturn() const;
  /// From the first buy fill's venue.
  std::optional<LaunchStage> launchStage() const;
  /// The fills' bills summed; a fill without one adds its fee to `network`.
  Bill bill() const;

  const Realizable* realizable() const { return realizableBox.get(); }
  void setRealizable(std::optional<Realizable> value);
  const TraderState* state() const { return stateBox.get(); }
  void setState(std::optional<TraderState> value);

  /// The same id, the same fills and the same closing time; nothing else is compared.
  friend bool operator==(const RoundTrip& a, const RoundTrip& b);
};

/// Whether two trips have the same id. An id ends in the shortest text of the opening time,
/// which differs between different moments, so the ids are only written out and compared
/// for trips opened at the same moment.
bool sameID(const RoundTrip& a, const RoundTrip& b);

/// The id of `trips[row]`: `ids[row]` where `ids` holds one for each trip (as a review's trip
/// table gives them, so that none is built again), else built into `built`. The view lasts
/// as long as `ids` and `built` do.
std::string_view idAt(std::span<const RoundTrip> trips, std::span<const std::string_view> ids, std::size_t row,
                      std::string& built);

/// The text a trip's id gives its open time: "1700000000.0", "1700000000.25".
std::string tripTimeText(Date time);

/// The trips of one network in their order; all of them when no network is given.
std::vector<RoundTrip> tripsOn(const std::vector<RoundTrip>& trips, const std::optional<Network>& network);

}  // namespace qx

template <>
struct std::hash<qx::RoundTrip> {
  std::size_t operator()(const qx::RoundTrip& trip) const noexcept { return std::hash<std::string>{}(trip.id()); }
};
