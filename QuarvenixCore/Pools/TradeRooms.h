#pragma once

// The room of a trip: the wallets that bought the same token in the same pool near the
// trader's entry, read from the pool's tape, and what their selling does to a rule that
// follows them out.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Records/PoolTape.h"
#include "Records/Replay.h"
#include "Records/Room.h"

namespace qx {

struct RoundTrip;

namespace TradeRooms {

/// The room of a trip from a complete curve or product tape: the other wallets (none of
/// `own`, none that bought and sold in one block anywhere on the tape) that bought within
/// 50 swaps or 60 seconds of the trip's first own buy, at least five of them, and how much
/// of that they sold after it, each counted up to what it bought. None otherwise.
std::optional<Room> from(const PoolTape& tape, const RoundTrip& trip,
                         const std::set<std::string, std::less<>>& own);
/// The same from the trip's own swaps on the tape, `tape.own(trip)`, worked out before.
std::optional<Room> from(const PoolTape& tape, const RoundTrip& trip, const std::set<std::string, std::less<>>& own,
                         const PoolTape::Own& mine);

/// What the rooms of many trips share: the traders of the tape last met, numbered by address
/// for a trip on it and reused for the next trip on the same tape, and the lists a room is
/// worked out in. It stands for the tapes it met, which must outlive it and stay as they were.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  struct Tapes;

 private:
  friend std::optional<Room> from(const PoolTape&, const RoundTrip&, const std::set<std::string, std::less<>>&,
                                  const PoolTape::Own&, Scratch&);
  std::unique_ptr<Tapes> tapes_;
};
/// The same, with the tape's traders taken from (or numbered into) `scratch`.
std::optional<Room> from(const PoolTape& tape, const RoundTrip& trip, const std::set<std::string, std::less<>>& own,
                         const PoolTape::Own& mine, Scratch& scratch);

/// What a rule selling once `share` of the room has sold does to a closed trip: an exit
/// at the first crossing, at the path's return then, when that comes before the close.
/// None without a close, a room, a path or such a crossing.
std::optional<Replay::Effect> exitEffect(const RoundTrip& trip, double share);

}  // namespace TradeRooms
}  // namespace qx
