#include "OpenBook/Liquidation.h"

#include <cmath>
#include <cstddef>
#include <optional>

#include "Ledger/HashedKeys.h"
#include "Records/RoundTrip.h"

namespace qx {

void Liquidation::add(std::vector<RoundTrip>& trips, const std::map<std::string, Realizable>& realizable,
                      std::span<const std::string_view> ids) {
  // A new box each time: copies of the trip made earlier keep the value they had.
  if (realizable.empty()) {
    for (RoundTrip& trip : trips) trip.setRealizable(std::nullopt);
    return;
  }
  // Every trip is looked up: by a hash of its id, not a search among ids that share their
  // network and token.
  const Ledger::HashedKeys<std::map<std::string, Realizable>> byID(realizable);
  std::string built;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    RoundTrip& trip = trips[i];
    const Realizable* found = byID.find(idAt(trips, ids, i, built));
    trip.setRealizable(found ? std::optional<Realizable>(*found) : std::nullopt);
  }
}

void Liquidation::foldRealizable(std::vector<RoundTrip>& trips, std::map<AssetID, double>& prices) {
  for (RoundTrip& trip : trips) {
    if (trip.closedAt || !(trip.held > 0) || trip.markPrice) continue;
    // The coin and its dollars are cash; wrapped forms of the coin are not.
    if (trip.asset.isNative() || trip.asset.network.stablecoins().contains(trip.asset.address)) continue;
    const Realizable* realizable = trip.realizable();
    if (realizable == nullptr || !(realizable->qty > 0) || !(realizable->marked > 0)) continue;
    const double price = realizable->marked / realizable->qty;
    // A price that is no finite number is no price.
    if (!std::isfinite(price)) continue;
    trip.markPrice = price;
    prices.insert_or_assign(trip.asset, price);
  }
}

}  // namespace qx
