#include "Ledger/OrderFillMatching.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>

#include "Foundation/ParallelFor.h"
#include "Records/SolanaKey.h"

namespace qx {

namespace {

struct Placed {
  std::size_t index = 0;
  AssetID asset;
  double qty = 0;
  std::string escrow;
};

struct FillKey {
  AssetID asset;
  std::string escrow;
  bool operator==(const FillKey&) const = default;
};

struct KeyHash {
  std::size_t operator()(const FillKey& key) const noexcept {
    return std::hash<AssetID>{}(key.asset) ^ (std::hash<std::string>{}(key.escrow) << 1);
  }
};

struct Piece {
  std::size_t index = 0;
  AssetID delivered;
  double qty = 0;
  double drawn = 0;
};

/// Only a program can own an escrow: its address is 32 bytes that are no ed25519 point.
bool isProgramAddress(const std::string& address) {
  auto bytes = SolanaKey::base58Decode(address);
  return bytes && bytes->size() == 32 && !SolanaKey::isOnCurve(*bytes);
}

Boxed<Costs> sumCosts(const Boxed<Costs>& a, const Boxed<Costs>& b) {
  if (!a) return b;
  if (!b) return a;
  return *a + *b;
}

double drawnFrom(const TxActivity& activity, const AssetID& asset, const std::string& escrow) {
  auto byAsset = activity.drawnFrom.find(asset);
  if (byAsset == activity.drawnFrom.end()) return 0;
  auto bySource = byAsset->second.find(escrow);
  return bySource == byAsset->second.end() ? 0 : bySource->second;
}

TxActivity fillSwap(const TxActivity& placement, const TxActivity& fill, const Placed& placed, const Piece& piece,
                    double scale, bool first) {
  TxActivity swap;
  swap.network = fill.network;
  swap.txID = fill.txID;
  swap.time = fill.time;
  swap.initiatedByUser = true;
  swap.fee = fill.fee + (first ? placement.fee : 0);
  swap.net = {{placed.asset, -(piece.drawn * scale)}, {piece.delivered, piece.qty}};
  swap.symbols = placement.symbols;
  for (const auto& [asset, symbol] : fill.symbols) swap.symbols.emplace(asset, symbol);
  swap.costs = first ? sumCosts(placement.costs, fill.costs) : fill.costs;
  swap.venue = fill.venue;
  return swap;
}

}  // namespace

std::optional<TxActivity> OrderFills::feeOnly(const TxActivity& activity) {
  if (activity.fee <= 0) return std::nullopt;
  TxActivity copy;
  copy.network = activity.network;
  copy.txID = activity.txID;
  copy.time = activity.time;
  copy.initiatedByUser = activity.initiatedByUser;
  copy.fee = activity.fee;
  copy.symbols = activity.symbols;
  copy.costs = activity.costs;
  return copy;
}

OrderFills::Result OrderFills::match(std::vector<TxActivity> activities) {
  Result result;

  // 1. Placements: everything went out, to one escrow owned by a program. Whether an
  // address is a program's takes a point decompression (tens of thousands of instructions),
  // so the candidates' escrows are told apart on the workers, each into its own place, and
  // the placements are then listed in input order as before.
  // The same pass lists the activities that drew from any source, which step 3 reads: a
  // long history's list lies far beyond the cache, and each pass over it reads it from
  // memory afresh.
  std::vector<Placed> candidates;
  std::vector<std::size_t> drawing;
  for (std::size_t i = 0; i < activities.size(); ++i) {
    const TxActivity& activity = activities[i];
    if (!activity.drawnFrom.empty()) drawing.push_back(i);
    if (!activity.orderProgram) continue;
    const auto kind = activity.kind();
    const auto* sent = std::get_if<TxActivity::Sent>(&kind);
    if (!sent) continue;
    auto to = activity.sentTo.find(sent->asset);
    if (to == activity.sentTo.end()) continue;
    candidates.push_back({i, sent->asset, sent->qty, to->second});
  }
  std::vector<char> ownedByProgram(candidates.size(), 0);
  parallelFor(candidates.size(), defaultWorkers(candidates.size()),
              [&](std::size_t at) { ownedByProgram[at] = isProgramAddress(candidates[at].escrow) ? 1 : 0; });
  std::vector<Placed> placements;
  placements.reserve(candidates.size());
  for (std::size_t at = 0; at < candidates.size(); ++at) {
    if (ownedByProgram[at]) placements.push_back(std::move(candidates[at]));
  }

  // 2. Two placements into one escrow of one asset cannot be told apart: leave both alone.
  std::unordered_map<FillKey, int, KeyHash> keyCount;
  for (const auto& placed : placements) keyCount[FillKey{placed.asset, placed.escrow}] += 1;

  // 3. The later activities that drew the placed asset from the escrow: every activity that
  // drew from a placement's escrow, found among those that drew from any and listed in
  // input order by key.
  std::unordered_map<FillKey, std::vector<std::size_t>, KeyHash> drawers;
  for (const auto& [key, count] : keyCount)
    if (count == 1) drawers.emplace(key, std::vector<std::size_t>{});
  if (!drawers.empty()) {
    for (const std::size_t j : drawing) {
      for (const auto& [asset, sources] : activities[j].drawnFrom) {
        for (const auto& source : sources) {
          auto found = drawers.find(FillKey{asset, source.first});
          if (found != drawers.end()) found->second.push_back(j);
        }
      }
    }
  }
  std::unordered_map<std::size_t, std::vector<std::size_t>> related;
  std::unordered_map<std::size_t, int> claims;
  for (const auto& placed : placements) {
    if (keyCount[FillKey{placed.asset, placed.escrow}] != 1) continue;
    const Date placedAt = activities[placed.index].time;
    auto& list = related[placed.index];
    for (const std::size_t j : drawers.at(FillKey{placed.asset, placed.escrow})) {
      if (j == placed.index || activities[j].time < placedAt) continue;
      list.push_back(j);
    }
    for (std::size_t j : list) claims[j] += 1;
  }

  // 4. Each placement whose payouts it alone explains. Only the activities it rewrites get
  // a slot (holding the rewritten activity, or none when it is dropped), a later rewrite of
  // one taking the place of an earlier; the rest are moved on as they are.
  constexpr std::uint32_t kKept = UINT32_MAX;
  std::vector<std::uint32_t> slotOf(activities.size(), kKept);
  std::vector<std::optional<TxActivity>> rewritten;
  const auto rewrite = [&](std::size_t at, std::optional<TxActivity> activity) {
    if (slotOf[at] != kKept) {
      rewritten[slotOf[at]] = std::move(activity);
      return;
    }
    slotOf[at] = static_cast<std::uint32_t>(rewritten.size());
    rewritten.push_back(std::move(activity));
  };
  for (const auto& placed : placements) {
    auto listed = related.find(placed.index);
    if (listed == related.end()) continue;
    const auto& list = listed->second;
    if (std::any_of(list.begin(), list.end(), [&](std::size_t j) { return claims[j] != 1; })) continue;

    double returned = 0;
    std::vector<Piece> pieces;
    bool understood = true;
    for (std::size_t j : list) {
      const double drawn = drawnFrom(activities[j], placed.asset, placed.escrow);
      const auto kind = activities[j].kind();
      const auto* received = std::get_if<TxActivity::Received>(&kind);
      if (!received) {
        understood = false;
        break;
      }
      if (received->asset == placed.asset) {
        returned += received->qty;
      } else {
        pieces.push_back({j, received->asset, received->qty, drawn});
      }
    }
    if (!understood) continue;
    std::set<AssetID> delivered;
    for (const auto& piece : pieces) delivered.insert(piece.delivered);
    if (delivered.size() > 1) continue;
    if (std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.drawn <= 0; })) continue;

    double drawnTotal = 0;
    for (const auto& piece : pieces) drawnTotal += piece.drawn;
    // The escrow can never be credited with paying out more than was placed.
    const double scale = placed.qty < drawnTotal ? placed.qty / drawnTotal : 1;
    const TxActivity& placement = activities[placed.index];
    Order order{placement.txID, placed.asset, placement.time, placed.qty, drawnTotal * scale, std::nullopt, returned};
    if (!pieces.empty()) order.lastFill = activities[pieces.back().index].time;
    if (list.empty()) {
      result.open += 1;
    } else if (!pieces.empty() && returned == 0 && order.isResting()) {
      result.partlyFilled += 1;
    }
    result.orders.push_back(std::move(order));

    rewrite(placed.index, pieces.empty() ? feeOnly(placement) : std::nullopt);
    for (std::size_t j : list) rewrite(j, feeOnly(activities[j]));
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const TxActivity& fill = activities[pieces[k].index];
      rewrite(pieces[k].index, fillSwap(placement, fill, placed, pieces[k], scale, k == 0));
      result.filled[fill.txID] = placement.txID;
    }
  }

  // 5. The rewritten list, in input order, made in the list it was given: an activity moves
  // only towards the front, past those dropped before it, and a history's list is never
  // held twice.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < activities.size(); ++i) {
    if (slotOf[i] == kKept) {
      if (kept != i) activities[kept] = std::move(activities[i]);
      ++kept;
    } else if (auto& slot = rewritten[slotOf[i]]) {
      activities[kept++] = std::move(*slot);
    }
  }
  activities.erase(activities.begin() + static_cast<std::ptrdiff_t>(kept), activities.end());
  result.activity = std::move(activities);
  return result;
}

}  // namespace qx
