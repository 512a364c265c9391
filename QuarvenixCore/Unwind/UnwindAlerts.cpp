/*
 * Warns about open positions outside the vault when their pool cash or largest holders' share
 * falls as far as the vault's own lines allow. `firsts` is the caller's state and must be kept
 * between calls: the first check that finds pool cash for a trip only stores its figures, and
 * later checks compare with them.
 */
#include "Records/UnwindAlerts.h"

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Unwind/Unwind.h"

namespace qx {

std::vector<Alert> UnwindAlerts::check(const std::vector<RoundTrip>& trips,
                                       const std::unordered_map<AssetID, double>& holders,
                                       std::map<std::string, First>& firsts, const std::set<std::string>& armed) {
  std::vector<const RoundTrip*> watched;
  std::set<std::string> ids;
  for (const RoundTrip& trip : trips) {
    // `!(held > 0)` also skips a holding that is NaN.
    if (trip.isClosed() || !(trip.held > 0) || armed.contains(trip.asset.address)) continue;
    watched.push_back(&trip);
    ids.insert(trip.id());
  }
  // A trip that closed or was armed loses its first figures, so it starts afresh if watched again.
  // One that merely lacks a price now keeps them.
  std::erase_if(firsts, [&](const auto& entry) { return !ids.contains(entry.first); });

  const std::string body = L10n("The vault would sell now. Since this position isn't in a vault, sell it yourself if you agree.");
  std::vector<Alert> alerts;
  for (const RoundTrip* trip : watched) {
    const Realizable* realizable = trip->realizable();
    if (!realizable) continue;
    const double cash = realizable->state.cash;
    if (!(cash > 0)) continue;
    std::optional<double> heldNow;
    if (auto found = holders.find(trip->asset); found != holders.end()) heldNow = found->second;
    const std::string id = trip->id();
    auto first = firsts.find(id);
    if (first == firsts.end()) {
      firsts.emplace(id, First{cash, heldNow});
      continue;
    }
    const First& was = first->second;
    // The first figure stays fixed, so small falls add up: from 1000, cash of 850 is quiet and 690
    // alerts. The alert's id is the same on each check while the fall lasts.
    if (was.poolCash > 0 && cash <= (1 - Unwind::poolDrop) * was.poolCash) {
      Alert alert("unwind|pool|" + id, Alert::Kind::unwind,
                  L10n("%@: pool lost %@ of its liquidity", {trip->symbol, Fmt::pct(1 - cash / was.poolCash, false)}), body,
                  id);
      alert.level = Alert::Level::active;
      alert.actions = true;
      alerts.push_back(std::move(alert));
    }
    if (was.holders && *was.holders > 0 && heldNow && *heldNow <= (1 - Unwind::holdersSold) * *was.holders) {
      Alert alert("unwind|holders|" + id, Alert::Kind::unwind,
                  L10n("%@: its largest holders sold %@", {trip->symbol, Fmt::pct(1 - *heldNow / *was.holders, false)}),
                  body, id);
      alert.level = Alert::Level::active;
      alert.actions = true;
      alerts.push_back(std::move(alert));
    }
  }
  return alerts;
}

}  // namespace qx
