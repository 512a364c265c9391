#include <algorithm>
#include <cmath>
#include <utility>

#include "AppGroup/Snapshot.h"

namespace qx {

Snapshot Snapshot::make(const std::vector<RoundTrip>& trips, Date readAt, std::vector<AdoptedRule> adopted,
                        std::optional<ManualStop> manualStop, std::vector<std::string> topTags,
                        const std::vector<Network>& tokenNetworks, const Network& defaultTokenNetwork,
                        std::vector<std::string> blockedSites, const std::set<std::string>& settled, bool keepLooks,
                        bool gate, std::int64_t overrideBudget, Date now) {
  // Open trips always; closed ones for `keep` after their close (a close after `now` too).
  std::vector<const RoundTrip*> kept;
  for (const RoundTrip& trip : trips)
    if (!trip.closedAt || now - *trip.closedAt <= keep) kept.push_back(&trip);

  Snapshot s;
  s.readAt = readAt;
  s.trips.reserve(kept.size());
  for (const RoundTrip* trip : kept) s.trips.emplace_back(*trip);
  s.adopted = std::move(adopted);
  s.manualStop = std::move(manualStop);
  s.topTags = std::move(topTags);

  std::vector<const RoundTrip*> scored;
  for (const RoundTrip* trip : kept)
    if (trip->isScored()) scored.push_back(trip);
  // Scored trips are closed, and a kept close time is never NaN (the window test above
  // fails for it), so this is a strict weak order; equal closes keep the given order.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt > *b->closedAt; });
  if (scored.size() > recentCloseLimit) scored.resize(recentCloseLimit);
  for (const RoundTrip* trip : scored)
    s.recentCloses.push_back(RecentClose{trip->id(), trip->symbol, *trip->closedAt, trip->realizedPnL()});

  for (const Network& network : tokenNetworks) s.tokenNetworks.push_back(network.id());
  s.defaultTokenNetwork = defaultTokenNetwork.id();
  s.blockedSites = std::move(blockedSites);

  // Settled notes count only for trips the satellites still see; the set keeps them in
  // ascending text order already.
  std::set<std::string> keptIDs;
  for (const RoundTrip* trip : kept) keptIDs.insert(trip->id());
  for (const std::string& id : settled)
    if (keptIDs.contains(id)) s.settled.push_back(id);

  s.keepLooks = keepLooks;
  s.gate = gate;
  s.overrideBudget = overrideBudget;
  return s;
}

std::optional<std::map<std::string, Origin>> Snapshot::sourcesFrom(const std::vector<Look>& looks, Date now) {
  std::vector<const Look*> counted;
  for (const Look& look : looks) {
    if (!std::isfinite(look.at) || now - look.at > lookWindow) continue;
    if (!look.origin || look.origin->kind == Origin::Kind::chain) continue;
    counted.push_back(&look);
  }
  std::stable_sort(counted.begin(), counted.end(), [](const Look* a, const Look* b) { return a->at < b->at; });
  std::map<std::string, Origin> out;
  for (const Look* look : counted) out[look->asset.savedKey()] = *look->origin;
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace qx
