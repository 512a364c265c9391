/*
 * Hashes a price want from the same five fields its equality compares, so equal wants land in the
 * same bucket.
 */
#include "Foundation/HashCombine.h"
#include "Records/PriceWant.h"

#include <functional>

namespace {

}  // namespace

std::size_t std::hash<qx::PriceWant>::operator()(const qx::PriceWant& want) const noexcept {
  std::size_t seed = std::hash<qx::AssetID>{}(want.asset);
  seed = qx::hashCombine(seed, std::hash<double>{}(want.at));
  // Without the flag, an absent id would add nothing to mark its absence.
  seed = qx::hashCombine(seed, want.txID ? 1 : 0);
  if (want.txID) seed = qx::hashCombine(seed, std::hash<std::string>{}(*want.txID));
  seed = qx::hashCombine(seed, want.block ? 1 : 0);
  if (want.block) seed = qx::hashCombine(seed, std::hash<std::int64_t>{}(*want.block));
  return qx::hashCombine(seed, want.received ? 1 : 0);
}
