#pragma once

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Boxed.h"
#include "Records/PoolTape.h"
#include "Records/Room.h"
#include "Records/RoundTrip.h"

namespace qx::Ledger {

// The ledger's steps that put pool facts on the trips. They live with the pools because
// they build paths and rooms from tapes, which is the pools' own work.

/// Puts each loaded tape on its trip (by trip id; the trip shares the box, nothing is
/// copied) and, where the tape gives a price path, makes it the trip's path in place of the
/// one it had.
void addPools(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes);
/// The same, handing back in `owns` each trip's own swaps on its tape by the trip's place in
/// the list (none for a trip without one): the path, the split and the room all start from
/// them, and they are worked out once for the three.
void addPools(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes,
              std::vector<PoolTape::Own>& owns);

/// `addPools`, `addImpact`, `addTolls`, `addSplits` and `addRooms` (leaving out the wallets
/// `own`) with each trip's own swaps worked out once, the same as the five one after the
/// other, taken a trip at a time: each step reads and writes only its own trip, and the
/// usual trip of the splits is of fields none of them writes. A trip's tape is walked by
/// every step while it is still at hand, not read from memory afresh by each.
/// `ids` are the trips' ids by their place in the list, as a review already holds them, so
/// that no id is built here again; where there is not one for each trip, each is built.
void addPoolFacts(std::vector<RoundTrip>& trips, const std::map<std::string, Boxed<PoolTape>>& tapes,
                  const std::set<std::string, std::less<>>& own, std::span<const std::string_view> ids = {});

/// Gives every trip that has a tape and no room yet the room its tape shows, leaving out
/// the trader's own wallets.
void addRooms(std::vector<RoundTrip>& trips, const std::set<std::string, std::less<>>& own);
/// The same with each trip's own swaps on its tape as `addPools` gave them for this list.
void addRooms(std::vector<RoundTrip>& trips, const std::set<std::string, std::less<>>& own,
              const std::vector<PoolTape::Own>& owns);

/// Puts the rooms read live (by trip id) on the open trips, replacing any they had; closed
/// trips are never touched.
void addRooms(std::vector<RoundTrip>& trips, const std::map<std::string, Room>& live);

}  // namespace qx::Ledger
