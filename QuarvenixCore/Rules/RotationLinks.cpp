#include "Rules/RotationLinks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <span>
#include <unordered_map>

#include "Foundation/TextOrder.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace Rotation {
namespace {

/// A buy event: bought with money (not a transfer in), of a token that is neither the
/// network's coin nor one of its stablecoins.
bool givesBuy(const RoundTrip& trip) {
  return !trip.basisFromTransfer && !trip.asset.isNative() && !trip.asset.isStable() && std::isfinite(trip.openedAt);
}

/// The trips' ids ranked once: trips that share an id share a rank, and ranks order as the
/// ids do, so the pass below works on numbers and still orders and sums by id.
struct Ranked {
  std::vector<std::string> ids{};        ///< by rank, ascending, each once
  std::vector<std::uint32_t> rankOf{};   ///< by trip position
  std::vector<std::size_t> firstTrip{};  ///< by rank: the first trip with that id
};

Ranked rankTrips(TripView trips) {
  std::vector<std::string> ids;
  ids.reserve(trips.size());
  for (const RoundTrip& trip : trips) ids.push_back(trip.id());
  const std::vector<std::uint32_t> order = textOrder(ids);
  Ranked ranked;
  ranked.rankOf.resize(trips.size());
  for (const std::size_t i : order) {
    if (ranked.ids.empty() || ranked.ids.back() != ids[i]) {
      ranked.ids.push_back(std::move(ids[i]));
      ranked.firstTrip.push_back(i);
    }
    ranked.rankOf[i] = static_cast<std::uint32_t>(ranked.ids.size() - 1);
  }
  return ranked;
}

struct Event {
  Date time{};
  Kind kind{};
  std::uint32_t id{};
  std::size_t trip{};
};

/// Unspent proceeds of one sale, by rank.
struct Proceeds {
  std::uint32_t id{};
  double left{};
  Date at{};
};

/// A transfer between two ranks.
struct Edge {
  std::uint32_t from{};
  std::uint32_t to{};
  double usd{};
};

/// One buy's place in its chain, by ranks.
struct Place {
  std::uint32_t chain{};
  std::vector<std::uint32_t> upstream{};  ///< ascending
  double before{};
};

/// The linking pass over ranks. `places` asks for each buy's place in its chain, which the
/// edges alone do not need.
struct Pass {
  Ranked ranked{};
  std::vector<double> results{};  ///< by rank: the first trip's result, 0 when not scored
  std::vector<Edge> edges{};
  std::map<Network, std::vector<Proceeds>> pending{};
  std::vector<std::optional<Place>> places{};  ///< by rank; the last buy with the id wins
};

/// `into` becomes `set` (ascending, each once) with `one` added where it belongs. A buy's
/// upstream list is the ranks upstream of the sales it used and those sales, ascending:
/// each earlier list is ascending already, so it is merged in, not sorted again, and a
/// long chain costs a copy of its list per buy rather than a sort.
void withOne(std::vector<std::uint32_t>& into, std::span<const std::uint32_t> set, std::uint32_t one) {
  const auto at = std::lower_bound(set.begin(), set.end(), one);
  const bool has = at != set.end() && *at == one;
  into.clear();
  into.reserve(set.size() + (has ? 0 : 1));
  into.insert(into.end(), set.begin(), at);
  if (!has) into.push_back(one);
  into.insert(into.end(), at, set.end());
}

/// `into` becomes the union of `a` and `b` (each ascending, each rank once) and `one`,
/// ascending, each rank once.
void unite(std::vector<std::uint32_t>& into, std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
           std::uint32_t one) {
  into.clear();
  into.reserve(a.size() + b.size() + 1);
  std::size_t i = 0, j = 0;
  bool oneLeft = true;
  while (i < a.size() || j < b.size() || oneLeft) {
    std::uint32_t next = oneLeft ? one : std::numeric_limits<std::uint32_t>::max();
    if (i < a.size()) next = std::min(next, a[i]);
    if (j < b.size()) next = std::min(next, b[j]);
    if (i < a.size() && a[i] == next) ++i;
    if (j < b.size() && b[j] == next) ++j;
    if (oneLeft && one == next) oneLeft = false;
    into.push_back(next);
  }
}

Pass linkTrips(TripView trips, std::optional<Date> moment, bool places) {
  Pass out;
  out.ranked = rankTrips(trips);
  const auto& rankOf = out.ranked.rankOf;
  out.results.resize(out.ranked.ids.size());
  for (std::size_t rank = 0; rank < out.ranked.ids.size(); ++rank) {
    const RoundTrip& trip = trips[out.ranked.firstTrip[rank]];
    out.results[rank] = trip.isScored() ? trip.realizedPnL() : 0.0;
  }
  if (places) out.places.resize(out.ranked.ids.size());

  std::vector<Event> events;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const RoundTrip& trip = trips[i];
    if (trip.isScored() && std::isfinite(*trip.closedAt)) events.push_back({*trip.closedAt, Kind::sale, rankOf[i], i});
    if (givesBuy(trip)) events.push_back({trip.openedAt, Kind::buy, rankOf[i], i});
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.id < b.id;
  });

  std::vector<std::uint32_t> used;
  // Scratch for a buy that uses several sales: their upstream lists are united one by one.
  std::vector<std::uint32_t> united;
  // Scratch for each buy's waiting proceeds: it swaps places with the network's list, so
  // both keep their room from one buy to the next.
  std::vector<Proceeds> live;
  for (const Event& event : events) {
    if (moment && event.time >= *moment) break;
    const RoundTrip& trip = trips[event.trip];
    const Network& network = trip.asset.network;
    if (event.kind == Kind::sale) {
      if (trip.proceeds > moneyFloor) out.pending[network].push_back({event.id, trip.proceeds, event.time});
      continue;
    }

    // Only proceeds still inside the window stay waiting, whether this buy used them or not.
    const auto waiting = out.pending.find(network);
    live.clear();
    if (waiting != out.pending.end()) {
      for (const Proceeds& entry : waiting->second)
        if (event.time - entry.at <= window) live.push_back(entry);
    }
    double need = trip.invested;
    used.clear();
    for (Proceeds& entry : live) {
      if (!(need > moneyFloor)) break;
      const double take = std::min(need, entry.left);
      if (take > moneyFloor) {
        out.edges.push_back({entry.id, event.id, take});
        entry.left -= take;
        need -= take;
        used.push_back(entry.id);
      }
    }
    if (waiting != out.pending.end()) {
      std::erase_if(live, [](const Proceeds& entry) { return !(entry.left > moneyFloor); });
      waiting->second.swap(live);
    }
    if (!places) continue;

    Place place;
    std::optional<std::uint32_t> root;
    for (const std::uint32_t sale : used) {
      const std::optional<Place>& earlier = out.places[sale];
      const std::span<const std::uint32_t> theirs =
          earlier ? std::span<const std::uint32_t>(earlier->upstream) : std::span<const std::uint32_t>();
      if (place.upstream.empty()) {
        withOne(place.upstream, theirs, sale);
      } else {
        unite(united, place.upstream, theirs, sale);
        place.upstream.swap(united);
      }
      const std::uint32_t candidate = earlier ? earlier->chain : sale;
      if (!root || candidate < *root) root = candidate;
    }
    place.chain = root.value_or(event.id);
    // Summed in order of id, as the trader's figures always were.
    for (const std::uint32_t id : place.upstream) place.before += out.results[id];
    out.places[event.id] = std::move(place);
  }
  return out;
}

ChainRef refOf(const Pass& pass, const Place& place) {
  return ChainRef{pass.ranked.ids[place.chain], static_cast<std::int64_t>(place.upstream.size()), place.before};
}

/// The waiting proceeds with every rank as its id.
std::map<Network, std::vector<Pending>> publishedPending(const Pass& pass) {
  std::map<Network, std::vector<Pending>> out;
  for (const auto& [network, entries] : pass.pending) {
    auto& list = out[network];
    for (const Proceeds& entry : entries) list.push_back({pass.ranked.ids[entry.id], entry.left, entry.at});
  }
  return out;
}

/// The pass in the published form, every rank as its id.
Links published(const Pass& pass) {
  const auto& ids = pass.ranked.ids;
  Links links;
  links.edges.reserve(pass.edges.size());
  for (const Edge& edge : pass.edges) links.edges.push_back({ids[edge.from], ids[edge.to], edge.usd});
  links.pending = publishedPending(pass);
  for (std::size_t rank = 0; rank < pass.places.size(); ++rank) {
    const auto& place = pass.places[rank];
    if (!place) continue;
    std::set<std::string>& upstream = links.upstream[ids[rank]];
    for (const std::uint32_t id : place->upstream) upstream.insert(upstream.end(), ids[id]);
    links.refs[ids[rank]] = refOf(pass, *place);
    links.roots[ids[rank]] = ids[place->chain];
  }
  return links;
}

/// Follows parent links to the root, pointing every rank on the way straight at it.
std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t id) {
  std::uint32_t root = id;
  while (parent[root] != root) root = parent[root];
  while (parent[id] != root) {
    const std::uint32_t next = parent[id];
    parent[id] = root;
    id = next;
  }
  return root;
}

}  // namespace

Links link(TripView trips, std::optional<Date> moment) {
  return published(linkTrips(trips, moment, true));
}

std::unordered_map<std::string, ChainRef> refs(TripView trips) {
  const Pass pass = linkTrips(trips, std::nullopt, true);
  std::unordered_map<std::string, ChainRef> out;
  out.reserve(pass.places.size());
  for (std::size_t rank = 0; rank < pass.places.size(); ++rank) {
    if (const auto& place = pass.places[rank]) out.emplace(pass.ranked.ids[rank], refOf(pass, *place));
  }
  return out;
}

ChainPlaces::ChainPlaces(TripView trips) {
  Pass pass = linkTrips(trips, std::nullopt, true);
  places_.resize(pass.places.size());
  for (std::size_t rank = 0; rank < pass.places.size(); ++rank) {
    if (const auto& place = pass.places[rank])
      places_[rank] = {place->chain, static_cast<std::int64_t>(place->upstream.size()), place->before};
  }
  ids_ = std::move(pass.ranked.ids);
  rankOf_ = std::move(pass.ranked.rankOf);
  positions_ = TripPositions(trips);
}

std::optional<ChainRef> ChainPlaces::placeOf(std::uint32_t rank) const {
  const Place& place = places_[rank];
  if (place.chain == kNoPlace) return std::nullopt;
  return ChainRef{ids_[place.chain], place.hop, place.before};
}

std::optional<ChainRef> ChainPlaces::at(std::size_t position) const { return placeOf(rankOf_[position]); }

std::optional<std::size_t> ChainPlaces::positionOf(const RoundTrip* trip) const { return positions_.of(trip); }

std::optional<ChainRef> ChainPlaces::of(std::string_view id) const {
  const auto found = std::lower_bound(ids_.begin(), ids_.end(), id, [](const std::string& a, std::string_view b) { return a < b; });
  if (found == ids_.end() || *found != id) return std::nullopt;
  return placeOf(static_cast<std::uint32_t>(found - ids_.begin()));
}

std::map<Network, std::vector<Pending>> pending(TripView trips, Date moment) {
  return publishedPending(linkTrips(trips, moment, false));
}

std::optional<ChainRef> joining(TripView trips, const Network& network, Date at) {
  const Pass pass = linkTrips(trips, at, true);
  auto found = pass.pending.find(network);
  if (found == pass.pending.end()) return std::nullopt;
  std::vector<std::uint32_t> group;
  std::optional<std::uint32_t> root;
  for (const Proceeds& entry : found->second) {
    if (!(at - entry.at <= window) || !(entry.left > moneyFloor)) continue;
    const auto& place = pass.places[entry.id];
    if (place) group.insert(group.end(), place->upstream.begin(), place->upstream.end());
    group.push_back(entry.id);
    const std::uint32_t candidate = place ? place->chain : entry.id;
    if (!root || candidate < *root) root = candidate;
  }
  if (!root) return std::nullopt;
  std::sort(group.begin(), group.end());
  group.erase(std::unique(group.begin(), group.end()), group.end());
  double before = 0;
  for (const std::uint32_t id : group) before += pass.results[id];
  return ChainRef{pass.ranked.ids[*root], static_cast<std::int64_t>(group.size()), before};
}

void addChains(std::vector<RoundTrip>& trips) {
  const Pass pass = linkTrips(trips, std::nullopt, true);
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const auto& place = pass.places[pass.ranked.rankOf[i]];
    trips[i].chain = place ? std::optional<ChainRef>(refOf(pass, *place)) : std::nullopt;
  }
}

std::vector<Chain> chains(const std::vector<RoundTrip>& trips) {
  const Pass pass = linkTrips(trips, std::nullopt, false);
  if (pass.edges.empty()) return {};
  const auto& ids = pass.ranked.ids;

  // The smaller id of two joined groups becomes the root, so each group's root is its
  // smallest id.
  std::vector<std::uint32_t> parent(ids.size());
  std::iota(parent.begin(), parent.end(), std::uint32_t{0});
  std::vector<bool> linked(ids.size(), false);
  for (const Edge& edge : pass.edges) {
    linked[edge.from] = linked[edge.to] = true;
    const std::uint32_t a = findRoot(parent, edge.from);
    const std::uint32_t b = findRoot(parent, edge.to);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  std::map<std::uint32_t, std::vector<std::uint32_t>> groups;
  for (std::uint32_t id = 0; id < ids.size(); ++id)
    if (linked[id]) groups[findRoot(parent, id)].push_back(id);
  // Every edge joined its two ends, so both lie in the group of its source: the edges of
  // each group, in edge order.
  std::map<std::uint32_t, std::vector<const Edge*>> groupEdges;
  for (const Edge& edge : pass.edges) groupEdges[findRoot(parent, edge.from)].push_back(&edge);

  std::vector<Chain> out;
  for (const auto& [root, members] : groups) {
    if (members.size() < 2) continue;
    std::vector<std::pair<std::uint32_t, const RoundTrip*>> found;
    found.reserve(members.size());
    for (const std::uint32_t id : members) found.emplace_back(id, &trips[pass.ranked.firstTrip[id]]);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      if (a.second->openedAt != b.second->openedAt) return a.second->openedAt < b.second->openedAt;
      return a.first < b.first;
    });
    Chain chain;
    std::unordered_map<std::uint32_t, double> inflow;
    for (const Edge* edge : groupEdges[root]) {
      chain.edges.push_back({ids[edge->from], ids[edge->to], edge->usd});
      inflow[edge->to] += edge->usd;
    }
    std::vector<const RoundTrip*> scored;
    bool allClosed = true;
    std::optional<Date> latestClose;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const auto& [id, trip] = found[i];
      chain.trips.push_back(ids[id]);
      chain.stake += std::max(trip->invested - inflow[id], 0.0);
      for (const Fill& fill : trip->fills) chain.toll += fill.feeUSD + (fill.toll ? fill.toll->total() : 0.0);
      if (trip->isScored()) scored.push_back(trip);
      if (!trip->closedAt) {
        allClosed = false;
      } else {
        if (!latestClose || *trip->closedAt > *latestClose) latestClose = *trip->closedAt;
        if (i > 0 && *trip->closedAt - trip->openedAt < panicHold && trip->isScored() && trip->realizedPnL() < 0)
          ++chain.panicHops;
      }
    }
    std::stable_sort(scored.begin(), scored.end(), [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });
    double running = 0, best = 0;
    for (const RoundTrip* trip : scored) {
      running += trip->realizedPnL();
      if (running >= best) best = running;
      chain.drawdown = std::max(chain.drawdown, best - running);
    }
    chain.pnl = running;
    chain.id = ids[found.front().first];
    chain.network = found.front().second->asset.network;
    chain.start = found.front().second->openedAt;
    if (allClosed) chain.end = latestClose;
    out.push_back(std::move(chain));
  }
  std::sort(out.begin(), out.end(), [](const Chain& a, const Chain& b) {
    if (a.start != b.start) return a.start > b.start;
    return a.id < b.id;
  });
  return out;
}

}  // namespace Rotation
}  // namespace qx
