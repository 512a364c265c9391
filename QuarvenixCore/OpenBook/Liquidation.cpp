#include "OpenBook/Liquidation.h"

#include <cmath>

#include "Records/RoundTrip.h"

namespace qx {

void Liquidation::add(std::vector<RoundTrip>& trips, const std::map<std::string, Realizable>& realizable) {
  for (RoundTrip& trip : trips) {
    // A new box each time: copies of the trip made earlier keep the value they had.
    const auto found = realizable.find(trip.id());
    trip.setRealizable(found == realizable.end() ? std::nullopt : std::optional<Realizable>(found->second));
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
