#include "Rules/RotationLinks.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Records/RoundTrip.h"

namespace qx {
namespace Rotation {
namespace {

struct Event {
  Date time{};
  Kind kind{};
  std::string id{};
  std::size_t trip{};
};

/// A buy event: bought with money (not a transfer in), of a token that is neither the
/// network's coin nor one of its stablecoins.
bool givesBuy(const RoundTrip& trip) {
  return !trip.basisFromTransfer && !trip.asset.isNative() && !trip.asset.isStable() && std::isfinite(trip.openedAt);
}

double sumOver(const std::set<std::string>& ids, const std::unordered_map<std::string, double>& results) {
  double sum = 0;
  for (const auto& id : ids) {
    if (auto found = results.find(id); found != results.end()) sum += found->second;
  }
  return sum;
}

/// The linking pass, with the trip results it used.
struct Linked {
  Links links{};
  std::unordered_map<std::string, double> results{};
};

Linked linkTrips(const std::vector<RoundTrip>& trips, std::optional<Date> moment) {
  Linked out;
  std::vector<std::string> ids;
  ids.reserve(trips.size());
  std::vector<Event> events;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const RoundTrip& trip = trips[i];
    ids.push_back(trip.id());
    const bool scored = trip.isScored();
    out.results.try_emplace(ids.back(), scored ? trip.realizedPnL() : 0.0);
    if (scored && std::isfinite(*trip.closedAt)) events.push_back({*trip.closedAt, Kind::sale, ids.back(), i});
    if (givesBuy(trip)) events.push_back({trip.openedAt, Kind::buy, ids.back(), i});
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.id < b.id;
  });

  Links& links = out.links;
  for (const Event& event : events) {
    if (moment && event.time >= *moment) break;
    const RoundTrip& trip = trips[event.trip];
    const Network& network = trip.asset.network;
    if (event.kind == Kind::sale) {
      if (trip.proceeds > moneyFloor) links.pending[network].push_back({event.id, trip.proceeds, event.time});
      continue;
    }

    std::vector<Pending> live;
    if (auto found = links.pending.find(network); found != links.pending.end()) {
      for (const Pending& entry : found->second)
        if (event.time - entry.at <= window) live.push_back(entry);
    }
    double need = trip.invested;
    std::set<std::string> used;
    for (Pending& entry : live) {
      if (!(need > moneyFloor)) break;
      const double take = std::min(need, entry.left);
      if (take > moneyFloor) {
        links.edges.push_back({entry.id, event.id, take});
        entry.left -= take;
        need -= take;
        used.insert(entry.id);
      }
    }
    if (auto found = links.pending.find(network); found != links.pending.end()) {
      std::vector<Pending> kept;
      for (Pending& entry : live)
        if (entry.left > moneyFloor) kept.push_back(std::move(entry));
      found->second = std::move(kept);
    }

    std::set<std::string> upstream;
    std::optional<std::string> root;
    for (const auto& sale : used) {
      if (auto found = links.upstream.find(sale); found != links.upstream.end())
        upstream.insert(found->second.begin(), found->second.end());
      upstream.insert(sale);
      auto saleRoot = links.roots.find(sale);
      const std::string& candidate = saleRoot != links.roots.end() ? saleRoot->second : sale;
      if (!root || candidate < *root) root = candidate;
    }
    const std::string chainID = root.value_or(event.id);
    const double before = sumOver(upstream, out.results);
    links.refs[event.id] = ChainRef{chainID, static_cast<std::int64_t>(upstream.size()), before};
    links.roots[event.id] = chainID;
    links.upstream[event.id] = std::move(upstream);
  }
  return out;
}

/// Follows parent links to the root, pointing every id on the way straight at it.
std::string findRoot(std::map<std::string, std::string>& parent, const std::string& id) {
  std::string root = id;
  for (auto found = parent.find(root); found != parent.end() && found->second != root; found = parent.find(root))
    root = found->second;
  std::string at = id;
  while (at != root) {
    auto found = parent.find(at);
    if (found == parent.end()) break;
    std::string next = found->second;
    found->second = root;
    at = std::move(next);
  }
  return root;
}

}  // namespace

Links link(const std::vector<RoundTrip>& trips, std::optional<Date> moment) { return linkTrips(trips, moment).links; }

std::optional<ChainRef> joining(const std::vector<RoundTrip>& trips, const Network& network, Date at) {
  Linked linked = linkTrips(trips, at);
  const Links& links = linked.links;
  auto found = links.pending.find(network);
  if (found == links.pending.end()) return std::nullopt;
  std::set<std::string> group;
  std::optional<std::string> root;
  for (const Pending& entry : found->second) {
    if (!(at - entry.at <= window) || !(entry.left > moneyFloor)) continue;
    if (auto up = links.upstream.find(entry.id); up != links.upstream.end()) group.insert(up->second.begin(), up->second.end());
    group.insert(entry.id);
    auto entryRoot = links.roots.find(entry.id);
    const std::string& candidate = entryRoot != links.roots.end() ? entryRoot->second : entry.id;
    if (!root || candidate < *root) root = candidate;
  }
  if (!root) return std::nullopt;
  return ChainRef{*root, static_cast<std::int64_t>(group.size()), sumOver(group, linked.results)};
}

void addChains(std::vector<RoundTrip>& trips) {
  const Links links = link(trips);
  for (RoundTrip& trip : trips) {
    auto found = links.refs.find(trip.id());
    trip.chain = found != links.refs.end() ? std::optional<ChainRef>(found->second) : std::nullopt;
  }
}

std::vector<Chain> chains(const std::vector<RoundTrip>& trips) {
  const Links links = link(trips);
  if (links.edges.empty()) return {};
  std::unordered_map<std::string, const RoundTrip*> byID;
  for (const RoundTrip& trip : trips) byID.try_emplace(trip.id(), &trip);

  std::map<std::string, std::string> parent;
  for (const ChainEdge& edge : links.edges) {
    const std::string a = findRoot(parent, edge.from);
    const std::string b = findRoot(parent, edge.to);
    parent.try_emplace(a, a);
    parent.try_emplace(b, b);
    if (a != b) {
      if (a < b) parent[b] = a;
      else parent[a] = b;
    }
  }
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto& [id, unused] : parent) groups[findRoot(parent, id)].push_back(id);
  // Every edge joined its two ends, so both lie in the group of its source: the edges of
  // each group, in edge order.
  std::map<std::string, std::vector<const ChainEdge*>> groupEdges;
  for (const ChainEdge& edge : links.edges) groupEdges[findRoot(parent, edge.from)].push_back(&edge);

  std::vector<Chain> out;
  for (const auto& [root, members] : groups) {
    if (members.size() < 2) continue;
    std::vector<std::pair<std::string, const RoundTrip*>> found;
    for (const auto& id : members)
      if (auto trip = byID.find(id); trip != byID.end()) found.emplace_back(id, trip->second);
    if (found.empty()) continue;
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      if (a.second->openedAt != b.second->openedAt) return a.second->openedAt < b.second->openedAt;
      return a.first < b.first;
    });
    Chain chain;
    std::unordered_map<std::string, double> inflow;
    for (const ChainEdge* edge : groupEdges[root]) {
      chain.edges.push_back(*edge);
      inflow[edge->to] += edge->usd;
    }
    std::vector<const RoundTrip*> scored;
    bool allClosed = true;
    std::optional<Date> latestClose;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const auto& [id, trip] = found[i];
      chain.trips.push_back(id);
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
    chain.id = found.front().first;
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
